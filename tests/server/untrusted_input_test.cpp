// What the server does with values a stranger or a broken device sends: texts that are not
// UTF-8, oversized replies, clocks far ahead, and floods from one address.

#include "service_fixture.h"

#include <functional>
#include <vector>

namespace vp::syncserver::test {
namespace {

// Texts no id, name, table name or row key may be.
struct BadText {
    // Shown by SCOPED_TRACE when a check fails, so the message names the text without printing its
    // unreadable bytes.
    const char* what;
    // Built from a plain string literal, so a text holding a zero byte would be cut at that byte;
    // such an entry would need an explicit length.
    std::string bytes;
    bool fitsJson; // valid UTF-8, so it can travel inside a JSON body at all
};

// The vector is static and handed out by reference, so its elements keep their addresses. The test
// below relies on that when it works out an entry's index from its address.
const std::vector<BadText>& badTexts()
{
    // The letter after an escape is z because a hex escape takes in as many hex digits as follow
    // it: a letter from a to f there would become part of the byte.
    static const std::vector<BadText> texts = {
        {"bytes FF FE", "\xFF\xFE", false},
        {"an overlong slash", "a\xC0\xAFz", false},
        {"a surrogate", "a\xED\xA0\x80z", false},
        {"past U+10FFFF", "a\xF4\x90\x80\x80", false},
        {"a cut sequence", "caf\xC3", false},
        {"a C0 control", "a\x01z", true},
        {"DEL", "a\x7Fz", true},
        {"a C1 control (NEL)", "a\xC2\x85z", true},
        {"a C1 control (CSI)", "a\xC2\x9Bz", true},
    };
    return texts;
}

// The counts are taken after one good shop and one good row exist. Whatever a refused request left
// behind would then show as a difference at the end, on top of the status checked for each
// request.
TEST_P(ServiceTest, IdsAndNamesThatAreNotCleanUtf8AreRefusedAndNothingIsStored)
{
    const auto a = createShop("device-a");
    ASSERT_EQ(push(a, json::array({row("orders", "o1", 1, 0, "sealed")})).status, 200);
    const auto shopsBefore = countRows("shops");
    const auto devicesBefore = countRows("devices");

    for (const auto& bad : badTexts()) {
        SCOPED_TRACE(bad.what);
        // As the device header of an operation that would store the device.
        EXPECT_EQ(call("POST", "create", "", bad.bytes, R"({"name":"Windows PC"})").status, 400);
        // Each text gets a lookup of its own, lookup-0 for the first and lookup-8 for the last,
        // stored by a good pair call just before the claim. The code is therefore known, and the
        // 400 comes from the device id and not from an unknown lookup, which is answered with 404.
        const std::string lookup = std::string("lookup-") + std::to_string(&bad - badTexts().data());
        ASSERT_EQ(post(a, "pair", {{"lookup", lookup}, {"blob", "sealed"}}).status, 200);
        EXPECT_EQ(claim(bad.bytes, lookup).status, 400);
        EXPECT_EQ(joinRequest(a, bad.bytes).status, 400);
        // Five of the nine texts stop here, after the three checks that carry them as a device id.
        // The four control characters go on to the body checks as well.
        if (!bad.fitsJson)
            continue;
        // Inside the body: names, table names and row keys.
        EXPECT_EQ(call("POST", "create", "", "device-new", json{{"name", bad.bytes}}.dump()).status, 400);
        EXPECT_EQ(post(a, "rename", {{"device", "device-a"}, {"name", bad.bytes}}).status, 400);
        // The bad table name goes with a good key, and the next push does the reverse, so each
        // refusal has one possible cause.
        EXPECT_EQ(push(a, json::array({row(bad.bytes, "o2", 1, 0, "sealed")})).status, 400);
        EXPECT_EQ(push(a, json::array({row("orders", bad.bytes, 1, 0, "sealed")})).status, 400);
    }
    EXPECT_EQ(countRows("shops"), shopsBefore);
    EXPECT_EQ(countRows("devices"), devicesBefore);
    EXPECT_EQ(countRows("claims"), 0);
    // A row stored under a bad table name would add a second entry here, and one stored under a
    // bad key would raise orders to 2.
    EXPECT_EQ(countsOf(a), json({{"orders", 1}}));
    const auto listed = bodyOf(get(a, "devices"))["devices"];
    // A second entry would mean that a refused join had stored its device. The name check after it
    // covers the refused renames of device-a.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["name"], "Windows PC");
}

// The counterpart of the refusals above: letters outside ASCII and an emoji must pass through the
// device id, the name and the row key and come back unchanged. A check tightened to ASCII would
// fail here.
TEST_P(ServiceTest, ClearUtf8IdsAndNamesAreTaken)
{
    const auto a = createShop("gerät-ä", {{"name", "Kasse Größe 2 🧺"}});
    ASSERT_FALSE(a.shop.empty());
    EXPECT_EQ(bodyOf(get(a, "devices"))["devices"][0]["name"], "Kasse Größe 2 🧺");
    const auto b = join(a, "设备-b");
    EXPECT_EQ(b.index, 2);
    ASSERT_EQ(push(b, json::array({row("bestellungen", "nr-ü-1", 1, 0, "sealed")})).status, 200);
    const auto pulled = pullAll(a);
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]["by"], "设备-b");
    EXPECT_EQ(pulled[0]["id"], "nr-ü-1");
}

