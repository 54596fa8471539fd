/*
 * Carries one client socket, plain or TLS, as a byte stream that waits with poll before it reads
 * or writes. A TLS connection needs handshake first; readHead then reads ahead into buffer_ until
 * the request's head is complete. It leaves those bytes there with consumed_ at 0, so read hands
 * out the same head, and whatever followed it, before going back to the socket. The next readHead
 * drops what read consumed and keeps the rest. A null ssl_ selects the plain socket calls.
 */
#include "connection.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vp::syncserver {

namespace {

using Steady = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as a wait without end. A deadline 40 ms in
// the past gives 0, and poll then only looks and returns.
int msUntil(Steady::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

std::string lowerCase(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

Connection::Connection(int fd, ssl_ctx_st* tls, std::string remoteIp, int remotePort, int ioTimeoutMs)
    : fd_(fd), remoteIp_(std::move(remoteIp)), remotePort_(remotePort), ioTimeoutMs_(ioTimeoutMs)
{
    if (tls) {
        ssl_ = SSL_new(tls);
        if (ssl_)
            SSL_set_fd(ssl_, fd_);
    }
}

Connection::~Connection()
{
    // ssl_ is null for a plain connection and after a handshake that failed with a TLS error, so
    // no closing message is sent then. SSL_free leaves a descriptor given by SSL_set_fd open,
    // hence the separate close.
    if (ssl_) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    ::close(fd_);
}

void Connection::setSocketTimeouts(int timeoutMs)
{
    // A bound for TLS reads and writes that wait inside OpenSSL for the rest of a record.
    timeval tv{};
    // 2500 ms becomes 2 s and 500000 microseconds.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool Connection::handshake(int timeoutMs)
{
    if (!ssl_)
        return true;
    // At least 1 ms, since a zero timeval would switch the socket timeout off.
    setSocketTimeouts(std::max(1, timeoutMs));
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const int rc = SSL_accept(ssl_);
        if (rc == 1)
            return true;
        const int error = SSL_get_error(ssl_, rc);
        if (error == SSL_ERROR_WANT_READ) {
            if (!waitFor(POLLIN, msUntil(deadline)))
                return false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!waitFor(POLLOUT, msUntil(deadline)))
                return false;
        } else {
            // The peer is gone or spoke no TLS: nothing more is sent on this connection.
            SSL_free(ssl_);
            // Keeps the destructor from using the freed session. Later calls would take the plain
            // path, where the socket, shut down both ways, carries nothing more.
            ssl_ = nullptr;
            ::shutdown(fd_, SHUT_RDWR);
            return false;
        }
    }
}

bool Connection::waitFor(short events, int timeoutMs) const
{
    // Bytes OpenSSL has already decrypted are invisible to poll. Without this check the wait could
    // run to its timeout although data is ready to read.
    if (events == POLLIN && ssl_ && SSL_pending(ssl_) > 0)
        return true;
    pollfd p{fd_, events, 0};
    while (true) {
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        // A timeout and a poll error both give false. A hang-up counts as ready, so the read or
        // write that follows reports it.
        return rc > 0;
    }
}

// Gives the number of bytes read, 0 when the peer closed in an orderly way, and -1 for a timeout
// or a failure alike.
ssize_t Connection::receive(char* ptr, size_t size, int timeoutMs)
{
    if (!waitFor(POLLIN, timeoutMs))
        return -1;
    if (ssl_) {
        const int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n > 0)
            return n;
        // Only the peer's TLS closing message counts as an orderly end; a connection cut without
        // it gives -1.
        return SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    while (true) {
        const ssize_t n = ::recv(fd_, ptr, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

Connection::HeadResult Connection::readHead(const HeadLimits& limits, RequestHead& head)
{
    // Bytes of the previous request that the parser left belong to this one.
    buffer_.erase(0, consumed_);
    consumed_ = 0;
    head = RequestHead{};
    setSocketTimeouts(std::max(1, std::max(limits.idleMs, limits.headMs)));

    // idleMs runs from here to the first bytes received, headMs from those bytes to the end of the
    // head. Later bytes do not extend headMs, so a slow sender cannot stretch it.
    const auto idleDeadline = Steady::now() + std::chrono::milliseconds(limits.idleMs);
    Steady::time_point headDeadline{};
    bool started = false;
    std::size_t scanned = 0; // bytes of the buffer already split into lines
    std::size_t lines = 0;
    char chunk[16 * 1024];
    while (true) {
        // Split what arrived into lines: the head ends at the first empty one.
        while (true) {
            const auto end = buffer_.find('\n', scanned);
            if (end == std::string::npos)
                break;
            std::string line = buffer_.substr(scanned, end - scanned);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // An unfinished line stays beyond scanned and is searched again when more arrives:
            // with "GET / HTTP/1.1\r\nHo" buffered, scanned becomes 16 and "Ho" waits for its line
            // end.
            scanned = end + 1;
            if (line.empty()) {
                if (lines == 0)
                    continue; // stray line ends before a request line
                setSocketTimeouts(ioTimeoutMs_);
                return HeadResult::complete;
            }
            if (++lines > limits.maxLines)
                return HeadResult::tooLarge;
            // The first line is the request line, whose target may hold a colon, so it is never
            // taken for a header.
            const auto colon = line.find(':');
            if (lines > 1 && colon != std::string::npos
                && lowerCase(line.substr(0, colon)) == "authorization")
                head.authorization = trimmed(line.substr(colon + 1));
        }
        if (buffer_.size() > limits.maxBytes)
            return HeadResult::tooLarge;

        const int wait = started ? msUntil(headDeadline) : msUntil(idleDeadline);
        // One byte beyond the limit may be read, so that an oversized head shows itself in the
        // check above. With maxBytes 8192 and 8192 bytes buffered, room is 1; a room of 0 would
        // make recv return 0, which looks like a closed connection.
        const std::size_t room = std::min(sizeof chunk, limits.maxBytes + 1 - buffer_.size());
        const ssize_t n = receive(chunk, room, wait);
        if (n == 0)
            return started ? HeadResult::timedOut : HeadResult::closed;
        if (n < 0) {
            if (!started)
                return HeadResult::closed;
            // receive gives -1 for a timeout and for a failure, so the deadline decides which of
            // them it was.
            return msUntil(headDeadline) == 0 ? HeadResult::timedOut : HeadResult::closed;
        }
        if (!started) {
            started = true;
            headDeadline = Steady::now() + std::chrono::milliseconds(limits.headMs);
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

void Connection::discard(std::uint64_t bytes, int timeoutMs)
{
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint64_t buffered = buffer_.size() - consumed_;
    // Buffered bytes count first: 5000 to discard with 3000 buffered leaves 2000 to receive. The
    // min keeps the unsigned subtraction from wrapping when more is buffered than asked for; the
    // whole buffer is dropped even then.
    bytes -= std::min(bytes, buffered);
    buffer_.clear();
    consumed_ = 0;
    char chunk[64 * 1024];
    while (bytes > 0) {
        const int wait = msUntil(deadline);
        if (wait == 0)
            return;
        // Asks for no more than is left to discard, so bytes after that stay in the socket.
        const ssize_t n = receive(chunk, static_cast<size_t>(std::min<std::uint64_t>(sizeof chunk, bytes)), wait);
        if (n <= 0)
            return;
        bytes -= static_cast<std::uint64_t>(n);
    }
}

// Loops because write may take only part of the bytes. It stops silently at the first failure, so
// the caller cannot tell whether everything went out.
void Connection::writeRaw(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(bytes.data() + sent, bytes.size() - sent);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

bool Connection::is_readable() const
{
    // Bytes left in the buffer are readable at once; polling the socket for them could time out.
    return consumed_ < buffer_.size() || waitFor(POLLIN, ioTimeoutMs_);
}

bool Connection::is_writable() const
{
    return waitFor(POLLOUT, ioTimeoutMs_);
}

ssize_t Connection::read(char* ptr, size_t size)
{
    // Buffered bytes are returned alone, even when fewer than size, so a call never waits for the
    // socket while it has something to give.
    if (consumed_ < buffer_.size()) {
        const std::size_t n = std::min(size, buffer_.size() - consumed_);
        std::memcpy(ptr, buffer_.data() + consumed_, n);
        consumed_ += n;
        return static_cast<ssize_t>(n);
    }
    return receive(ptr, size, ioTimeoutMs_);
}

ssize_t Connection::write(const char* ptr, size_t size)
{
    if (!waitFor(POLLOUT, ioTimeoutMs_))
        return -1;
    if (ssl_) {
        const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        return n > 0 ? n : -1;
    }
    while (true) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    ip = remoteIp_;
    port = remotePort_;
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // These values stand when getsockname fails; for a family other than IPv4 or IPv6 the zeroed
    // text below gives the same empty address and port 0.
    ip.clear();
    port = 0;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

} // namespace vp::syncserver
