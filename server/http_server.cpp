#include "http_server.h"

#include "text_checks.h"
#include "tls_context.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace vp::syncserver {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

std::string errorJson(const std::string& message)
{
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
    case 414:
        return "The request address is too long.";
    default:
        return status >= 500 ? "The sync server failed. Sync will try again later."
                             : "The sync server refused the request.";
    }
}

} // namespace

LogSink stderrLog()
{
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
    out.setf(std::ios::fixed);
    out.precision(1);
    out << " ms=" << milliseconds;
    if (!reply.note.empty())
        out << " note=\"" << reply.note << '"';
    return out.str();
}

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
    if (tls)
        loadTlsContext(options.certFile, options.keyFile);
}

HttpSyncServer::HttpSyncServer(SyncService& service, const ListenOptions& options, LogSink log)
    : service_(service), options_(options), log_(std::move(log))
{
    checkListenOptions(options);
    tls_ = !options.certFile.empty();
    if (tls_) {
        auto ssl = std::make_unique<httplib::SSLServer>(options.certFile.c_str(),
                                                        options.keyFile.c_str());
        if (!ssl->is_valid())
            throw std::invalid_argument("the certificate or key could not be loaded");
        server_ = std::move(ssl);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }

    auto& server = *server_;
    // Keep-alive connections hold a worker each; ten busy devices must not wait for one.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_payload_max_length(service_.limits().maxBodyBytes);
    server.set_read_timeout(std::chrono::seconds(60));
    server.set_write_timeout(std::chrono::seconds(60));
    server.set_keep_alive_max_count(1000);

    const auto route = [this](const httplib::Request& req, httplib::Response& res) {
        const auto started = std::chrono::steady_clock::now();
        ApiRequest request;
        request.method = req.method;
        request.operation = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
        request.authorization = req.get_header_value("authorization");
        if (req.has_header(kDeviceHeader))
            request.device = req.get_header_value(kDeviceHeader);
        if (req.has_header(kDeviceSecretHeader))
            request.deviceSecret = req.get_header_value(kDeviceSecretHeader);
        for (const auto& [key, value] : req.params)
            request.query.emplace(key, value);
        request.body = req.body;
        request.client = req.remote_addr;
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
        if (!res.body.empty())
            return;
        res.set_content(errorJson(messageForStatus(res.status)), kJsonType);
        if (log_) {
            ApiReply reply;
            reply.status = res.status;
            log_(logLine(req.matches.size() > 1 ? std::string(req.matches[1]) : std::string(),
                         reply, 0.0));
        }
    });
    server.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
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

HttpSyncServer::~HttpSyncServer() = default;

int HttpSyncServer::bind()
{
    if (options_.port == 0)
        port_ = server_->bind_to_any_port(options_.listen);
    else
        port_ = server_->bind_to_port(options_.listen, options_.port) ? options_.port : -1;
    if (port_ <= 0)
        throw std::runtime_error("cannot listen on " + options_.listen + " port "
                                 + std::to_string(options_.port));
    return port_;
}

bool HttpSyncServer::serve()
{
    return server_->listen_after_bind();
}

void HttpSyncServer::stop()
{
    server_->stop();
}

std::string HttpSyncServer::origin() const
{
    const bool v6 = options_.listen.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + options_.listen + "]" : options_.listen;
    return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
}

} // namespace vp::syncserver
