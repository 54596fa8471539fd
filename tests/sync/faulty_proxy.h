#pragma once

// A loopback proxy in front of the real sync server that misbehaves as networks do: it fails
// requests before the server sees them, drops replies after the server acted, and sends
// requests twice. Forwarding blocks the test's thread; the server is another process.

#include "sync/stub_server.h"

#include <QTcpSocket>

#include <random>
#include <string>

namespace vp::test {

struct ForwardedReply {
    int status = 0;
    std::string body;
};

// One request sent to the server over a fresh connection, the whole reply read back.
inline ForwardedReply forwardRequest(quint16 port, const StubRequest& r)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    std::string head = r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + " HTTP/1.1\r\n";
    head += "Host: 127.0.0.1\r\nConnection: close\r\n";
    for (const char* name : {"authorization", "x-vp-device", "x-vp-device-secret", "content-type"}) {
        const auto it = r.headers.find(name);
        if (it != r.headers.end())
            head += std::string(name) + ": " + it->second + "\r\n";
    }
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n";
    socket.write(QByteArray::fromStdString(head + r.body));
    QByteArray raw;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
            break;
        raw += socket.readAll();
        const int headEnd = raw.indexOf("\r\n\r\n");
        if (headEnd < 0)
            continue;
        const int lengthAt = raw.toLower().indexOf("content-length:");
        if (lengthAt >= 0 && lengthAt < headEnd) {
            const int lineEnd = raw.indexOf("\r\n", lengthAt);
            const int length = raw.mid(lengthAt + 15, lineEnd - lengthAt - 15).trimmed().toInt();
            if (raw.size() >= headEnd + 4 + length) {
                raw = raw.left(headEnd + 4 + length);
                break;
            }
        }
    }
    const int headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return {};
    ForwardedReply out;
    out.status = raw.mid(9, 3).toInt();
    out.body = raw.mid(headEnd + 4).toStdString();
    return out;
}

class FaultyProxy {
public:
    FaultyProxy(quint16 serverPort, unsigned seed)
        : rng_(seed), stub_([this, serverPort](const StubRequest& r) { return handle(serverPort, r); })
    {
    }

    QString baseUrl() const { return stub_.baseUrl(); }
    void setFaulty(bool on) { faulty_ = on; }
    int faults() const { return faults_; }

private:
    StubReply handle(quint16 port, const StubRequest& r)
    {
        const int roll = faulty_ ? std::uniform_int_distribution<int>(0, 99)(rng_) : 99;
        StubReply reply;
        if (roll < 8) { // fails before the server sees it
            ++faults_;
            return StubReply{502, "<html><body>Bad gateway</body></html>", "text/html"};
        }
        ForwardedReply forwarded = forwardRequest(port, r);
        if (roll < 18) { // sent twice
            ++faults_;
            forwarded = forwardRequest(port, r);
        }
        if (roll < 30 && roll >= 18) { // the server acted, the reply is lost
            ++faults_;
            reply.dropConnection = true;
            return reply;
        }
        if (forwarded.status == 0) {
            reply.dropConnection = true;
            return reply;
        }
        reply.status = forwarded.status;
        reply.body = forwarded.body;
        return reply;
    }

    std::mt19937 rng_;
    bool faulty_ = true;
    int faults_ = 0;
    StubServer stub_;
};

} // namespace vp::test
