/*
 * Accepts client connections, gives each a detached thread, and turns its requests into
 * SyncService calls through httplib's parser. bind() must come before serve(), which polls the
 * listening socket and an eventfd until stop() writes to the latter. On a connection thread,
 * readHead() buffers a head, queue_ grants a place, and serveOne() runs the handlers set up in the
 * constructor: admit() first, then handle() with the body. A refusal by the early checks travels
 * back to the thread through a thread_local. openConnections_, under connectionsMutex_, ties the
 * threads to serve(), which returns once that set is empty.
 */
#include "http_server.h"

#include "connection.h"
#include "text_checks.h"
#include "tls_context.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vp::syncserver {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

std::string errorJson(const std::string& message)
{
    // dump() does the JSON quoting, so a message may hold quotes or backslashes.
    return nlohmann::json{{"error", message}}.dump();
}

// The text of a reply that httplib made itself (no route, unreadable or oversized request).
std::string messageForStatus(int status)
{
    switch (status) {
    case 400:
        return "The request could not be read.";
    case 404:
        return "There is no such sync operation.";
    case 405:
        return "This method is not allowed here.";
    case 413:
        return "The request is too large for the sync server.";
    case 408:
        return "The request did not arrive in time.";
    case 411:
        return "The request must state its length.";
    case 414:
        return "The request address is too long.";
    case 431:
        return "The request headers are too large for the sync server.";
    default:
        // A status without its own text still gets a message: 503 reads as a server failure, 403
        // as a refusal.
        return status >= 500 ? "The sync server failed. Sync will try again later."
                             : "The sync server refused the request.";
    }
}

// What the early checks decided for the request the current connection thread is serving: a
// refused request leaves its body unread, and the connection ends after the reply.
struct EarlyRefusal {
    bool refused = false;
    std::uint64_t declaredBytes = 0;
};
// The pre-routing handler runs inside serveOne() on the connection's own thread, so it can leave
// its verdict here for serveConnection() without a lock.
thread_local EarlyRefusal earlyRefusal;

// The operation of /api/sync/<operation>; empty for any other path.
std::string operationOf(const std::string& path)
{
    static const std::string prefix = "/api/sync/";
    // The bare prefix has no operation, so "/api/sync/" gives an empty name just as "/other" does.
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size())
        return {};
    const std::string name = path.substr(prefix.size());
    // The same letters as the route patterns take: "/api/sync/push" gives "push",
    // "/api/sync/push/1" gives nothing. Since no quote, space or line break gets through,
    // logLine() can write the name unescaped.
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return {};
    return name;
}

// The request as the service takes it; the body only when it was read.
ApiRequest apiRequestOf(const httplib::Request& req, bool withBody)
{
    ApiRequest request;
    request.method = req.method;
    request.operation = operationOf(req.path);
    request.authorization = req.get_header_value("authorization");
    // Set only when the header came, so a header sent empty stays distinct from one that was not
    // sent.
    if (req.has_header(kDeviceHeader))
        request.device = req.get_header_value(kDeviceHeader);
    if (req.has_header(kDeviceSecretHeader))
        request.deviceSecret = req.get_header_value(kDeviceSecretHeader);
    for (const auto& [key, value] : req.params)
        request.query.emplace(key, value);
    if (withBody)
        request.body = req.body;
    request.client = req.remote_addr;
    return request;
}

// A request's workers are shared per shop, named by its bearer; without one, per address.
// The shop is not verified here: a stranger naming a shop is refused before its body is read.
std::string queueKey(const std::string& authorization, const std::string& address)
{
    static const std::string prefix = "Bearer ";
    // "Bearer s1.abc" gives "shop s1". The id before the dot must have 1 to 64 characters; an
    // empty or longer one, or a bearer without a dot, falls back to the address. The words "shop"
    // and "address" in front keep the two kinds of key from colliding.
    if (authorization.compare(0, prefix.size(), prefix) == 0) {
        const auto dot = authorization.find('.', prefix.size());
        if (dot != std::string::npos && dot > prefix.size() && dot - prefix.size() <= 64)
            return "shop " + authorization.substr(prefix.size(), dot - prefix.size());
    }
    return "address " + address;
}

// Shop, device and rows keep their defaults.
ApiReply errorReply(int status)
{
    ApiReply reply;
    reply.status = status;
    reply.body = errorJson(messageForStatus(status));
    return reply;
}

// For replies sent before httplib has parsed anything, so the status line and headers are built by
// hand. Content-Length counts the bytes of the finished body, which is why the body is made first.
std::string rawReply(int status, const char* reason, const std::string& message)
{
    const std::string body = errorJson(message);
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n"
         + "Content-Type: " + kJsonType + "\r\n"
         + "Content-Length: " + std::to_string(body.size()) + "\r\n"
         + "Connection: close\r\n\r\n" + body;
}

} // namespace

