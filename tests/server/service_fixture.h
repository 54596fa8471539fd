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
    std::optional<std::string> deviceSecret; // the device's own, sent in its header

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
    std::unique_ptr<SyncService> service;

private:
    int codesMade_ = 0;
};

} // namespace vp::syncserver::test
