#pragma once

// A SyncService with a clock the test moves, and short ways to call its operations as a device
// would. Each test runs on both storages: a temporary SQLite file, and a fresh database of the
// test program's private PostgreSQL cluster.

#include "private_postgres.h"
#include "server_test_support.h"
#include "sync_service.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::syncserver::test {

using json = nlohmann::json;

// What a device holds after create or join.
struct Member {
    std::string shop;
    std::string secret;
    std::string device;
    std::int64_t index = 0;
    std::optional<std::string> deviceSecret; // the device's own, sent in its header

    std::string bearer() const { return "Bearer " + shop + "." + secret; }
};

enum class StorageKind { sqlite, postgresql };

inline std::string storageName(const ::testing::TestParamInfo<StorageKind>& info)
{
    return info.param == StorageKind::sqlite ? "Sqlite" : "Postgresql";
}

// Both storages, for INSTANTIATE_TEST_SUITE_P.
inline auto bothStorages()
{
    return ::testing::Values(StorageKind::sqlite, StorageKind::postgresql);
}

// Holds what a push of `shop` needs from another connection until it goes: SQLite's write lock,
// or the shop's row in PostgreSQL.
class WriteBlocker {
public:
    WriteBlocker(StorageKind kind, const std::string& database, const std::string& shop)
    {
        if (kind == StorageKind::sqlite) {
            EXPECT_EQ(sqlite3_open(database.c_str(), &sqlite_), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(sqlite_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            return;
        }
        pg_ = PQconnectdb(database.c_str());
        EXPECT_EQ(PQstatus(pg_), CONNECTION_OK) << PQerrorMessage(pg_);
        PQclear(PQexec(pg_, "BEGIN"));
        const char* values[] = {shop.c_str()};
        PGresult* locked = PQexecParams(pg_, "SELECT id FROM shops WHERE id = $1 FOR UPDATE", 1, nullptr,
                                        values, nullptr, nullptr, 0);
        EXPECT_EQ(PQntuples(locked), 1) << PQresultErrorMessage(locked);
        PQclear(locked);
    }
    ~WriteBlocker()
    {
        if (sqlite_) {
            sqlite3_exec(sqlite_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(sqlite_);
        }
        if (pg_) {
            PQclear(PQexec(pg_, "ROLLBACK"));
            PQfinish(pg_);
        }
    }
    WriteBlocker(const WriteBlocker&) = delete;
    WriteBlocker& operator=(const WriteBlocker&) = delete;

private:
    sqlite3* sqlite_ = nullptr;
    PGconn* pg_ = nullptr;
};

class ServiceTest : public ::testing::TestWithParam<StorageKind> {
protected:
    ServiceTest() { open(); }

    bool onPostgres() const { return GetParam() == StorageKind::postgresql; }

    // The storage of the test's kind called `name`: a file in the scratch folder, or a database
    // of the private cluster made on first use. The same name gives the same storage.
    std::string database(const std::string& name = "sync")
    {
        if (!onPostgres())
            return dir.file(name + ".db");
        auto& url = databases_[name];
        if (url.empty())
            url = sharedPostgres().createDatabase();
        return url;
    }

    void open() { service = std::make_unique<SyncService>(database(), clock); }
    void reopen()
    {
        service.reset();
        open();
    }
    // A new service on the storage called `name` (a fresh one unless used before).
    void openOn(const std::string& name, Limits limits = {})
    {
        service.reset();
        service = std::make_unique<SyncService>(database(name), clock, limits);
    }

    // Runs SQL on the storage called `name` from outside the service, as an older server or a
    // repair would have. '?' stands for each of `params` in turn. The first column of each row
    // comes back as bytes (NULL as none).
    std::vector<std::optional<std::string>> sql(const std::string& text, const std::vector<std::string>& params = {},
                                                const std::string& name = "sync")
    {
        if (onPostgres()) {
            std::vector<std::optional<std::string>> out;
            for (auto& row : pgQuery(database(name), text, params))
                out.push_back(row.empty() ? std::nullopt : row[0]);
            return out;
        }
        return sqliteQuery(database(name), text, params);
    }

    std::int64_t countRows(const std::string& table, const std::string& name = "sync")
    {
        const auto rows = sql("SELECT CAST(COUNT(*) AS TEXT) FROM " + table, {}, name);
        return rows.empty() || !rows[0] ? -1 : std::stoll(*rows[0]);
    }

    ApiReply call(const std::string& method, const std::string& operation,
                  const std::string& authorization, const std::optional<std::string>& device,
                  const std::string& body = "{}", std::map<std::string, std::string> query = {},
                  const std::optional<std::string>& deviceSecret = std::nullopt)
    {
        ApiRequest request;
        request.method = method;
        request.operation = operation;
        request.authorization = authorization;
        request.device = device;
        request.deviceSecret = deviceSecret;
        request.body = body;
        request.query = std::move(query);
        return service->handle(request);
    }

    ApiReply post(const Member& who, const std::string& operation, const json& body)
    {
        return call("POST", operation, who.bearer(), who.device, body.dump(), {}, who.deviceSecret);
    }

    ApiReply get(const Member& who, const std::string& operation,
                 std::map<std::string, std::string> query = {})
    {
        return call("GET", operation, who.bearer(), who.device, "", std::move(query), who.deviceSecret);
    }

    static json bodyOf(const ApiReply& reply)
    {
        auto body = json::parse(reply.body, nullptr, false);
        EXPECT_TRUE(body.is_object()) << reply.body;
        return body;
    }

    Member createShop(const std::string& device = "device-a", const json& body = {{"name", "Windows PC"}})
    {
        const auto reply = call("POST", "create", "", device, body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        const auto b = bodyOf(reply);
        return Member{b.value("shop", ""), b.value("secret", ""), device, b.value("index", 0),
                      b.value("device_secret", "")};
    }

    ApiReply claim(const std::optional<std::string>& device, const std::string& lookup)
    {
        return call("POST", "claim", "", device, json{{"lookup", lookup}}.dump());
    }

    // What a new device does before it joins: `inviter` makes a code and `device` claims it.
    void claimCodeOf(const Member& inviter, const std::string& device)
    {
        const std::string lookup = "fixture-lookup-" + std::to_string(++codesMade_);
        const auto paired = post(inviter, "pair", {{"lookup", lookup}, {"blob", "sealed"}});
        ASSERT_EQ(paired.status, 200) << paired.body;
        const auto claimed = claim(device, lookup);
        ASSERT_EQ(claimed.status, 200) << claimed.body;
    }

    // The join request alone, with the shop's bearer and no device secret.
    ApiReply joinRequest(const Member& of, const std::string& device)
    {
        return call("POST", "join", of.bearer(), device, json{{"name", "Windows PC"}}.dump());
    }

    // A device joins the shop of `of` with a code that `of` made.
    Member join(const Member& of, const std::string& device)
    {
        claimCodeOf(of, device);
        const auto reply = joinRequest(of, device);
        EXPECT_EQ(reply.status, 200) << reply.body;
        const auto b = bodyOf(reply);
        return Member{of.shop, of.secret, device, b.value("index", 0), b.value("device_secret", "")};
    }

    static json row(const std::string& t, const std::string& id, std::int64_t u, std::int64_t b,
                    const std::string& d)
    {
        return json{{"t", t}, {"id", id}, {"u", u}, {"b", b}, {"d", d}};
    }

    ApiReply push(const Member& who, const json& rows) { return post(who, "push", {{"rows", rows}}); }

    // Every row above `since`, following `more`.
    json pullAll(const Member& who, std::int64_t since = 0)
    {
        json all = json::array();
        for (int guard = 0; guard < 1000; ++guard) {
            const auto reply = get(who, "pull", {{"since", std::to_string(since)}, {"limit", "500"}});
            EXPECT_EQ(reply.status, 200) << reply.body;
            const auto body = bodyOf(reply);
            for (const auto& r : body["rows"]) {
                all.push_back(r);
                since = r["s"].get<std::int64_t>();
            }
            if (!body.value("more", false))
                break;
        }
        return all;
    }

    // The stored version of one row as a pull from 0 sees it.
    json stored(const Member& who, const std::string& t, const std::string& id)
    {
        for (const auto& r : pullAll(who))
            if (r["t"] == t && r["id"] == id)
                return r;
        return json();
    }

    json countsOf(const Member& who) { return bodyOf(get(who, "counts"))["counts"]; }

    ScratchDir dir;
    FakeClock clock;
    std::map<std::string, std::string> databases_; // PostgreSQL: name -> URL
    std::unique_ptr<SyncService> service;

private:
    int codesMade_ = 0;
};

} // namespace vp::syncserver::test