// PostgreSQL keeps only valid UTF-8 in its texts; an SQLite file from an older server may not.
class OlderSqliteFileTest : public ServiceTest {};

// The bad bytes are written straight into the tables with SQL, since the server's own operations
// refuse them. Each listing that returns such texts must still answer 200, with the bytes that are
// not UTF-8 spelled out and the readable ones kept.
TEST_P(OlderSqliteFileTest, StoredTextsThatAreNotUtf8AreSentEscapedNotAsAFailure)
{
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    ASSERT_EQ(push(b, json::array({row("orders", "o1", 1, 0, "sealed-1"), row("orders", "o2", 2, 0, "sealed-2")}))
                  .status,
              200);
    // What an older server let in: a device id with bytes FF FE, a name cut inside a
    // character, and rows whose writer, table and key are not UTF-8 either.
    sql("UPDATE devices SET device = X'FFFE62', name = X'4B61C3' WHERE device = 'device-b';"
        "UPDATE records SET by = X'FFFE62';"
        "UPDATE records SET t = X'6F72FF', id = X'6FFF31' WHERE id = 'o1';");

    const auto devices = get(a, "devices");
    ASSERT_EQ(devices.status, 200) << devices.body;
    const auto listed = bodyOf(devices)["devices"];
    ASSERT_EQ(listed.size(), 2u);
    // The stored bytes are FF FE 62. The first two become a backslash, an x and two hex digits
    // each, while 62 is a plain b and stays. In the name, 4B 61 C3 becomes Ka followed by the
    // escaped C3.
    EXPECT_EQ(listed[1]["device"], "\\xFF\\xFEb");
    EXPECT_EQ(listed[1]["name"], "Ka\\xC3");

    const auto page = get(a, "pull", {{"since", "0"}});
    ASSERT_EQ(page.status, 200) << page.body;
    const auto rows = bodyOf(page)["rows"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["t"], "or\\xFF");
    EXPECT_EQ(rows[0]["id"], "o\\xFF1");
    EXPECT_EQ(rows[0]["by"], "\\xFF\\xFEb");
    // The second row kept its table and key, so it shows that one damaged row does not spoil its
    // neighbours on the page.
    EXPECT_EQ(rows[1]["id"], "o2");
    EXPECT_EQ(rows[1]["d"], "sealed-2");

    const auto counts = get(a, "counts");
    ASSERT_EQ(counts.status, 200) << counts.body;
    EXPECT_EQ(bodyOf(counts)["counts"], json({{"or\\xFF", 1}, {"orders", 1}}));

    // A push over such a row names its writer escaped in the conflict.
    const auto pushed = push(a, json::array({row("orders", "o2", 3, 0, "mine")}));
    // The stored o2 came from the other device and the push names 0 as its base, so the two
    // versions conflict and the reply has to name the writer, whose id is now the bytes FF FE 62.
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(bodyOf(pushed)["conflicts"][0]["by"], "\\xFF\\xFEb");
}

