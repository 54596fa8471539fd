// The HTTP side's small rules: which addresses count as loopback, and what a log line holds.

#include "http_server.h"
#include "server_test_support.h"

#include <gtest/gtest.h>

namespace vp::syncserver {
namespace {

// The address table and the constructor check belong together: an address that does not count as
// loopback must make the server's constructor throw when no TLS files are given.
TEST(HttpServerRules, OnlyLoopbackAddressesServeWithoutTls)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"127.0.0.1", true}, {"127.1.2.3", true},  {"::1", true},          {"localhost", true},
        {"0.0.0.0", false},  {"::", false},        {"192.168.1.10", false}, {"128.0.0.1", false},
        {"", false},         {"example.org", false}, {"::ffff:127.0.0.1", false},
    };
    for (const auto& [address, loopback] : cases)
        EXPECT_EQ(isLoopbackAddress(address), loopback) << address;

    test::ScratchDir dir;
    test::FakeClock clock;
    SyncService service(dir.file("sync.db"), clock);
    for (const char* address : {"0.0.0.0", "10.0.0.5"})
        EXPECT_THROW(HttpSyncServer(service, ListenOptions{address, 0, "", ""}, nullptr),
                     std::invalid_argument)
            << address;
}

TEST(HttpServerRules, ALogLineNamesOperationStatusShopDeviceRowsAndTime)
{
    ApiReply reply;
    reply.status = 200;
    reply.shop = "shop1";
    reply.device = "dev1";
    reply.rows = 500;
    reply.body = R"({"rows":[{"d":"sealed"}]})";
    // Time is rounded to one decimal, 12.34 to 12.3, and the reply's body must stay out of the
    // line: only its row count is told.
    EXPECT_EQ(logLine("pull", reply, 12.34), "op=pull status=200 shop=shop1 device=dev1 rows=500 ms=12.3");

    // Fields without a value, the operation included, are written as a dash so that each keeps its
    // place; the note comes last, in quotes.
    ApiReply refused;
    refused.status = 500;
    refused.note = "storage: disk I/O error";
    EXPECT_EQ(logLine("", refused, 0.0),
              R"(op=- status=500 shop=- device=- rows=0 ms=0.0 note="storage: disk I/O error")");
}

TEST(HttpServerRules, SentIdsAreEscapedInTheLog)
{
    struct Case {
        std::string device;
        std::string written;
    };
    // Spaces, quotes, backslashes, control bytes and bytes outside ASCII become \x and two capital
    // hex digits, byte by byte. Escaping the space keeps a sent id from adding a status field of
    // its own, and escaping the backslash keeps a sent "\x20" distinct from an escaped space.
    const std::vector<Case> cases = {
        {"device-a", "device-a"},
        {"dev a", "dev\\x20a"},
        {"a\nop=push status=200", "a\\x0Aop=push\\x20status=200"},
        {"say\"hi\\", "say\\x22hi\\x5C"},
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"caf\xC3\xA9", "caf\\xC3\\xA9"},
    };
    for (const auto& c : cases) {
        ApiReply reply;
        reply.status = 403;
        reply.device = c.device;
        const std::string line = logLine("devices", reply, 1.0);
        EXPECT_EQ(line, "op=devices status=403 shop=- device=" + c.written + " rows=0 ms=1.0") << c.written;
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.written;
    }
}

} // namespace
} // namespace vp::syncserver
