#pragma once

// The sync service over HTTP(S): the routes under /api/sync/, JSON error replies and one log
// line per request.

#include "sync_service.h"

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace vp::syncserver {

using LogSink = std::function<void(const std::string& line)>;

// Writes whole lines to stderr, one at a time.
LogSink stderrLog();

// "op=push status=200 shop=<id> device=<id> rows=500 ms=12": never a token, secret, blob or
// record data. The shop and device are written escaped (text_checks.h), as sent ids are not
// trusted to keep to one field of one line.
std::string logLine(const std::string& operation, const ApiReply& reply, double milliseconds);

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackAddress(const std::string& host);

struct ListenOptions {
    std::string listen = "127.0.0.1";
    int port = 0; // 0 picks a free port
    std::string certFile;
    std::string keyFile;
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
    SyncService& service_;
    ListenOptions options_;
    LogSink log_;
    bool tls_ = false;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
};

} // namespace vp::syncserver