// ---------------------------------------------------------------------------------------------
// Clocks

TEST_P(ServiceTest, APushDatedMoreThanADayAheadOfTheServerIsRefusedWhole)
{
    // In milliseconds, 86,400,000, the unit of the clock and of the date that is the third
    // argument of row().
    const std::int64_t day = 24 * 60 * 60 * 1000;
    const std::string fixTheClock =
        "The device's clock is ahead of the server's; fix the date and time and sync again.";
    const auto a = createShop("device-a");
    ASSERT_EQ(push(a, json::array({row("orders", "o1", 5, 0, "first")})).status, 200);
    struct Case {
        const char* what;
        std::int64_t ahead; // of the server's clock, for the second row
        int status;
    };
    // The limit itself is allowed: a row dated now + 86,400,000 is taken, and one dated now +
    // 86,400,001 is refused.
    const std::vector<Case> cases = {
        {"a minute ahead", 60 * 1000, 200},
        {"exactly a day ahead", day, 200},
        {"a day and a millisecond ahead", day + 1, 400},
        {"a year ahead", 365 * day, 400},
    };
    // Raised before each push, giving 11 to 14 for the four cases, so the first row is a fresh
    // edit each time and not a repeat of what an earlier case stored.
    std::int64_t version = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = pullAll(a);
        // Read once, just before the push. The cases at exactly a day and one millisecond more
        // hold because the clock does not move between this line and the server's own check.
        const std::int64_t now = clock.nowMs();
        const auto reply = push(a, json::array({row("orders", "o1", ++version, 5, "edited"),
                                                row("orders", "o2", now + c.ahead, 0, "ahead")}));
        ASSERT_EQ(reply.status, c.status) << reply.body;
        if (c.status == 200) {
            // Removes the accepted row directly from the storage, so the next case sends o2 as a
            // new row again. The edited o1 stays.
            sql("DELETE FROM records WHERE id = 'o2'");
            continue;
        }
        const auto error = bodyOf(reply)["error"].get<std::string>();
        // Rows are counted from 1 in the message, so the second element of the array is row 2,
        // named with its table and key.
        EXPECT_NE(error.find("Row 2 of the push (orders o2)"), std::string::npos) << error;
        EXPECT_NE(error.find(fixTheClock), std::string::npos) << error;
        // Not even the first row, which was fine, is stored.
        EXPECT_EQ(pullAll(a), before);
    }

    // Once the server's clock has caught up, the same row is taken.
    const std::int64_t dated = clock.nowMs() + 2 * day;
    ASSERT_EQ(push(a, json::array({row("orders", "o3", dated, 0, "later")})).status, 400);
    // The date was fixed before the clock moved, so after two days it equals the server's now and
    // falls within the limit. Working it out again here would push it two days ahead once more.
    clock.advance(2 * day);
    EXPECT_EQ(push(a, json::array({row("orders", "o3", dated, 0, "later")})).status, 200);
}

// ---------------------------------------------------------------------------------------------
// Reply sizes

