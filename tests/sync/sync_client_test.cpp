/*
 * Drives SyncClient over real loopback sockets and checks both what it sends and how each outcome
 * comes back. Most tests start a StubServer with a fixed answer, make one or more calls with
 * callSyncApi, wait for the future with test::await, and then look at the reply, the error or the
 * recorded requests. A SyncError carries the HTTP status when a reply arrived and 0 when none did.
 * The tests at the end need no server: they cover which base addresses are accepted and how an
 * index becomes an order prefix.
 */
#include "sync/sync_client.h"

#include "support/temp_dir.h"
#include "sync/stub_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::StubReply;
using test::StubRequest;
using test::StubServer;

// A complete set of credentials. The header test expects its values literally, with shop and
// secret joined by a dot as "Bearer shop1.s3cret", so a change here must be made there too.
SyncCredentials credentials()
{
    SyncCredentials c;
    c.shop = "shop1";
    c.secret = "s3cret";
    c.device = "dev-a";
    c.key = std::string(32, 'k');
    c.deviceSecret = "own-device-secret";
    return c;
}

// The error a call ends with; fails the test when it succeeded or ended otherwise.
SyncError errorOf(QFuture<Json> f)
{
    try {
        test::await(f);
    } catch (const SyncError& e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail with a SyncError";
    // Reached only after a call that succeeded. ADD_FAILURE does not stop the test, so the caller
    // still needs a value; status -1 matches none of the expected ones. An exception of another
    // type is not caught here and fails the test by itself.
    return SyncError("", -1);
}

TEST(SyncClient, OddRepliesBecomeTheirErrors)
{
    // The status, body and contentType make up the stub's answer; message and errorStatus are what
    // the SyncError must then hold.
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string contentType;
        std::string message;
        int errorStatus;
    };
    // Two rules meet in this table. A body that is not a JSON object reads as an unreachable
    // server, even with status 200. A JSON object with a failing status gives its "error" text, or
    // "Sync failed" when that is absent or not a string. The byte 0xff can't occur in UTF-8, so
    // that row counts as unreadable JSON.
    const Case cases[] = {
        {"HTML with 200", 200, "<html>hello</html>", "text/html", "Sync server not reachable (HTTP 200)", 200},
        {"a JSON list with 200", 200, "[1,2]", "application/json", "Sync server not reachable (HTTP 200)", 200},
        {"HTML with 502", 502, "<html>bad gateway</html>", "text/html", "Sync server not reachable (HTTP 502)", 502},
        {"500 without error", 500, "{\"detail\":\"x\"}", "application/json", "Sync failed", 500},
        {"500 with error", 500, "{\"error\":\"Disk full\"}", "application/json", "Disk full", 500},
        {"403 with error", 403, "{\"error\":\"Device removed\"}", "application/json", "Device removed", 403},
        {"error that is not text", 400, "{\"error\":42}", "application/json", "Sync failed", 400},
        {"bad UTF-8", 200, "{\"a\":\"\xff\"}", "application/json", "Sync server not reachable (HTTP 200)", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StubServer stub([&](const StubRequest&) { return StubReply{c.status, c.body, c.contentType}; });
        const SyncClient client(stub.baseUrl());
        const SyncError e = errorOf(client.callSyncApi("GET", "counts", credentials()));
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.status(), c.errorStatus);
    }
}

TEST(SyncClient, ReturnsTheObjectOfASuccessfulReply)
{
    // A 201 on purpose: success is not tied to status 200 alone.
    StubServer stub([](const StubRequest&) { return StubReply{201, "{\"shop\":\"s\",\"index\":1}"}; });
    const Json reply = test::await(SyncClient(stub.baseUrl()).callSyncApi("POST", "create", std::nullopt,
                                                                            Json{{"name", "Windows PC"}}, "dev-a"));
    EXPECT_EQ(reply["shop"], "s");
    EXPECT_EQ(reply["index"], 1);
}