// httplib's request parser and reply writer, driven one request at a time over a Connection.
class HttpSyncServer::Parser : public httplib::Server {
public:
    // Reads one request from the stream, routes it and writes the reply. False when the
    // connection failed; `closed` when the client asked to close it.
    bool serveOne(httplib::Stream& stream, bool lastOnConnection, bool& closed)
    {
        return process_request(stream, lastOnConnection, closed, [](httplib::Request&) {});
    }
};

LogSink stderrLog()
{
    // Shared ownership because std::function needs a copyable target: each copy of the sink then
    // locks the same mutex, and lines from different connection threads do not mix. A second call
    // to stderrLog() makes a separate mutex.
    auto mutex = std::make_shared<std::mutex>();
    return [mutex](const std::string& line) {
        std::lock_guard lock(*mutex);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

std::string logLine(const std::string& operation, const ApiReply& reply, double milliseconds)
{
    std::ostringstream out;
    out << "op=" << (operation.empty() ? "-" : operation) << " status=" << reply.status
        << " shop=" << (reply.shop.empty() ? "-" : escapeForLog(reply.shop))
        << " device=" << (reply.device.empty() ? "-" : escapeForLog(reply.device))
        << " rows=" << reply.rows;
    // Fixed with one decimal, so 12.34 is written as 12.3 and a large time never turns into
    // exponent form. The integers before it are unaffected.
    out.setf(std::ios::fixed);
    out.precision(1);
    out << " ms=" << milliseconds;
    if (!reply.note.empty())
        out << " note=\"" << reply.note << '"';
    return out.str();
}

// Judges the text alone and resolves no names: a host name other than "localhost" counts as not
// loopback, even if it would resolve to 127.0.0.1.
bool isLoopbackAddress(const std::string& host)
{
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

void checkListenOptions(const ListenOptions& options)
{
    if (options.certFile.empty() != options.keyFile.empty())
        throw std::invalid_argument("--cert and --key go together");
    const bool tls = !options.certFile.empty();
    if (!tls && !isLoopbackAddress(options.listen))
        throw std::invalid_argument("without --cert and --key the server listens only on a "
                                    "loopback address (127.0.0.1, ::1 or localhost)");
    if (options.port < 0 || options.port > 65535)
        throw std::invalid_argument("--port takes 0 to 65535");
    // Loaded just to see that it loads; the result is dropped, and the constructor loads the pair
    // again for use.
    if (tls)
        loadTlsContext(options.certFile, options.keyFile);
}

HttpSyncServer::HttpSyncServer(SyncService& service, const ListenOptions& options, LogSink log)
    : service_(service),
      options_(options),
      log_(std::move(log)),
      queue_(options.connection.workers, options.connection.workersPerClient)
{
    // Checked here too, so a caller that skipped checkListenOptions() still cannot serve plain
    // HTTP on a non-loopback address.
    checkListenOptions(options);
    tls_ = !options.certFile.empty();
    if (tls_)
        tlsContext_ = loadTlsContext(options.certFile, options.keyFile);
    // Non-blocking, so that the write in stop() can never hang its caller.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throw std::runtime_error("cannot set up the server's stop signal");

    parser_ = std::make_unique<Parser>();
    auto& server = *parser_;
    server.set_payload_max_length(service_.limits().maxBodyBytes);
    // httplib takes whole seconds: 5000 ms gives 5, while 500 ms would divide to 0 and is raised
    // to 1.
    server.set_keep_alive_timeout(std::max(1, options.connection.idleTimeoutMs / 1000));
    server.set_keep_alive_max_count(options.connection.maxRequestsPerConnection);

    // Runs once the headers are in and before the body is read: a stranger, a removed device
    // or a body larger than the server takes is refused without reading it.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        earlyRefusal = {};
        const auto started = std::chrono::steady_clock::now();
        const ApiRequest request = apiRequestOf(req, false);
        std::uint64_t declared = 0;
        bool declaredValid = true;
        if (req.has_header("content-length")) {
            const std::string text = req.get_header_value("content-length");
            // An unsigned from_chars takes no sign or space and reports overflow, and the end test
            // refuses trailing text. "12a" stops at the "a" with 12 already stored, so a failed
            // parse puts the length back to 0 and nothing is discarded on the strength of it.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), declared);
            declaredValid = ec == std::errc() && end == text.data() + text.size();
            if (!declaredValid)
                declared = 0;
        }
        // Credentials come first, so a stranger gets that refusal whatever its body headers say.
        // The length checks below run only for a request that was admitted.
        std::optional<ApiReply> refused = service_.admit(request);
        // A chunked body states no length up front, so the size check below would have nothing to
        // judge; 411 asks for a Content-Length instead.
        if (!refused && req.has_header("transfer-encoding"))
            refused = errorReply(411);
        if (!refused && !declaredValid)
            refused = errorReply(400);
        if (!refused && declared > service_.limits().maxBodyBytes)
            refused = errorReply(413);
        if (!refused)
            return httplib::Server::HandlerResponse::Unhandled;
        // serveConnection() reads these after serveOne() returns, to drop the unread body and end
        // the connection. The next request could not be parsed from this stream while body bytes
        // are still in it.
        earlyRefusal.refused = true;
        earlyRefusal.declaredBytes = declared;
        res.status = refused->status;
        res.set_content(refused->body, kJsonType);
        res.set_header("Connection", "close");
        if (log_)
            log_(logLine(request.operation, *refused,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                             .count()));
        // Handled makes httplib send this reply without reading the body or looking for a route.
        return httplib::Server::HandlerResponse::Handled;
    });

    // Reached after the pre-routing handler let the request pass and httplib read the body. The
    // request is built afresh because the early one had no body.
    const auto route = [this](const httplib::Request& req, httplib::Response& res) {
        const auto started = std::chrono::steady_clock::now();
        const ApiRequest request = apiRequestOf(req, true);
        const ApiReply reply = service_.handle(request);
        res.status = reply.status;
        res.set_content(reply.body, kJsonType);
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - started)
                              .count();
        if (log_)
            log_(logLine(request.operation, reply, ms));
    };
    server.Get(R"(/api/sync/([A-Za-z]+))", route);
    server.Post(R"(/api/sync/([A-Za-z]+))", route);

    // Replies made by httplib itself become JSON too; the routes' own replies already are.
    server.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        // httplib calls this for error statuses set by the handlers too. A reply with a body was
        // written and logged where it was made, so leaving here keeps its text and avoids a second
        // log line.
        if (!res.body.empty())
            return;
        res.set_content(errorJson(messageForStatus(res.status)), kJsonType);
        if (log_) {
            ApiReply reply;
            reply.status = res.status;
            log_(logLine(operationOf(req.path), reply, 0.0));
        }
    });
    server.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            // Turns an exception from a handler into a plain 500. The client and the log get fixed
            // texts, not the exception's own message.
            res.status = 500;
            res.set_content(errorJson(messageForStatus(500)), kJsonType);
            if (log_) {
                ApiReply reply;
                reply.status = 500;
                reply.note = "unexpected exception";
                log_(logLine("", reply, 0.0));
            }
        });
}

