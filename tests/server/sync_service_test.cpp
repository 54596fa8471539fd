// The sync server's operations called directly, with a clock the test moves, on each storage.

#include "service_fixture.h"

#include "server_crypto.h"

#include <atomic>
#include <thread>
#include <vector>

namespace vp::syncserver::test {
namespace {

// ---------------------------------------------------------------------------------------------
// Shops and devices

TEST_P(ServiceTest, CreateGivesARandomShopAThirtyTwoByteSecretAndIndexOne)
{
    // Two shops from two devices, so that an id or secret that did not change from one create to
    // the next would show as equal below.
    const auto a = createShop("device-a");
    const auto b = createShop("device-b");
    EXPECT_EQ(a.index, 1);
    EXPECT_FALSE(a.shop.empty());
    EXPECT_NE(a.shop, b.shop);
    EXPECT_NE(a.secret, b.secret);
    // 32 bytes in unpadded Base64url.
    EXPECT_EQ(a.secret.size(), 43u);
    // 43 characters of 6 bits carry 258 bits, the shortest length that holds 256. The padded form
    // would have 44, ending in "=", which is not in this alphabet.
    EXPECT_EQ(a.secret.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // The device that creates a shop is a member at once: its requests are accepted without a
    // join.
    EXPECT_EQ(get(a, "counts").status, 200);
}

TEST_P(ServiceTest, TheDatabaseHoldsOnlyTheSecretsHash)
{
    const auto a = createShop();
    // The service is released before the table is read directly, so the value comes from storage
    // and not from anything a running service holds.
    service.reset();
    const auto stored = sql("SELECT secret_hash FROM shops");
    ASSERT_EQ(stored.size(), 1u);
    // The hash is taken over the secret's text, the 43 characters, not over the 32 bytes they
    // encode. Hashing another form would make the hashes already stored match no longer.
    EXPECT_EQ(stored[0], sha256(a.secret));
}

TEST_P(ServiceTest, CreateNeedsTheDeviceHeaderAndAValidName)
{
    struct Case {
        const char* what;
        // nullopt stands for no header at all and "" for a header without a value; both must give
        // 400.
        std::optional<std::string> device;
        std::string body;
        int status;
    };
    // The last two cases mark the edges of what is allowed: a name may be left out, but one that
    // is sent must be a string, not blank and at most 100 characters, so 100 passes and 101 does
    // not.
    const std::vector<Case> cases = {
        {"no device header", std::nullopt, R"({"name":"Windows PC"})", 400},
        {"empty device header", "", R"({"name":"Windows PC"})", 400},
        {"device id too long", std::string(201, 'd'), R"({"name":"Windows PC"})", 400},
        {"name too long", "dev", json{{"name", std::string(101, 'n')}}.dump(), 400},
        {"name a number", "dev", R"({"name":7})", 400},
        {"name blank", "dev", R"({"name":"   "})", 400},
        {"body not an object", "dev", R"(["name"])", 400},
        {"body not JSON", "dev", "name=Windows", 400},
        {"no name at all", "dev", "{}", 200},
        {"name of 100 characters", "dev", json{{"name", std::string(100, 'n')}}.dump(), 200},
    };
    for (const auto& c : cases) {
        // The authorization is empty because create is the call that hands out the secret; there
        // is nothing to show before it.
        const auto reply = call("POST", "create", "", c.device, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        if (c.status != 200) {
            EXPECT_TRUE(bodyOf(reply)["error"].is_string()) << c.what;
        }
    }
}

TEST_P(ServiceTest, JoinGivesTheNextIndexAndAKnownDeviceKeepsItsOwn)
{
    // Not const, because device-a joins again below and the later requests must go with the Member
    // that its latest join gave.
    auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    const auto c = join(a, "device-c");
    EXPECT_EQ(b.index, 2);
    EXPECT_EQ(c.index, 3);
    EXPECT_EQ(join(a, "device-b").index, 2);
    a = join(a, "device-a");
    EXPECT_EQ(a.index, 1);

    // A removed device that joins again keeps its number; numbers are never handed out twice.
    ASSERT_EQ(post(a, "leave", {{"device", "device-c"}}).status, 200);
    // 403 and not 401: the shop's secret that device-c sends is still right, it is the device that
    // is no longer let in.
    EXPECT_EQ(get(c, "pull").status, 403);
    const auto cBack = join(a, "device-c");
    EXPECT_EQ(cBack.index, 3);
    EXPECT_EQ(get(cBack, "pull").status, 200);
    ASSERT_EQ(post(a, "leave", {{"device", "device-c"}}).status, 200);
    // With device-c gone, the highest index still in use is 2. A number worked out from the
    // present members would be 3 again; 4 shows that removed devices count too.
    EXPECT_EQ(join(a, "device-d").index, 4);
}

TEST_P(ServiceTest, DevicesAreListedByIndexWithNamesAndLastSeen)
{
    const auto a = createShop("device-a");
    clock.advance(5 * 60 * 1000);
    const auto b = join(a, "device-b");
    const auto c = join(a, "device-c");
    // A member may rename or remove another device, not just itself. Removing device-b leaves
    // indexes 1 and 3 in the list: the gap stays and nobody is renumbered.
    ASSERT_EQ(post(b, "rename", {{"device", "device-c"}, {"name", "Counter PC"}}).status, 200);
    ASSERT_EQ(post(a, "leave", {{"device", "device-b"}}).status, 200);

    const auto list = bodyOf(get(a, "devices"))["devices"];
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[0]["device"], "device-a");
    EXPECT_EQ(list[0]["idx"], 1);
    EXPECT_EQ(list[0]["name"], "Windows PC");
    EXPECT_EQ(list[1]["device"], "device-c");
    EXPECT_EQ(list[1]["idx"], 3);
    EXPECT_EQ(list[1]["name"], "Counter PC");
    // device-a was last seen now (its devices request, more than a minute after create);
    // device-c when it joined.
    EXPECT_EQ(list[0]["last_seen"], isoUtc(clock.nowMs()));
    EXPECT_EQ(list[1]["last_seen"], isoUtc(clock.nowMs()));
    // The checks above rely on isoUtc for the expected text, so this fixed instant pins its form:
    // whole seconds, no fraction, "Z" at the end.
    EXPECT_EQ(isoUtc(1'765'000'000'000), "2025-12-06T05:46:40Z");

    // Seen again within a minute: the time stays (a pull writes nothing); after it, it moves.
    const auto joinedAt = clock.nowMs();
    // Asks as device-a, so that reading the time does not itself count as device-c being seen.
    // Entry 1 is device-c, since device-b has left.
    const auto lastSeenOfC = [&] { return bodyOf(get(a, "devices"))["devices"][1]["last_seen"]; };
    clock.advance(59 * 1000);
    ASSERT_EQ(get(c, "pull").status, 200);
    EXPECT_EQ(lastSeenOfC(), isoUtc(joinedAt));
    // 59 s and 1 s make exactly 60,000 ms since the join: the time is due for a new value at the
    // full minute, not just after it.
    clock.advance(1000);
    ASSERT_EQ(get(c, "pull").status, 200);
    EXPECT_EQ(lastSeenOfC(), isoUtc(clock.nowMs()));
}

TEST_P(ServiceTest, RenameTakesOneToOneHundredCharactersOfAKnownDevice)
{
    const auto a = createShop("device-a");
    struct Case {
        json body;
        int status;
    };
    // A field that is missing or not allowed gives 400, a well-formed request for a device the
    // shop does not have gives 404. Control characters such as the tab count as not allowed.
    const std::vector<Case> cases = {
        {{{"device", "device-a"}, {"name", "x"}}, 200},
        {{{"device", "device-a"}, {"name", std::string(100, 'x')}}, 200},
        // 100 characters of two bytes each.
        {{{"device", "device-a"}, {"name", [] {
              // Each pass adds one é in UTF-8, so the name is 200 bytes long and would be refused
              // if the limit counted bytes instead of characters.
              std::string s;
              for (int i = 0; i < 100; ++i)
                  s += "\xc3\xa9";
              return s;
          }()}},
         200},
        {{{"device", "device-a"}, {"name", std::string(101, 'x')}}, 400},
        {{{"device", "device-a"}, {"name", ""}}, 400},
        {{{"device", "device-a"}, {"name", "tab\there"}}, 400},
        {{{"device", "device-a"}}, 400},
        {{{"name", "x"}}, 400},
        {{{"device", "nobody"}, {"name", "x"}}, 404},
    };
    for (const auto& c : cases) {
        const auto reply = post(a, "rename", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body.dump() << ": " << reply.body;
    }
}

TEST_P(ServiceTest, LeaveOfAnUnknownDeviceIsNotFound)
{
    const auto a = createShop("device-a");
    // The request is well formed and the caller is a member, so the answer is about the device
    // named in the body. The next line names none and is a bad request.
    EXPECT_EQ(post(a, "leave", {{"device", "nobody"}}).status, 404);
    EXPECT_EQ(post(a, "leave", json::object()).status, 400);
    // A device may leave by itself; afterwards it is refused.
    EXPECT_EQ(post(a, "leave", {{"device", "device-a"}}).status, 200);
    EXPECT_EQ(get(a, "devices").status, 403);
}

// ---------------------------------------------------------------------------------------------
// Authorisation

TEST_P(ServiceTest, AMissingOrWrongBearerIsRefusedWith401OnEveryOperationThatNeedsOne)
{
    const auto a = createShop("device-a");
    const auto other = createShop("device-x");
    // The accepted form is "Bearer", a space, the shop id, a dot and the secret; each entry spoils
    // one part of it. The other shop's secret is a real one, so a check that did not tie the
    // secret to the named shop would let it through. The 43 letters have the right length and
    // alphabet, so nothing but the comparison can refuse them.
    const std::vector<std::pair<std::string, std::string>> authorizations = {
        {"missing", ""},
        {"wrong secret", "Bearer " + a.shop + "." + other.secret},
        {"secret of another shop's length but wrong", "Bearer " + a.shop + "." + std::string(43, 'A')},
        {"unknown shop", "Bearer ffff." + a.secret},
        {"no dot", "Bearer " + a.shop + a.secret},
        {"empty secret", "Bearer " + a.shop + "."},
        {"not a bearer", "Basic " + a.shop + "." + a.secret},
        {"lower-case scheme without space", "Bearer"},
    };
    // create and claim are left out because they are called without a bearer: one makes the
    // secret, the other is for a device that does not have it yet.
    const std::vector<std::pair<std::string, std::string>> operations = {
        {"GET", "pull"}, {"POST", "push"}, {"GET", "counts"}, {"GET", "devices"}, {"POST", "pair"},
        {"POST", "join"}, {"POST", "leave"}, {"POST", "rename"},
    };
    for (const auto& [what, authorization] : authorizations) {
        for (const auto& [method, operation] : operations) {
            // The body "{}" would be a 400 for an operation such as leave. Getting 401 there too
            // shows that the bearer is checked before the body is looked at.
            const auto reply = call(method, operation, authorization, "device-a",
                                    method == "POST" ? "{}" : "");
            EXPECT_EQ(reply.status, 401) << what << ", " << operation;
            // Several of the headers contain the real secret, so a refusal that quoted the header
            // it got would give it away here.
            EXPECT_EQ(reply.body.find(a.secret), std::string::npos);
            EXPECT_TRUE(bodyOf(reply)["error"].is_string());
        }
    }
}

TEST_P(ServiceTest, ARemovedOrUnknownDeviceIsRefusedWith403ButMayJoin)
{
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    ASSERT_EQ(post(a, "leave", {{"device", "device-b"}}).status, 200);
    // Built by hand and not through join: it has the shop's right secret, but a device id that the
    // shop has never seen.
    const Member stranger{a.shop, a.secret, "device-z", 0, std::nullopt};

    // join is missing from the list because it is the one operation on a shop that such a device
    // may still use.
    const std::vector<std::pair<std::string, std::string>> operations = {
        {"GET", "pull"}, {"POST", "push"}, {"GET", "counts"}, {"GET", "devices"},
        {"POST", "pair"}, {"POST", "leave"}, {"POST", "rename"},
    };
    for (const auto* who : {&b, &stranger}) {
        for (const auto& [method, operation] : operations) {
            // One body carries the fields of every POST operation in the list, so that a 400 for a
            // missing field cannot take the place of the 403. Its device is device-a: a leave that
            // got through would remove that device, which the check after the loops would notice.
            const auto reply = method == "GET" ? get(*who, operation)
                                               : post(*who, operation,
                                                      {{"rows", json::array()},
                                                       {"device", "device-a"},
                                                       {"name", "x"},
                                                       {"lookup", "abc"},
                                                       {"blob", "xyz"}});
            EXPECT_EQ(reply.status, 403) << who->device << ", " << operation << ": " << reply.body;
        }
    }
    // The removed device's refusal changed nothing: device-a is still in.
    EXPECT_EQ(get(a, "devices").status, 200);
    // Joining with a new code is how a removed device comes back.
    const auto back = join(a, "device-b");
    EXPECT_EQ(back.index, 2);
    EXPECT_EQ(get(back, "pull").status, 200);
}

TEST_P(ServiceTest, AVerifiedBearerWithoutADeviceHeaderIsABadRequest)
{
    const auto a = createShop("device-a");
    // Without a device id the server cannot tell a member from a stranger, so the answer is 400
    // and not 403. join needs the id as well, since it is what gets registered.
    EXPECT_EQ(call("GET", "pull", a.bearer(), std::nullopt, "").status, 400);
    EXPECT_EQ(call("POST", "join", a.bearer(), std::nullopt, "{}").status, 400);
}

TEST_P(ServiceTest, UnknownOperationsAndWrongMethodsAreRefusedAsJson)
{
    const auto a = createShop("device-a");
    // The bearer and device are good, so the 404 can only be about the operation's name. A known
    // name with the wrong method gives 405 instead.
    const auto unknown = call("GET", "drop", a.bearer(), a.device, "");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(bodyOf(unknown)["error"].is_string());
    EXPECT_EQ(call("GET", "push", a.bearer(), a.device, "").status, 405);
    EXPECT_EQ(call("POST", "pull", a.bearer(), a.device, "{}").status, 405);
}

// ---------------------------------------------------------------------------------------------
// Push and pull

TEST_P(ServiceTest, PushConflictCases)
{
    // The row starts as device A's version (u 1000, d "A1"); device B then pushes.
    struct Case {
        const char* what;
        // Time of the pushed version. It is compared with the stored 1000: 999 loses, while 1000
        // wins, because a tie goes to the push.
        std::int64_t u;
        // The u of the version that the push was based on, 0 when the device had never seen the
        // row.
        std::int64_t b;
        bool fromA; // pushed by A itself instead of B
        const char* keptD;
        const char* kept; // "" when no conflict is listed
    };
    // Two questions decide each case. Which version stays: the pushed one if its u is at least the
    // stored 1000. Is a conflict listed: for a push that loses, yes, with "theirs"; for one that
    // wins, with "yours", unless its b is 1000 or the pusher wrote the stored version itself. So u
    // 2000 with b 500 replaces A1 and is reported, u 2000 with b 1000 replaces it silently, and u
    // 500 with b 1000 is reported although its base was right.
    const std::vector<Case> cases = {
        {"newer, based on the stored version", 2000, 1000, false, "B", ""},
        {"newer, based on an older version", 2000, 500, false, "B", "yours"},
        {"newer, never seen the row", 2000, 0, false, "B", "yours"},
        {"equal time, based on the stored version", 1000, 1000, false, "B", ""},
        {"equal time, not based on it", 1000, 0, false, "B", "yours"},
        {"older", 999, 0, false, "A1", "theirs"},
        {"older, even based on the stored version", 500, 1000, false, "A1", "theirs"},
        {"newer, from the same device", 3000, 0, true, "B", ""},
    };
    // Gives every case its own device ids; together with the new shop, no case meets rows or
    // devices of an earlier one.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = createShop("device-a-" + std::to_string(n));
        const auto b = join(a, "device-b-" + std::to_string(n));
        ++n;
        // The first version of a row has nothing to conflict with, so a b of 0 is not reported
        // here.
        ASSERT_EQ(bodyOf(push(a, json::array({row("orders", "o1", 1000, 0, "A1")})))["conflicts"],
                  json::array());
        // Read before the second push: its position is both the mark that the row must pass and
        // the point from which the pusher pulls again.
        const auto before = stored(a, "orders", "o1");
        const auto& pusher = c.fromA ? a : b;

        const auto reply = push(pusher, json::array({row("orders", "o1", c.u, c.b, "B")}));
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto conflicts = bodyOf(reply)["conflicts"];
        const auto after = stored(a, "orders", "o1");

        EXPECT_EQ(after["d"], c.keptD);
        // This holds for a lost push too. Devices ask for rows above the position they know, so if
        // the kept row stayed where it was, the pusher would go on showing its own losing version.
        EXPECT_GT(after["s"].get<std::int64_t>(), before["s"].get<std::int64_t>())
            << "the row must move so that the pusher pulls it";
        if (std::string(c.keptD) == "B") {
            EXPECT_EQ(after["by"], pusher.device);
            EXPECT_EQ(after["u"], c.u);
        } else {
            // A losing push changes only the position: writer and time remain those of the version
            // that was kept.
            EXPECT_EQ(after["by"], a.device);
            EXPECT_EQ(after["u"], 1000);
        }
        if (std::string(c.kept).empty()) {
            EXPECT_EQ(conflicts, json::array());
        } else {
            ASSERT_EQ(conflicts.size(), 1u);
            EXPECT_EQ(conflicts[0]["t"], "orders");
            EXPECT_EQ(conflicts[0]["id"], "o1");
            // theirs is the record stored before the push, whichever side won. With "yours" that
            // record has just been overwritten, so the reply is how the pusher still gets to see
            // it.
            EXPECT_EQ(conflicts[0]["theirs"], "A1");
            EXPECT_EQ(conflicts[0]["kept"], c.kept);
            EXPECT_EQ(conflicts[0]["by"], a.device);
        }
        // The pusher's next pull from the position it had brings back what the server kept.
        const auto pulled = pullAll(pusher, before["s"].get<std::int64_t>());
        // One row, not two: a new version replaces the old one and takes its new position, and no
        // history is kept in the pull.
        ASSERT_EQ(pulled.size(), 1u);
        EXPECT_EQ(pulled[0]["d"], c.keptD);
    }
}

TEST_P(ServiceTest, ARowPushedSeveralTimesInOnePushMeetsItsOwnEarlierVersion)
{
    // Device A holds o1 (u 15, "theirs"); device B pushes the rows below in one push.
    struct Expected {
        const char* kept;
        const char* theirs;
        const char* by; // "a" or "b"
    };
    struct Case {
        const char* what;
        json rows;
        std::vector<Expected> conflicts;
        const char* storedId;
        const char* storedD;
        std::int64_t storedU;
    };
    // Each row is judged against what the rows before it left behind. In the first case 10 and 5
    // lose to the stored 15, then 20 wins with a b that is not 15 and is reported as "yours". In
    // the second, 20 wins silently on base 15, and 18 then loses to x1, which device B wrote a
    // moment ago. That loss is reported, while the last case's 7 over B's own 5 is not: being the
    // same writer silences wins, not losses.
    const std::vector<Case> cases = {
        {"older, older, then newer",
         json::array({row("orders", "o1", 10, 0, "x1"), row("orders", "o1", 5, 0, "x2"), row("orders", "o1", 20, 0, "x3")}),
         {{"theirs", "theirs", "a"}, {"theirs", "theirs", "a"}, {"yours", "theirs", "a"}},
         "o1", "x3", 20},
        {"newer, then older than that",
         json::array({row("orders", "o1", 20, 15, "x1"), row("orders", "o1", 18, 0, "x2")}),
         {{"theirs", "x1", "b"}},
         "o1", "x1", 20},
        {"a new row twice, the second older",
         json::array({row("orders", "n1", 5, 0, "a"), row("orders", "n1", 3, 0, "b")}),
         {{"theirs", "a", "b"}},
         "n1", "a", 5},
        {"a new row twice, the second newer",
         json::array({row("orders", "n1", 5, 0, "a"), row("orders", "n1", 7, 0, "b")}),
         {},
         "n1", "b", 7},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = createShop("device-a-" + std::to_string(++n));
        const auto b = join(a, "device-b-" + std::to_string(n));
        // This row takes position 1, which the position check at the end of the loop counts on.
        ASSERT_EQ(push(a, json::array({row("orders", "o1", 15, 0, "theirs")})).status, 200);
        const auto reply = push(b, c.rows);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto conflicts = bodyOf(reply)["conflicts"];
        ASSERT_EQ(conflicts.size(), c.conflicts.size()) << conflicts.dump();
        for (std::size_t i = 0; i < c.conflicts.size(); ++i) {
            EXPECT_EQ(conflicts[i]["kept"], c.conflicts[i].kept) << i;
            EXPECT_EQ(conflicts[i]["theirs"], c.conflicts[i].theirs) << i;
            EXPECT_EQ(conflicts[i]["by"], std::string(c.conflicts[i].by) == "a" ? a.device : b.device) << i;
        }
        // Each row got a position, the last one the row's; nothing else is left behind.
        const auto rows = pullAll(a);
        // The pull is in order of position, so the row written last is at the end, whatever its
        // id.
        const auto last = rows.back();
        EXPECT_EQ(last["id"], c.storedId);
        EXPECT_EQ(last["d"], c.storedD);
        EXPECT_EQ(last["u"], c.storedU);
        // Losing rows use up a position as well. The first case pushes three rows after the one at
        // position 1, so o1 ends at 4 although only its last version was kept.
        EXPECT_EQ(last["s"], static_cast<std::int64_t>(1 + c.rows.size()));
        // The cases about n1 leave o1 in place beside it, hence 2; those about o1 have just that
        // one row.
        EXPECT_EQ(countsOf(a), json({{"orders", std::string(c.storedId) == "o1" ? 1 : 2}}));
    }
}

TEST_P(ServiceTest, PushOfNewRowsStoresThemInOrderWithThePusherAsWriter)
{
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    ASSERT_EQ(push(a, json::array({row("customers", "c1", 10, 0, "d1"), row("orders", "o1", 20, 0, "d2")}))
                  .status,
              200);
    ASSERT_EQ(push(b, json::array({row("settings", "shop_name", 30, 0, "d3")})).status, 200);
    const auto rows = pullAll(b);
    ASSERT_EQ(rows.size(), 3u);
    // The whole object is compared, so an extra or missing field fails too. The b that was pushed
    // does not come back.
    EXPECT_EQ(rows[0], json({{"t", "customers"}, {"id", "c1"}, {"u", 10}, {"d", "d1"}, {"s", 1}, {"by", "device-a"}}));
    EXPECT_EQ(rows[1]["id"], "o1");
    // Position 3 follows the two rows of another device and of other tables: a shop has one run of
    // positions for everything in it, which lets a device pull with a single number.
    EXPECT_EQ(rows[2], json({{"t", "settings"}, {"id", "shop_name"}, {"u", 30}, {"d", "d3"}, {"s", 3}, {"by", "device-b"}}));
    EXPECT_EQ(countsOf(a), json({{"customers", 1}, {"orders", 1}, {"settings", 1}}));
    // An empty push is fine and stores nothing.
    EXPECT_EQ(push(a, json::array()).status, 200);
    EXPECT_EQ(pullAll(a).size(), 3u);
}

TEST_P(ServiceTest, PushesAtOnceGetDistinctPositionsWithoutGaps)
{
    const auto a = createShop("device-0");
    std::vector<Member> members{a};
    // All devices join before the first thread starts, so that only the pushes run against each
    // other.
    for (int d = 1; d < 10; ++d)
        members.push_back(join(a, "device-" + std::to_string(d)));
    // The threads only count what went wrong; the checks wait until all have been joined and run
    // in the test's own thread.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int d = 0; d < 10; ++d)
        threads.emplace_back([&, d] {
            for (int batch = 0; batch < 5; ++batch) {
                json rows = json::array();
                // Device, batch and number together make each id unique: 10 devices with 5 batches
                // of 20 give 1000 separate rows, and none replaces another.
                for (int i = 0; i < 20; ++i)
                    rows.push_back(row("orders", std::to_string(d) + "-" + std::to_string(batch) + "-" + std::to_string(i), 1, 0, "d"));
                if (push(members[static_cast<std::size_t>(d)], rows).status != 200)
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const auto rows = pullAll(a);
    ASSERT_EQ(rows.size(), 1000u);
    // Comparing each position with its place in the list proves the run 1 to 1000: a number given
    // twice or skipped would shift every row after it.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]["s"], static_cast<std::int64_t>(i + 1));
}

TEST_P(ServiceTest, ShopsDoNotSeeEachOthersRows)
{
    const auto a = createShop("device-a");
    const auto x = createShop("device-x");
    ASSERT_EQ(push(a, json::array({row("orders", "o1", 10, 0, "mine")})).status, 200);
    // Same table and id, but an older u than the first shop's row. If the shops shared rows, this
    // push would lose to the 10 and "theirs" would not be stored.
    ASSERT_EQ(push(x, json::array({row("orders", "o1", 5, 0, "theirs")})).status, 200);
    EXPECT_EQ(stored(a, "orders", "o1")["d"], "mine");
    EXPECT_EQ(stored(x, "orders", "o1")["d"], "theirs");
    EXPECT_EQ(countsOf(x), json({{"orders", 1}}));
}

TEST_P(ServiceTest, PullPagesByPositionWithMore)
{
    const auto a = createShop("device-a");
    // Three pushes of 400 stay below the 500 rows a push may hold, and give 1200 rows whose push
    // borders do not fall on the borders of the pages.
    for (int batch = 0; batch < 3; ++batch) {
        json rows = json::array();
        for (int i = 0; i < 400; ++i)
            rows.push_back(row("orders", "o" + std::to_string(batch * 400 + i), 1, 0, "d"));
        ASSERT_EQ(push(a, rows).status, 200);
    }
    std::int64_t since = 0;
    std::vector<std::size_t> sizes;
    std::vector<bool> mores;
    for (;;) {
        const auto body = bodyOf(get(a, "pull", {{"since", std::to_string(since)}, {"limit", "500"}}));
        const auto& rows = body["rows"];
        for (const auto& r : rows) {
            // Strictly greater on each row: pages come in order of position and never repeat the
            // row that the last page ended with. The last position seen is the next since.
            EXPECT_GT(r["s"].get<std::int64_t>(), since);
            since = r["s"].get<std::int64_t>();
        }
        sizes.push_back(rows.size());
        mores.push_back(body["more"].get<bool>());
        if (!body["more"].get<bool>())
            break;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));
    EXPECT_EQ(mores, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(since, 1200);

    // The limit may be smaller; a larger one is capped at 500.
    EXPECT_EQ(bodyOf(get(a, "pull", {{"since", "0"}, {"limit", "7"}}))["rows"].size(), 7u);
    // A limit that is too large is lowered, not refused, unlike 0 or a negative one, which is a
    // 400.
    EXPECT_EQ(bodyOf(get(a, "pull", {{"since", "0"}, {"limit", "100000"}}))["rows"].size(), 500u);
    // Exactly the limit left: no more.
    const auto tail = bodyOf(get(a, "pull", {{"since", "700"}, {"limit", "500"}}));
    EXPECT_EQ(tail["rows"].size(), 500u);
    // Rows 701 to 1200 fill the page exactly and are also the last ones. A more that was derived
    // from the page being full would be wrong here and cost the device an empty pull.
    EXPECT_FALSE(tail["more"].get<bool>());
    // Beyond the end: nothing.
    const auto end = bodyOf(get(a, "pull", {{"since", "1200"}}));
    EXPECT_EQ(end["rows"], json::array());
    EXPECT_FALSE(end["more"].get<bool>());
}

TEST_P(ServiceTest, PullRefusesPositionsAndLimitsThatAreNoWholeNumbers)
{
    const auto a = createShop("device-a");
    // Plain digits only: no sign, fraction, exponent or leading space. The row of nines is above
    // the largest 64-bit number, about 9.2e18, and must be refused instead of wrapping or being
    // cut to fit.
    for (const std::string since : {"-1", "abc", "1.5", "1e3", "99999999999999999999", " 1"})
        EXPECT_EQ(get(a, "pull", {{"since", since}}).status, 400) << since;
    for (const std::string limit : {"0", "-5", "x"})
        EXPECT_EQ(get(a, "pull", {{"limit", limit}}).status, 400) << limit;
    // Both parameters may be left out; only values that are sent are checked.
    EXPECT_EQ(get(a, "pull").status, 200);
}

TEST_P(ServiceTest, PullStopsEarlyWhenTheRecordsGetLarge)
{
    Limits limits;
    // A small budget brings the stop about with records of 400 bytes instead of many megabytes.
    limits.maxPullRecordBytes = 1000;
    openOn("small", limits);
    const auto a = createShop("device-a");
    json rows = json::array();
    for (int i = 0; i < 5; ++i)
        rows.push_back(row("orders", "o" + std::to_string(i), 1, 0, std::string(400, 'x')));
    ASSERT_EQ(push(a, rows).status, 200);
    const auto first = bodyOf(get(a, "pull", {{"since", "0"}}));
    // Two records make 800 bytes and a third would make 1200, over the 1000 allowed, so the page
    // ends at two, far below the row limit, and more must be true.
    EXPECT_EQ(first["rows"].size(), 2u);
    EXPECT_TRUE(first["more"].get<bool>());
    // Stopping early loses nothing: continuing from the last position brings the remaining rows.
    EXPECT_EQ(pullAll(a).size(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Limits: each refused push stores nothing.

TEST_P(ServiceTest, PushLimitsRefuseTheWholeBatch)
{
    const auto a = createShop("device-a");
    // A valid row that stands before the bad one in the mixed batches. If rows were stored as they
    // were checked, this one would remain and show up in the counts.
    const auto good = row("orders", "good", 1, 0, "d");
    struct Case {
        const char* what;
        json rows;
        int status;
    };
    // One row more than a push may hold, each of them valid, so only the number of rows can be the
    // reason for the refusal.
    const auto many = [&] {
        json rows = json::array();
        for (int i = 0; i < 501; ++i)
            rows.push_back(row("orders", "o" + std::to_string(i), 1, 0, "d"));
        return rows;
    }();
    const std::vector<Case> cases = {
        {"501 rows", many, 400},
        {"table name of 65 characters", json::array({good, row(std::string(65, 't'), "x", 1, 0, "d")}), 400},
        {"row key of 201 characters", json::array({good, row("orders", std::string(201, 'i'), 1, 0, "d")}), 400},
        {"record over 8 MB", json::array({good, row("orders", "x", 1, 0, std::string(8 * 1024 * 1024 + 1, 'd'))}), 400},
        {"empty table name", json::array({good, row("", "x", 1, 0, "d")}), 400},
        {"empty row key", json::array({good, row("orders", "", 1, 0, "d")}), 400},
        {"negative u", json::array({good, row("orders", "x", -1, 0, "d")}), 400},
        {"u as text", json::array({good, json{{"t", "orders"}, {"id", "x"}, {"u", "5"}, {"b", 0}, {"d", "d"}}}), 400},
        {"u fractional", json::array({good, json{{"t", "orders"}, {"id", "x"}, {"u", 1.5}, {"b", 0}, {"d", "d"}}}), 400},
        {"b negative", json::array({good, row("orders", "x", 1, -3, "d")}), 400},
        {"d missing", json::array({good, json{{"t", "orders"}, {"id", "x"}, {"u", 1}, {"b", 0}}}), 400},
        {"d an object", json::array({good, json{{"t", "orders"}, {"id", "x"}, {"u", 1}, {"b", 0}, {"d", json::object()}}}), 400},
        {"row not an object", json::array({good, "row"}), 400},
        {"rows not a list", json{{"t", "orders"}}, 400},
    };
    for (const auto& c : cases) {
        const auto reply = push(a, c.rows);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_TRUE(bodyOf(reply)["error"].is_string()) << c.what;
        // Checked after each case and not just at the end, so that a leftover row is blamed on the
        // batch that left it.
        EXPECT_EQ(countsOf(a), json::object()) << c.what;
    }
    // At the limits everything is taken.
    json atLimit = json::array();
    // 499 rows and the one below make exactly 500, and that last row is at its limits in table
    // name, key and record at once: 64, 200 and 8 MB are themselves allowed.
    for (int i = 0; i < 499; ++i)
        atLimit.push_back(row("orders", "o" + std::to_string(i), 1, 0, "d"));
    atLimit.push_back(row(std::string(64, 't'), std::string(200, 'i'), 1, 0, std::string(8 * 1024 * 1024, 'd')));
    const auto reply = push(a, atLimit);
    EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    EXPECT_EQ(countsOf(a), json({{"orders", 499}, {std::string(64, 't'), 1}}));
}

TEST_P(ServiceTest, ABodyOver32MegabytesIsTooLarge)
{
    const auto a = createShop("device-a");
    // Put together as text: valid JSON whose record alone is 32 MB, so the few characters around
    // it take the body over the limit.
    std::string body = R"({"rows":[{"t":"orders","id":"x","u":1,"b":0,"d":")";
    body += std::string(32 * 1024 * 1024, 'd');
    body += R"("}]})";
    const auto reply = call("POST", "push", a.bearer(), a.device, body, {}, a.deviceSecret);
    // The record is also over the 8 MB for one row, which would give 400. The 413 shows that the
    // size of the body is judged first.
    EXPECT_EQ(reply.status, 413);
    EXPECT_TRUE(bodyOf(reply)["error"].is_string());
    EXPECT_EQ(countsOf(a), json::object());
}

// ---------------------------------------------------------------------------------------------
// Pairing

TEST_P(ServiceTest, AClaimReturnsTheBlobOnceToADeviceWithoutCredentials)
{
    const auto a = createShop("device-a");
    ASSERT_EQ(post(a, "pair", {{"lookup", "lookup-1"}, {"blob", "sealed-blob"}}).status, 200);
    // A claim that names no device could never lead to a join: refused before the code is used.
    for (const std::optional<std::string>& device : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const auto unnamed = claim(device, "lookup-1");
        EXPECT_EQ(unnamed.status, 400);
        EXPECT_TRUE(bodyOf(unnamed)["error"].is_string());
    }
    // The same lookup as in the two refused claims: they must not have used it up.
    const auto first = claim("device-new", "lookup-1");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(bodyOf(first), json({{"blob", "sealed-blob"}}));
    // A code that was used and one that was never made get the same status, so the second claim
    // cannot tell which it was.
    const auto second = claim("device-new", "lookup-1");
    EXPECT_EQ(second.status, 404);
    EXPECT_TRUE(bodyOf(second)["error"].is_string());
    EXPECT_EQ(claim("device-new", "never-made").status, 404);
    EXPECT_EQ(call("POST", "claim", "", std::nullopt, "{}").status, 400);
}

TEST_P(ServiceTest, OfManyClaimsAtOnceExactlyOneGetsTheBlob)
{
    const auto a = createShop("device-a");
    ASSERT_EQ(post(a, "pair", {{"lookup", "race"}, {"blob", "sealed"}}).status, 200);
    // Winners and not-found replies are counted apart. As 1 and 7 add up to the 8 threads, no
    // claim can have ended in another status, such as a 500 from two claims meeting in storage.
    std::atomic<int> won{0};
    std::atomic<int> notFound{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            const auto reply = claim("device-new", "race");
            if (reply.status == 200)
                ++won;
            else if (reply.status == 404)
                ++notFound;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_EQ(notFound.load(), 7);
}

TEST_P(ServiceTest, APairingExpiresAfterFifteenMinutes)
{
    const auto a = createShop("device-a");
    // Two pairings made at the same moment, because a claim uses its code up and each side of the
    // limit needs one.
    ASSERT_EQ(post(a, "pair", {{"lookup", "early"}, {"blob", "b1"}}).status, 200);
    ASSERT_EQ(post(a, "pair", {{"lookup", "late"}, {"blob", "b2"}}).status, 200);
    clock.advance(15 * 60 * 1000 - 1);
    EXPECT_EQ(claim("device-new", "early").status, 200);
    // The claim above came at 899,999 ms and still worked; this makes 900,000, and at exactly
    // fifteen minutes the code has expired.
    clock.advance(1);
    EXPECT_EQ(claim("device-new", "late").status, 404);
}

TEST_P(ServiceTest, APairingLookupHeldByAnotherShopIsNotTaken)
{
    const auto a = createShop("device-a");
    const auto x = createShop("device-x");
    ASSERT_EQ(post(a, "pair", {{"lookup", "same"}, {"blob", "of-a"}}).status, 200);
    // A claim carries a lookup but no shop, so a lookup must belong to one shop at a time. If the
    // second shop could take it over, the new device would get the wrong shop's blob.
    EXPECT_EQ(post(x, "pair", {{"lookup", "same"}, {"blob", "of-x"}}).status, 409);
    // The same shop may make it again (a new blob replaces the old one).
    EXPECT_EQ(post(a, "pair", {{"lookup", "same"}, {"blob", "of-a-2"}}).status, 200);
    // Shows both results at once: the refused pair of the other shop left no trace, and the second
    // blob took the place of the first.
    EXPECT_EQ(bodyOf(claim("device-new", "same"))["blob"], "of-a-2");
}

TEST_P(ServiceTest, PairRefusesMissingOrOversizedValues)
{
    const auto a = createShop("device-a");
    // Both values must be non-empty strings; the number 5 is not turned into text. The last two
    // are one above the limits: 201 characters for a lookup, and one byte over 64 KB for a blob.
    const std::vector<json> bodies = {
        {{"blob", "b"}},
        {{"lookup", "l"}},
        {{"lookup", ""}, {"blob", "b"}},
        {{"lookup", "l"}, {"blob", ""}},
        {{"lookup", 5}, {"blob", "b"}},
        {{"lookup", std::string(201, 'l')}, {"blob", "b"}},
        {{"lookup", "l"}, {"blob", std::string(64 * 1024 + 1, 'b')}},
    };
    for (const auto& body : bodies)
        EXPECT_EQ(post(a, "pair", body).status, 400) << body.dump().substr(0, 80);
}

// ---------------------------------------------------------------------------------------------
// Durability and errors

TEST_P(ServiceTest, DataOutlivesAReopen)
{
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    ASSERT_EQ(push(a, json::array({row("orders", "o1", 10, 0, "d1")})).status, 200);
    ASSERT_EQ(post(a, "pair", {{"lookup", "l"}, {"blob", "b"}}).status, 200);
    // From here on the Members made before are used unchanged, so their credentials must be
    // accepted from what was stored.
    reopen();
    EXPECT_EQ(stored(b, "orders", "o1")["d"], "d1");
    // The numbering of devices goes on after 1 and 2 and does not start again with the service.
    EXPECT_EQ(join(a, "device-c").index, 3);
    EXPECT_EQ(bodyOf(claim("device-new", "l"))["blob"], "b");
    ASSERT_EQ(push(b, json::array({row("orders", "o2", 10, 0, "d2")})).status, 200);
    // The same for positions: o1 had 1, so this row gets 2. A count that began again would put new
    // rows at positions that devices have already passed, and they would never pull them.
    EXPECT_EQ(stored(a, "orders", "o2")["s"], 2);
}

TEST_P(ServiceTest, AStorageFailureIsA500WithoutSqlOrDataAndStoresNothing)
{
    const auto a = createShop("device-a");
    Limits limits;
    // A short wait, so that the blocked push below gives up after 50 ms and does not hold up the
    // test.
    limits.busyTimeoutMs = 50;
    // Opens the service anew with the shorter wait. The shop made above is still used afterwards,
    // so this must be the database it was created in.
    openOn("sync", limits);
    {
        // Another connection holds the shop's rows longer than the server waits for them.
        WriteBlocker blocker(GetParam(), database(), a.shop);
        const auto reply = push(a, json::array({row("orders", "o1", 1, 0, "sealed-data")}));
        EXPECT_EQ(reply.status, 500);
        EXPECT_TRUE(bodyOf(reply)["error"].is_string());
        // The client must learn neither the record, nor the secret, nor how the storage words its
        // error.
        for (const char* leak : {"sealed-data", "SELECT", "INSERT", "UPDATE", "locked", "lock", a.secret.c_str()})
            EXPECT_EQ(reply.body.find(leak), std::string::npos) << leak;
        // The note is separate from the body and has to say something about the failure. Wording
        // from the storage is not ruled out there, but the record and the secret are.
        EXPECT_FALSE(reply.note.empty());
        for (const char* leak : {"sealed-data", a.secret.c_str()})
            EXPECT_EQ(reply.note.find(leak), std::string::npos) << leak;
    }
    // The blocker ended with its block, so this reads without hindrance and shows that the failed
    // push left nothing half done.
    EXPECT_EQ(countsOf(a), json::object());
    // The very same row is pushed again and accepted: after a failure a device can simply repeat
    // its push, without reopening anything.
    EXPECT_EQ(push(a, json::array({row("orders", "o1", 1, 0, "sealed-data")})).status, 200);
    EXPECT_EQ(countsOf(a), json({{"orders", 1}}));
}

// Runs each test above once for every storage that bothStorages() gives, with storageName
// labelling the runs. Tests written with TEST_P do not run without such a line.
INSTANTIATE_TEST_SUITE_P(Storages, ServiceTest, bothStorages(), storageName);

} // namespace
} // namespace vp::syncserver::test