// Each call is awaited before the next one starts, so the recorded requests keep the order claim,
// create, pull, join and can be checked by position.
TEST(SyncClient, SendsTheHeadersEachOperationNeeds)
{
    StubServer stub([](const StubRequest&) { return StubReply{}; });
    const SyncClient client(stub.baseUrl());
    SyncCredentials older = credentials();
    older.deviceSecret.clear();
    test::await(client.callSyncApi("POST", "claim", std::nullopt, Json{{"lookup", "abc"}}, "dev-new"));
    test::await(client.callSyncApi("POST", "create", std::nullopt, Json{{"name", "Windows PC"}}, "dev-new"));
    // Passes a device argument along with credentials that name their own device, to show which of
    // the two is sent.
    test::await(client.callSyncApi("GET", "pull", credentials(), std::nullopt, "ignored",
                                   {{"since", "12"}, {"limit", "500"}, {"odd key", "a&b=c"}}));
    test::await(client.callSyncApi("POST", "join", older, Json{{"name", "Windows PC"}}));
    // An ASSERT, because the checks below index into the list and would read past its end if a
    // request were absent.
    ASSERT_EQ(stub.requests().size(), 4u);

    // The claim names the device that will join, and nothing more.
    const auto& claim = stub.requests()[0];
    EXPECT_EQ(claim.method, "POST");
    EXPECT_EQ(claim.path, "/api/sync/claim");
    EXPECT_FALSE(claim.headers.count("authorization"));
    EXPECT_EQ(claim.headers.at("x-vp-device"), "dev-new");
    EXPECT_FALSE(claim.headers.count("x-vp-device-secret"));
    // Compared as parsed JSON, so spacing and key order in the body do not matter.
    EXPECT_EQ(Json::parse(claim.body), Json({{"lookup", "abc"}}));
    EXPECT_EQ(claim.headers.at("content-type"), "application/json; charset=utf-8");

    const auto& create = stub.requests()[1];
    EXPECT_FALSE(create.headers.count("authorization"));
    EXPECT_EQ(create.headers.at("x-vp-device"), "dev-new");
    EXPECT_FALSE(create.headers.count("x-vp-device-secret"));

    // The device's own secret rides in its header only: not in the address, not in the body.
    const auto& pull = stub.requests()[2];
    EXPECT_EQ(pull.method, "GET");
    EXPECT_EQ(pull.path, "/api/sync/pull");
    EXPECT_EQ(pull.headers.at("authorization"), "Bearer shop1.s3cret");
    EXPECT_EQ(pull.headers.at("x-vp-device"), "dev-a") << "the credentials' device goes first";
    EXPECT_EQ(pull.headers.at("x-vp-device-secret"), "own-device-secret");
    // The parameters arrive sorted by name although "since" was given first. Inside a key or value
    // the space becomes %20, & becomes %26 and = becomes %3D, so "a&b=c" stays one value.
    EXPECT_EQ(pull.query, "limit=500&odd%20key=a%26b%3Dc&since=12");
    EXPECT_EQ(pull.body.find("own-device-secret"), std::string::npos);

    // Credentials without a device secret (a join, or a device from before) send no such header.
    const auto& join = stub.requests()[3];
    EXPECT_EQ(join.headers.at("authorization"), "Bearer shop1.s3cret");
    EXPECT_FALSE(join.headers.count("x-vp-device-secret"));
}

TEST(SyncClient, NoConnectionIsNoInternet)
{
    quint16 port = 0;
    {
        // A port that was free a moment ago and has nobody listening now.
        StubServer gone([](const StubRequest&) { return StubReply{}; });
        // Only the number outlives this block. The stub stops listening when the block ends, so
        // the connection below is refused.
        port = static_cast<quint16>(QUrl(gone.baseUrl()).port());
    }
    const SyncError refused = errorOf(
        SyncClient(QStringLiteral("http://127.0.0.1:%1").arg(port)).callSyncApi("GET", "counts", credentials()));
    EXPECT_EQ(refused.message(), kNoInternetMessage);
    EXPECT_EQ(refused.status(), 0);

    // Here the connection is made and the request is read, but the socket closes without a reply.
    // No HTTP status ever arrives, so the result must equal that of a refused connection.
    StubServer dropping([](const StubRequest&) {
        StubReply r;
        r.dropConnection = true;
        return r;
    });
    const SyncError dropped = errorOf(SyncClient(dropping.baseUrl()).callSyncApi("GET", "counts", credentials()));
    EXPECT_EQ(dropped.message(), kNoInternetMessage);
    EXPECT_EQ(dropped.status(), 0);
}