// serve() must have returned by now, since it polls both descriptors closed here. stop() comes
// first because it still writes to wakeFd_.
HttpSyncServer::~HttpSyncServer()
{
    stop();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

int HttpSyncServer::bind()
{
    addrinfo hints{};
    // A name may resolve to IPv6 and IPv4 addresses, as "localhost" often does. The loop below
    // takes them in order and keeps the first that binds and listens, so the server ends up on one
    // address.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options_.port);
    const auto cannot = std::runtime_error("cannot listen on " + options_.listen + " port "
                                           + std::to_string(options_.port));
    if (getaddrinfo(options_.listen.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        throw cannot;
    int fd = -1;
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0)
            continue;
        const int yes = 1;
        // Lets a restarted server bind again while connections of the previous run are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    // Freed before the throw, so both outcomes release the list.
    freeaddrinfo(found);
    if (fd < 0)
        throw cannot;
    // With port 0 the system picks the port, and only the bound socket knows which. origin() needs
    // this number.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = address.ss_family == AF_INET6
        ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
        : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    listenFd_ = fd;
    return port_;
}

bool HttpSyncServer::serve()
{
    if (listenFd_ < 0)
        return false;
    bool failed = false;
    while (!stopping_) {
        // No time-out is needed: stop() makes wakeFd_ readable, which ends the wait. Nothing reads
        // the eventfd back, so a stop that came before this poll is still seen.
        pollfd watched[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int rc = ::poll(watched, 2, -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (watched[1].revents != 0)
            break;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        // The pending connection keeps the listening socket readable, so without the pause this
        // loop would spin. Other accept errors, such as a client that has already gone, just go on
        // to the next wait.
        if (fd < 0) {
            // Out of descriptors: give the open connections a moment to end.
            if (errno == EMFILE || errno == ENFILE)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        int port = 0;
        if (address.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        } else {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        }
        {
            // Count and insert under one lock. Over the limit the socket closes without a reply,
            // as writing one could hold up the accept loop. The descriptor goes in before its
            // thread starts, so the thread's erase cannot come before the insert.
            std::lock_guard lock(connectionsMutex_);
            if (openConnections_.size() >= options_.connection.maxConnections) {
                ::close(fd);
                continue;
            }
            openConnections_.insert(fd);
        }
        // The address text is copied into the thread, as the buffer lives for this round only.
        // Until serveConnection() has the descriptor, this function owns it, hence the close on
        // failure.
        try {
            std::thread([this, fd, ip = std::string(text), port] { serveConnection(fd, ip, port); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: this connection is dropped, the server goes on.
            std::lock_guard lock(connectionsMutex_);
            openConnections_.erase(fd);
            ::close(fd);
        }
    }

    // Stopping: no new connections; the open ones end at their next wait.
    queue_.close();
    // shutdown() wakes threads blocked on their sockets but leaves the descriptors open, because
    // each Connection closes its own. The threads are detached and use this object, so returning
    // before the set is empty would let it be destroyed under them.
    std::unique_lock lock(connectionsMutex_);
    for (const int fd : openConnections_)
        ::shutdown(fd, SHUT_RDWR);
    connectionsEnded_.wait(lock, [this] { return openConnections_.empty(); });
    return !failed;
}

// May be called from another thread and more than once. It only signals; the waiting is done in
// serve(). The flag is set before the write, so connection threads also stop taking further
// requests.
void HttpSyncServer::stop()
{
    stopping_ = true;
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

void HttpSyncServer::refuseHead(Connection& connection, int status, const std::string& message)
{
    // Callers pass 408 or 431; anything but 408 would get the 431 reason.
    const char* reason = status == 408 ? "Request Timeout" : "Request Header Fields Too Large";
    connection.writeRaw(rawReply(status, reason, message));
    if (log_) {
        ApiReply reply;
        reply.status = status;
        log_(logLine("", reply, 0.0));
    }
}

void HttpSyncServer::serveConnection(int fd, const std::string& ip, int port)
{
    const auto& limits = options_.connection;
    const int yes = 1;
    // Sends small replies at once instead of holding them back to be joined with later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // From here the Connection owns the descriptor. A null TLS context means plain HTTP.
    auto connection = std::make_unique<Connection>(fd, tlsContext_.get(), ip, port, limits.ioTimeoutMs);
    const HeadLimits headLimits{limits.idleTimeoutMs, limits.headerTimeoutMs, limits.maxHeaderBytes,
                                limits.maxHeaderLines};
    if (connection->handshake(limits.headerTimeoutMs)) {
        // One round per request. With a limit of 1000, the round with served == 999 passes last =
        // true to httplib, which then closes the connection instead of keeping it alive.
        for (std::size_t served = 0; served < limits.maxRequestsPerConnection && !stopping_; ++served) {
            RequestHead head;
            const auto result = connection->readHead(headLimits, head);
            if (result == Connection::HeadResult::timedOut) {
                refuseHead(*connection, 408, messageForStatus(408));
                break;
            }
            if (result == Connection::HeadResult::tooLarge) {
                refuseHead(*connection, 431, messageForStatus(431));
                break;
            }
            // The client closed or stayed idle, so there is no request to answer or log.
            if (result != Connection::HeadResult::complete)
                break;
            // The place in the queue is asked for after the head is complete, so a slow sender
            // holds its own thread but no worker place. Each successful enter() is paired with the
            // leave() below, under the same key.
            const std::string key = queueKey(head.authorization, ip);
            if (!queue_.enter(key))
                break;
            earlyRefusal = {};
            bool closed = false;
            const bool last = served + 1 == limits.maxRequestsPerConnection;
            const bool ok = parser_->serveOne(*connection, last, closed);
            queue_.leave(key);
            // A declared body above maxDiscardBytes is not drained: with the default of 64 MiB, 40
            // MiB is read and dropped for up to 10 seconds, while 80 MiB ends the connection at
            // once.
            if (earlyRefusal.refused) {
                // Outside the workers: dropping the refused body costs no one a wait.
                if (earlyRefusal.declaredBytes <= limits.maxDiscardBytes)
                    connection->discard(earlyRefusal.declaredBytes, limits.discardTimeoutMs);
                break;
            }
            if (!ok || closed)
                break;
        }
    }
    // The socket closes under the lock, so a stop never shuts down a descriptor number that
    // was given to a newer connection.
    std::lock_guard lock(connectionsMutex_);
    // Reset by hand, because at the end of the scope the lock would be released before the
    // connection is destroyed. Notifying under the lock matters as well: serve() cannot return,
    // and the server cannot be destroyed, while this thread is still using the condition variable.
    connection.reset();
    openConnections_.erase(fd);
    connectionsEnded_.notify_all();
}

std::string HttpSyncServer::origin() const
{
    const bool v6 = options_.listen.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + options_.listen + "]" : options_.listen;
    return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
}

} // namespace vp::syncserver
