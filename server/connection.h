#pragma once

// One accepted client connection, plain or TLS, as the stream the HTTP parser reads and writes.
// The request head (request line and headers) is read here first, against a deadline and size
// limits, so a client that sends it slowly or without end never holds a worker; the parser then
// reads the buffered head, and the body from the socket.

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct ssl_st;
struct ssl_ctx_st;

namespace vp::syncserver {

struct HeadLimits {
    int idleMs = 5000;      // for the first byte of a request after the previous one
    int headMs = 5000;      // for the whole head once its first byte came
    std::size_t maxBytes = 64 * 1024;
    std::size_t maxLines = 100; // the request line and the header lines
};

// What the head told before any parsing: what the request queue and the early checks need.
struct RequestHead {
    std::string authorization;
};

class Connection final : public httplib::Stream {
public:
    // Takes the socket; closes it when destroyed. `tls` null for plain HTTP.
    Connection(int fd, ssl_ctx_st* tls, std::string remoteIp, int remotePort, int ioTimeoutMs);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The TLS handshake within `timeoutMs`; true at once for plain HTTP.
    bool handshake(int timeoutMs);

    enum class HeadResult {
        complete,
        closed,   // the client closed or sent nothing before the idle time ended
        timedOut, // the head began but did not end in time
        tooLarge, // more header bytes or lines than the limits
    };
    HeadResult readHead(const HeadLimits& limits, RequestHead& head);

    // Reads and drops up to `bytes` that the client still sends (a refused body), for at most
    // `timeoutMs`, so that it reads the reply instead of a reset connection.
    void discard(std::uint64_t bytes, int timeoutMs);

    // Writes a whole reply made outside the HTTP parser (a refused head).
    void writeRaw(const std::string& bytes);

    const std::string& remoteIp() const { return remoteIp_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    // Waits up to `timeoutMs` for bytes and reads some; 0 when the peer closed, -1 on error or
    // time-out.
    ssize_t receive(char* ptr, size_t size, int timeoutMs);
    bool waitFor(short events, int timeoutMs) const;
    void setSocketTimeouts(int timeoutMs);

    int fd_;
    ssl_st* ssl_ = nullptr;
    std::string remoteIp_;
    int remotePort_;
    int ioTimeoutMs_;
    std::string buffer_;      // bytes received but not yet read by the parser
    std::size_t consumed_ = 0;
};

} // namespace vp::syncserver