TEST(SyncClient, ASilentServerEndsInATimeOutThatIsNoSyncError)
{
    StubServer silent([](const StubRequest&) {
        StubReply r;
        r.silent = true;
        return r;
    });
    // Short limits keep the test quick. The stub does accept the connection, so it is the wait for
    // a response that runs out.
    SyncTimeouts quick;
    quick.connect = std::chrono::milliseconds(100);
    quick.response = std::chrono::milliseconds(200);
    // The client is a temporary that is gone after this statement, before the wait begins, so the
    // call must be able to finish without it.
    auto f = SyncClient(silent.baseUrl(), quick).callSyncApi("GET", "counts", credentials());
    EXPECT_THROW(test::await(f), SyncTimeoutError);
}

// A loopback port that accepts nothing: its queue of connections waiting to be accepted is full,
// so the kernel drops further handshakes and a new connection hangs, as it does to a server
// that cannot be reached.
class PortThatAcceptsNothing {
public:
    PortThatAcceptsNothing()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        // On failure port_ stays 0, which the test checks before it goes on.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0)
            return;
        // The kernel chose the port, so it is read back into address, which the fillers below then
        // connect to.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // On Linux a backlog of 0 still has room for a connection, so several are started to be
        // sure the queue is full. They are non-blocking because a connect that finds the queue
        // full would otherwise hang right here.
        for (int i = 0; i < 4; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(filler, F_SETFL, O_NONBLOCK);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    ~PortThatAcceptsNothing()
    {
        for (const int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    int port() const { return port_; }

private:
    // Nothing calls accept() on this socket; that is what keeps the queue full.
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

TEST(SyncClient, AServerThatCannotBeReachedIsNoInternetWithinTheConnectTime)
{
    PortThatAcceptsNothing away;
    ASSERT_GT(away.port(), 0);
    SyncTimeouts timeouts;
    timeouts.connect = std::chrono::milliseconds(300);
    // Set far above the connect time so that the clock can tell them apart: ending on the connect
    // limit takes about 300 ms, while waiting for the response limit would take 20 seconds and
    // break the 10-second bound below.
    timeouts.response = std::chrono::milliseconds(20000);
    QElapsedTimer clock;
    clock.start();
    const SyncError error = errorOf(SyncClient(away.baseUrl(), timeouts).callSyncApi("GET", "counts", credentials()));
    EXPECT_EQ(error.message(), kNoInternetMessage);
    EXPECT_EQ(error.status(), 0);
    // The connect time decides, not the connect and response times added up.
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(SyncClient, HttpsOnlyExceptToThisComputer)
{
    // Plain http is accepted for loopback only, whether written as an IPv4 address, an IPv6
    // address or localhost.
    for (const char* ok : {"https://sync.example.com", "http://127.0.0.1:8080", "http://localhost:9",
                           "http://[::1]:8080", "https://sync.example.com/"}) {
        SCOPED_TRACE(ok);
        EXPECT_NO_THROW(SyncClient{QString::fromLatin1(ok)});
    }
    for (const char* bad : {"http://sync.example.com", "http://10.0.0.5:8080", "ftp://127.0.0.1", "", "sync.example.com"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SyncClient{QString::fromLatin1(bad)}, std::invalid_argument);
    }
    EXPECT_TRUE(defaultSyncBaseUrl().startsWith("https://"));
    // A trailing slash is accepted but dropped from the stored address.
    EXPECT_EQ(SyncClient(QStringLiteral("https://sync.example.com/")).baseUrl(), "https://sync.example.com");
}

TEST(OrderPrefix, LetterFromIndexTwoOn)
{
    // The index is the letter's place in the alphabet, so 2 gives B and 26 gives Z. Indexes 0 and
    // 1 give no prefix, and neither does 27, which lies past the last letter.
    const std::pair<int, std::string> cases[] = {{0, ""}, {1, ""}, {2, "B"}, {3, "C"}, {26, "Z"}, {27, ""}};
    for (const auto& [index, prefix] : cases) {
        SyncCredentials c;
        c.index = index;
        EXPECT_EQ(orderPrefixForIndex(c), prefix) << index;
    }
}

} // namespace