TEST_P(ServiceTest, ConflictRepliesCarryOtherVersionsOnlyUpToAPullPagesSize)
{
    Limits limits;
    // Small enough for the cases to reach the cap with a few rows, whose lengths can be added up
    // by hand.
    limits.maxPullRecordBytes = 1000;
    openOn("small", limits);
    struct Case {
        const char* what;
        std::vector<std::size_t> storedSizes; // of the other device's versions, in push order
        std::vector<bool> carried;            // which conflicts carry `theirs`
    };
    // With a cap of 1000, sizes 400 and 400 make 800 and are carried, while a third 400 would make
    // 1200. The 100 after it would still fit, yet it is left out too: nothing is carried after the
    // first version that did not fit. The 2000 is carried because it comes first, and 500 + 500
    // meets the cap exactly, so the next single byte is left out.
    const std::vector<Case> cases = {
        {"all fit", {300, 300, 300}, {true, true, true}},
        {"the third passes the cap", {400, 400, 400, 100}, {true, true, false, false}},
        {"the first alone is larger than the cap", {2000, 10}, {true, false}},
        {"exactly the cap", {500, 500, 1}, {true, true, false}},
    };
    // Gives every case a new shop and two new devices, so that rows of an earlier case cannot turn
    // up in its conflicts or its pull.
    int shopNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = createShop("device-a-" + std::to_string(++shopNumber));
        const auto b = join(a, "device-b-" + std::to_string(shopNumber));
        json theirs = json::array();
        json stale = json::array();
        for (std::size_t i = 0; i < c.storedSizes.size(); ++i) {
            const std::string id = "o" + std::to_string(i);
            // The other device's rows are dated 100 and the stale ones 50, both on base 0, so each
            // pair conflicts and the later, stored version is kept.
            theirs.push_back(row("orders", id, 100, 0, std::string(c.storedSizes[i], 'b')));
            stale.push_back(row("orders", id, 50, 0, "mine-" + id));
        }
        ASSERT_EQ(push(b, theirs).status, 200);
        const auto reply = push(a, stale);
        // A failing reply may hold thousands of filler characters, so the message shows the first
        // 200.
        ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
        const auto conflicts = bodyOf(reply)["conflicts"];
        // A conflict is reported for each row even when its text is left out. The cap shortens
        // what a conflict carries, not the list.
        ASSERT_EQ(conflicts.size(), c.carried.size());
        for (std::size_t i = 0; i < c.carried.size(); ++i) {
            EXPECT_EQ(conflicts[i]["id"], "o" + std::to_string(i));
            EXPECT_EQ(conflicts[i]["kept"], "theirs");
            EXPECT_EQ(conflicts[i]["by"], b.device);
            // A version that was left out arrives as an empty string, with the id, the winner and
            // the writer still given.
            EXPECT_EQ(conflicts[i]["theirs"],
                      c.carried[i] ? std::string(c.storedSizes[i], 'b') : std::string())
                << i;
        }
        // Every other version still reaches the device through its pull.
        const auto rows = pullAll(a);
        ASSERT_EQ(rows.size(), c.storedSizes.size());
        // The other device's texts are made of the letter b and the stale ones begin with mine-,
        // so the first character tells whose version was stored.
        for (const auto& r : rows)
            EXPECT_EQ(r["d"].get<std::string>().front(), 'b');
    }
}

// ---------------------------------------------------------------------------------------------
// Floods from one address

class AddressLimitTest : public ServiceTest {
protected:
    // The limits are set to 3 so that a fourth request is the first one refused. The shop is made
    // after openOn because it has to exist in the storage opened there.
    AddressLimitTest()
    {
        Limits limits;
        limits.createsPerAddress = 3;
        limits.claimsPerAddress = 3;
        limits.refusedBearersPerAddress = 3;
        limits.addressWindowMs = 10 * 60 * 1000;
        openOn("limited", limits);
        shop = createShop("device-a");
    }

    // Builds the request by hand so that the client address can be chosen for each call. Without a
    // device secret the field stays empty, as in the create and claim calls below.
    ApiReply from(const std::string& address, const std::string& method, const std::string& operation,
                  const std::string& authorization, const std::string& device, const std::string& body,
                  const std::optional<std::string>& deviceSecret = std::nullopt)
    {
        ApiRequest request;
        request.method = method;
        request.operation = operation;
        request.authorization = authorization;
        request.device = device;
        request.deviceSecret = deviceSecret;
        request.body = body;
        request.client = address;
        return service->handle(request);
    }

    Member shop;
};

