#pragma once

// The sync service over HTTP(S): the routes under /api/sync/, JSON error replies and one log
// line per request. Each connection has a thread that reads its request heads against a deadline
// and size limits; a complete head then waits in a queue for one of a few workers, shared
// fairly between shops, which checks the credentials before reading the body.

#include "request_queue.h"
#include "sync_service.h"
#include "tls_context.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>


namespace vp::syncserver {

class Connection;

using LogSink = std::function<void(const std::string& line)>;

// Writes whole lines to stderr, one at a time.
LogSink stderrLog();

// "op=push status=200 shop=<id> device=<id> rows=500 ms=12": never a token, secret, blob or
// record data. The shop and device are written escaped (text_checks.h), as sent ids are not
// trusted to keep to one field of one line.
std::string logLine(const std::string& operation, const ApiReply& reply, double milliseconds);

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackAddress(const std::string& host);

// What a connection may cost before it is dropped. A connection is read by its own thread; it
// takes one of the workers only once its request head is complete.
struct ConnectionLimits {
    int headerTimeoutMs = 5000; // the request line and headers, from their first byte
    int idleTimeoutMs = 5000;   // for the first byte of a request
    std::size_t maxHeaderBytes = 64 * 1024;
    std::size_t maxHeaderLines = 100; // the request line and the headers
    int ioTimeoutMs = 30000;    // each wait for body bytes or for room to write the reply
    std::size_t workers = 32;
    std::size_t workersPerClient = 8; // a shop (by its bearer), else an address
    std::size_t maxConnections = 1000;
    std::size_t maxRequestsPerConnection = 1000;
    // A refused body is read and dropped, up to this much and this long, so that the client
    // reads the refusal rather than a reset connection.
    std::uint64_t maxDiscardBytes = 64u * 1024 * 1024;
    int discardTimeoutMs = 10000;
};

struct ListenOptions {
    std::string listen = "127.0.0.1";
    int port = 0; // 0 picks a free port
    std::string certFile;
    std::string keyFile;
    ConnectionLimits connection = {};
};

// Throws std::invalid_argument for options that cannot work (a non-loopback address without
// TLS, only one of certificate and key, a port out of range, a certificate that does not load).
// Run before anything is created on disk.
void checkListenOptions(const ListenOptions& options);

// An HTTP or HTTPS server in front of a SyncService.
class HttpSyncServer {
public:
    // Throws std::invalid_argument as checkListenOptions() does.
    HttpSyncServer(SyncService& service, const ListenOptions& options, LogSink log);
    ~HttpSyncServer();

    // Binds the address; returns the port. Throws std::runtime_error when binding fails.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool serve();
    void stop();

    bool tls() const { return tls_; }
    // "https://127.0.0.1:43121"
    std::string origin() const;

private:
    class Parser; // the HTTP parser and writer, fed one request head at a time

    void serveConnection(int fd, const std::string& ip, int port);
    void refuseHead(Connection& connection, int status, const std::string& message);

    SyncService& service_;
    ListenOptions options_;
    LogSink log_;
    bool tls_ = false;
    int port_ = 0;
    TlsContext tlsContext_;
    std::unique_ptr<Parser> parser_;
    RequestQueue queue_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex connectionsMutex_;
    std::condition_variable connectionsEnded_;
    std::set<int> openConnections_;
};

} // namespace vp::syncserver
