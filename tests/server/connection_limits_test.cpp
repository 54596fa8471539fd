// The server program against clients that misbehave on the wire: requests without credentials
// that announce huge bodies, heads that never end or never stop, and many slow clients at once.

#include "server_test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace vp::syncserver::test {
namespace {

using json = nlohmann::json;
using Steady = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot bend the measured
// wait.
double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// A client that speaks raw bytes to the server, so it can stop anywhere.
class RawClient {
public:
    // Connects to the loopback address. A failure does not throw but is kept for connected(),
    // which tests check before sending. The descriptor is closed on exec, so programs started
    // later do not hold the connection open.
    explicit RawClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time. With no move either, a vector has to
    // hold these clients through unique_ptr.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // The kernel may take just part of the bytes, so the rest is offered again until all are gone.
    // MSG_NOSIGNAL turns writing to a closed connection into a false result, where SIGPIPE would
    // end the whole test program. True means the bytes were handed over, not that the server read
    // them.
    bool send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // What arrives until a whole reply is in, the server closes, or the time is up.
    std::string reply(int timeoutMs)
    {
        std::string in;
        const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
        char chunk[4096];
        while (!complete(in)) {
            // The time left is worked out anew in each round, so a reply that trickles in cannot
            // stretch the wait beyond the one deadline. Whatever has come by then is returned,
            // perhaps nothing.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
            if (left <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            in.append(chunk, static_cast<std::size_t>(n));
        }
        return in;
    }

    // True when the server closed the connection within the time (after any reply).
    bool closedWithin(int timeoutMs)
    {
        const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
        char chunk[4096];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
            if (left <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // Replies are read and thrown away until recv reports the end. An orderly close (0)
            // and a reset (below 0) both count as closed.
            if (n <= 0)
                return true;
        }
    }

private:
    static bool complete(const std::string& in)
    {
        // For "HTTP/1.1 200 OK", "Content-Length: 2" and the body "{}", the head ends at 34, so
        // the reply is whole at 34 + 4 + 2 = 40 bytes. A match after the head belongs to the body
        // and is ignored. Without a length, the end of the head is enough.
        const auto end = in.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        const auto at = in.find("Content-Length: ");
        if (at == std::string::npos || at > end)
            return true;
        const auto length = std::stoul(in.substr(at + 16));
        return in.size() >= end + 4 + length;
    }

    int fd_ = -1;
    bool connected_ = false;
};

// The three digits after the nine characters "HTTP/1.1 ", so "HTTP/1.1 431" gives 431. An empty or
// cut reply gives 0, which matches no expected status.
int statusOf(const std::string& reply)
{
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || reply.size() < 12)
        return 0;
    return std::stoi(reply.substr(9, 3));
}

// A reply without a finished head gives a null value, so a check for its "error" text fails.
// Parsing is told not to throw on malformed text.
json bodyOf(const std::string& reply)
{
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? json() : json::parse(reply.substr(end + 4), nullptr, false);
}

struct Member {
    std::string shop;
    std::string secret;
    std::string device;
    std::string deviceSecret;