TEST_P(AddressLimitTest, CreateClaimAndRefusedBearersAreLimitedPerAddressWith429)
{
    // Numbers the devices so that each create comes from a new one, which leaves the count for the
    // address as the reason for a refusal.
    int made = 0;
    struct Case {
        const char* what;
        std::function<ApiReply(const std::string& address)> send;
        // What the server answers before the limit is reached. It may itself be a failure: the
        // unknown code gives 404 and the wrong bearer 401, and both still count against the
        // address.
        int statusWithinLimit;
    };
    const std::vector<Case> cases = {
        {"create",
         [&](const std::string& address) {
             return from(address, "POST", "create", "", "device-" + std::to_string(++made), R"({"name":"PC"})");
         },
         200},
        {"claim of an unknown code",
         [&](const std::string& address) {
             return from(address, "POST", "claim", "", "device-n", R"({"lookup":"guess"})");
         },
         404},
        {"wrong bearer",
         [&](const std::string& address) {
             // The shop, the device and its secret are real and the part after the dot is wrong,
             // so the 401 is due to the bearer alone.
             return from(address, "GET", "counts", "Bearer " + shop.shop + ".guess", shop.device, "",
                         shop.deviceSecret);
         },
         401},
    };
    const auto counts = [&](const std::string& address) {
        return from(address, "GET", "counts", shop.bearer(), shop.device, "", shop.deviceSecret);
    };
    // Gives each case its own pair of addresses, so requests counted in one case do not weigh on
    // the next.
    int block = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string flooder = "192.0.2." + std::to_string(++block);
        const std::string neighbour = "198.51.100." + std::to_string(block);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.send(flooder).status, c.statusWithinLimit) << i;
        const auto refused = c.send(flooder);
        EXPECT_EQ(refused.status, 429) << refused.body;
        const auto error = bodyOf(refused)["error"];
        // Must come before the text is read as a string, which would throw on a value of another
        // type.
        ASSERT_TRUE(error.is_string());
        EXPECT_NE(error.get<std::string>().find("Wait a few minutes"), std::string::npos);
        // Another address is not held back.
        EXPECT_EQ(c.send(neighbour).status, c.statusWithinLimit);
        EXPECT_EQ(counts(neighbour).status, 200);
        // Once the window has passed the address may try again.
        clock.advance(10 * 60 * 1000);
        // The clock moved by exactly addressWindowMs, so a request is accepted again as soon as
        // the full window has passed.
        EXPECT_EQ(c.send(flooder).status, c.statusWithinLimit);
    }
}

// One address uses up all three limits in turn with no time passing. That the claims still answer
// 404 after the creates ran out, and the pushes 401 after the claims, shows that each kind is
// counted separately.
TEST_P(AddressLimitTest, PastTheLimitNothingIsDoneForTheAddress)
{
    const std::string flooder = "192.0.2.7";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(from(flooder, "POST", "create", "", "device-" + std::to_string(i), "{}").status, 200);
    const auto shops = countRows("shops");
    EXPECT_EQ(from(flooder, "POST", "create", "", "device-x", "{}").status, 429);
    EXPECT_EQ(countRows("shops"), shops);

    // A code made by the shop is not used up by a claim refused for its address.
    ASSERT_EQ(post(shop, "pair", {{"lookup", "real-code"}, {"blob", "sealed"}}).status, 200);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(from(flooder, "POST", "claim", "", "device-n", R"({"lookup":"guess"})").status, 404);
    EXPECT_EQ(from(flooder, "POST", "claim", "", "device-n", R"({"lookup":"real-code"})").status, 429);
    // The same code works from another address, which it could not if the refused claim had used
    // it up.
    EXPECT_EQ(from("198.51.100.1", "POST", "claim", "", "device-n", R"({"lookup":"real-code"})").status, 200);

    // Past the refused bearers, even the right bearer does nothing for that address.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(from(flooder, "POST", "push", "Bearer " + shop.shop + ".guess", shop.device, "{}").status, 401);
    // A complete, acceptable push, so its 429 can come from nothing but the address. The empty
    // counts after it show that the row was not stored.
    const auto rows = json{{"rows", json::array({row("orders", "o1", 1, 0, "sealed")})}}.dump();
    EXPECT_EQ(from(flooder, "POST", "push", shop.bearer(), shop.device, rows, shop.deviceSecret).status, 429);
    EXPECT_EQ(countsOf(shop), json::object());
}

// A TEST_P case runs only for a suite that is instantiated, so a further class derived from
// ServiceTest needs a line of its own like these.
INSTANTIATE_TEST_SUITE_P(Storages, AddressLimitTest, bothStorages(), storageName);
INSTANTIATE_TEST_SUITE_P(Storages, OlderSqliteFileTest, ::testing::Values(StorageKind::sqlite), storageName);

} // namespace
} // namespace vp::syncserver::test
