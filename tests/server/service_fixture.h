#pragma once

// A SyncService on a temporary database file with a clock the test moves, and short ways to
// call its operations as a device would.

#include "server_test_support.h"
#include "sync_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vp::syncserver::test {

using json = nlohmann::json;

// What a device holds after create or join.
struct Member {
    std::string shop;
    std::string secret;
    std::string device;
    std::int64_t index = 0;

    std::string bearer() const { return "Bearer " + shop + "." + secret; }
};

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() { open(); }

    void open() { service = std::make_unique<SyncService>(dir.file("sync.db"), clock); }
    void reopen()
    {
        service.reset();
        open();
    }

    ApiReply call(const std::string& method, const std::string& operation,
                  const std::string& authorization, const std::optional<std::string>& device,
                  const std::string& body = "{}", std::map<std::string, std::string> query = {})
    {
        ApiRequest request;
        request.method = method;
        request.operation = operation;
        request.authorization = authorization;
        request.device = device;
        request.body = body;
        request.query = std::move(query);
        return service->handle(request);
    }

    ApiReply post(const Member& who, const std::string& operation, const json& body)
    {
        return call("POST", operation, who.bearer(), who.device, body.dump());
    }

    ApiReply get(const Member& who, const std::string& operation,
                 std::map<std::string, std::string> query = {})
    {
        return call("GET", operation, who.bearer(), who.device, "", std::move(query));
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
        return Member{b.value("shop", ""), b.value("secret", ""), device, b.value("index", 0)};
    }

    Member join(const Member& of, const std::string& device)
    {
        Member member{of.shop, of.secret, device, 0};
        const auto reply = post(member, "join", {{"name", "Windows PC"}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        member.index = bodyOf(reply).value("index", 0);
        return member;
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
    std::unique_ptr<SyncService> service;
};

} // namespace vp::syncserver::test