    // Each line is ended, but the blank line that closes the head is left out. Callers can add
    // more headers and must finish the head themselves.
    std::string headers() const
    {
        return "Authorization: Bearer " + shop + "." + secret + "\r\nx-vp-device: " + device
             + "\r\nx-vp-device-secret: " + deviceSecret + "\r\n";
    }
};

class ConnectionLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free one, so tests do not collide. The real number is
        // read back from the process, and its error output explains a failed start.
        server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--db", dir.file("sync.db"), "--port", "0"}, dir.file("stderr.log"));
        ASSERT_GT(server->port(), 0) << server->stderrText();
    }

    // Registers a shop over HTTP and returns the credentials the server issued, together with the
    // given device name. On failure the members are empty, and the test goes on unless the caller
    // checks them.
    Member createShop(const std::string& device)
    {
        httplib::Client client("127.0.0.1", server->port());
        auto res = client.Post("/api/sync/create", {{"x-vp-device", device}}, R"({"name":"PC"})",
                               "application/json");
        EXPECT_TRUE(res && res->status == 200);
        if (!res || res->status != 200)
            return {};
        const auto body = json::parse(res->body);
        return Member{body["shop"], body["secret"], device, body["device_secret"]};
    }

    // The reply to a request whose head is sent whole and whose body never comes.
    std::string headOnly(const std::string& head, int timeoutMs = 3000)
    {
        RawClient client(server->port());
        EXPECT_TRUE(client.connected());
        EXPECT_TRUE(client.send(head));
        return client.reply(timeoutMs);
    }

    // Reads the server's resident memory from Linux's /proc, in kB. The number follows the six
    // characters of "VmRSS:", and stol skips the blanks before it. Returns -1 when the line is not
    // found.
    long residentKilobytes() const
    {
        std::ifstream status("/proc/" + std::to_string(server->pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

    // Declared before the server, so the process object is destroyed before the directory that
    // holds its database and log.
    ScratchDir dir;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(ConnectionLimitsTest, CredentialsAndDeclaredLengthAreCheckedBeforeTheBodyIsRead)
{
    const auto member = createShop("device-a");
    // Each of these two differs from the real member in a single value, so a refusal can be put
    // down to that value.
    const Member stranger{member.shop, "not-the-secret", member.device, member.deviceSecret};
    const Member unknownDevice{member.shop, member.secret, "device-z", member.deviceSecret};
    const std::string large = "Content-Length: 28311552\r\n"; // 27 MB
    const std::string tooLarge = "Content-Length: " + std::to_string(33 * 1024 * 1024) + "\r\n";
    struct Case {
        const char* what;
        std::string head;
        int status;
    };
    // The 27 MB requests must fail with 401 or 403, on their credentials. The 413 and 411 cases
    // carry valid ones, so there the length alone is the reason.
    const std::vector<Case> cases = {
        {"no credentials", "POST /api/sync/push HTTP/1.1\r\nHost: x\r\n" + large + "\r\n", 401},
        {"a wrong secret", "POST /api/sync/push HTTP/1.1\r\nHost: x\r\n" + stranger.headers() + large + "\r\n", 401},
        {"a device that is not a member",
         "POST /api/sync/push HTTP/1.1\r\nHost: x\r\n" + unknownDevice.headers() + large + "\r\n", 403},
        {"a member announcing more than the server takes",
         "POST /api/sync/push HTTP/1.1\r\nHost: x\r\n" + member.headers() + tooLarge + "\r\n", 413},
        {"a member sending chunks of no stated length",
         "POST /api/sync/push HTTP/1.1\r\nHost: x\r\n" + member.headers() + "Transfer-Encoding: chunked\r\n\r\n", 411},
        {"join without credentials", "POST /api/sync/join HTTP/1.1\r\nHost: x\r\nx-vp-device: d\r\n" + large + "\r\n", 401},
    };
    for (const auto& c : cases) {
        const auto started = Steady::now();
        // Waits up to 3 seconds. A server that waited for the body would leave the reply empty,
        // which fails the time bound and reads as status 0.
        const auto reply = headOnly(c.head);
        // At once: the server does not wait for the body it will not read.
        EXPECT_LT(secondsSince(started), 2.0) << c.what;
        EXPECT_EQ(statusOf(reply), c.status) << c.what << ": " << reply;
        EXPECT_TRUE(bodyOf(reply)["error"].is_string()) << c.what;
    }
}

TEST_F(ConnectionLimitsTest, UploadsWithoutCredentialsDoNotGrowTheServer)
{
    const auto before = residentKilobytes();
    ASSERT_GT(before, 0);
    const std::string body(27 * 1024 * 1024, 'x');
    for (int i = 0; i < 8; ++i) {
        httplib::Client client("127.0.0.1", server->port());
        auto res = client.Post("/api/sync/push", {{"x-vp-device", "device-a"}}, body, "application/json");
        // The client must receive the refusal itself, although it is sending 27 MB. A connection
        // broken off during the upload gives no result and stops the test.
        ASSERT_TRUE(res) << i << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 401) << i;
    }
    // The growth allowed is 20480 kB, while one body is 27648 kB and all eight are 216 MB. A
    // single body still held would break the bound.
    const auto after = residentKilobytes();
    // 8 bodies of 27 MB; none of them is kept, not even one at a time.
    EXPECT_LT(after - before, 20 * 1024) << before << " kB before, " << after << " kB after";
}

TEST_F(ConnectionLimitsTest, HeadsThatAreTooLargeOrTooSlowAreRefused)
{
    // 200 short lines come to little more than 3 kB, so this head is refused for the number of its
    // lines.
    std::string manyLines = "GET /api/sync/counts HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 200; ++i)
        manyLines += "x-filler-" + std::to_string(i) + ": 1\r\n";
    manyLines += "\r\n";
    // The opposite case: 20 filler lines of about 5 kB each, few in number but 100 kB together.
    std::string manyBytes = "GET /api/sync/counts HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 20; ++i)
        manyBytes += "x-filler-" + std::to_string(i) + ": " + std::string(5000, 'f') + "\r\n";
    manyBytes += "\r\n";
    struct Case {
        const char* what;
        std::string head;
        int status;
        int withinMs;
    };
    // The first two heads are complete and must be refused promptly. The third has no end, so the
    // server has to give up on it first, and the test waits up to 8 seconds for that.
    const std::vector<Case> cases = {
        {"200 header lines", manyLines, 431, 2000},
        {"100 kB of headers", manyBytes, 431, 2000},
        {"a head that stops half way", "GET /api/sync/counts HTTP/1.1\r\nHost: x\r\nx-vp-dev", 408, 8000},
    };
    for (const auto& c : cases) {
        const auto reply = headOnly(c.head, c.withinMs);
        EXPECT_EQ(statusOf(reply), c.status) << c.what << ": " << reply.substr(0, 200);
        EXPECT_TRUE(bodyOf(reply)["error"].is_string()) << c.what;
    }

    // A head sent a byte at a time, each in time for a per-read wait, still has to end soon.
    RawClient dripping(server->port());
    ASSERT_TRUE(dripping.connected());
    const auto started = Steady::now();
    const std::string head = "GET /api/sync/counts HTTP/1.1\r\nHost: x\r\n" + std::string(400, 'a');
    std::size_t sent = 0;
    std::string reply;
    // A byte every 100 ms or so would take about 44 seconds for these 440 bytes, so the server
    // must step in long before they run out. The 20 second limit keeps a server that never does
    // from holding up the test.
    while (sent < head.size() && secondsSince(started) < 20.0) {
        if (!dripping.send(head.substr(sent++, 1)))
            break;
        reply = dripping.reply(100);
        if (!reply.empty())
            break;
    }
    // A failed send can end the loop before the refusal has been read, so it gets a last chance to
    // arrive.
    if (reply.empty())
        reply = dripping.reply(2000);
    EXPECT_EQ(statusOf(reply), 408) << reply;
    EXPECT_LT(secondsSince(started), 10.0);
}

TEST_F(ConnectionLimitsTest, AnotherShopIsServedWhileFortySlowClientsHoldConnections)
{
    const auto busy = createShop("device-busy");
    const auto other = createShop("device-other");
    ASSERT_FALSE(busy.shop.empty());
    ASSERT_FALSE(other.shop.empty());

    // Twenty uploads of one shop that announce a body and never send it, and twenty clients
    // that never finish their request head.
    std::vector<std::unique_ptr<RawClient>> slow;
    // These use valid credentials, so the server accepts the head and goes on to wait for the
    // body. Just 9 of the 1000 announced bytes are sent.
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<RawClient>(server->port());
        ASSERT_TRUE(client->connected());
        ASSERT_TRUE(client->send("POST /api/sync/push HTTP/1.1\r\nHost: x\r\n" + busy.headers()
                                 + "Content-Length: 1000\r\n\r\n{\"rows\":["));
        slow.push_back(std::move(client));
    }
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<RawClient>(server->port());
        ASSERT_TRUE(client->connected());
        ASSERT_TRUE(client->send("GET /api/sync/counts HTTP/1.1\r\nHost: x\r\n"));
        // Keeping the clients in the vector keeps their connections open. The uploads take places
        // 0 to 19 and the unfinished heads 20 to 39, which the last loop relies on.
        slow.push_back(std::move(client));
    }
    // Gives the server time to take up the forty connections, so that the normal request really
    // competes with them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto started = Steady::now();
    RawClient normal(server->port());
    ASSERT_TRUE(normal.connected());
    ASSERT_TRUE(normal.send("GET /api/sync/counts HTTP/1.1\r\nHost: x\r\n" + other.headers() + "\r\n"));
    // Waits longer than the 3 seconds allowed below, so a slow answer is still read and reported
    // with its time, not just as missing.
    const auto reply = normal.reply(10000);
    const double waited = secondsSince(started);
    EXPECT_EQ(statusOf(reply), 200) << reply;
    // The second shop has pushed nothing, so its counts are an empty object.
    EXPECT_EQ(bodyOf(reply), json({{"counts", json::object()}}));
    // Served as if nobody else were there; the bound is generous for a loaded machine.
    EXPECT_LT(waited, 3.0);

    // The unfinished heads are dropped once their time is up.
    for (std::size_t i = 20; i < slow.size(); ++i)
        EXPECT_TRUE(slow[i]->closedWithin(8000)) << i;
}

} // namespace
} // namespace vp::syncserver::test
