/*
 * Works at the socket level: each connection gets its own buffer, which grows until a complete
 * request is in it, and then the handler picks the outcome. Everything runs from Qt signals, so
 * nothing is accepted, recorded or answered unless an event loop runs on the thread that made the
 * stub.
 */
#pragma once

// A loopback HTTP responder for the client's tests: it records each request and answers with
// what the test's handler returns (or drops the connection).

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vp::test {

struct StubRequest {
    std::string method;
    std::string path;  // without the query
    std::string query; // as sent, still encoded
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// Tests fill this by position, as in StubReply{201, body}, so the field order matters. When both
// flags are set, silent wins, because serve() looks at it first.
struct StubReply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    bool dropConnection = false; // close without a reply
    bool silent = false;         // never answer
};

class StubServer {
public:
    using Handler = std::function<StubReply(const StubRequest&)>;

    explicit StubServer(Handler handler) : handler_(std::move(handler))
    {
        // Port 0 lets the system pick a free port, so several stubs can run at once; baseUrl()
        // reads the number back.
        if (!server_.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the stub server could not listen");
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained until it returns null.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    const std::vector<StubRequest>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in pieces over several readyRead signals, so the bytes must outlive
        // a single call.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            StubRequest request;
            // Splitting at the line feed leaves a carriage return on each line; the trimmed()
            // calls below remove it.
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0).toStdString();
            const QByteArray target = first.value(1);
            const int mark = target.indexOf('?');
            request.path = (mark < 0 ? target : target.left(mark)).toStdString();
            request.query = mark < 0 ? std::string() : target.mid(mark + 1).toStdString();
            std::size_t length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const std::string name = lines[i].left(colon).trimmed().toLower().toStdString();
                const std::string value = lines[i].mid(colon + 1).trimmed().toStdString();
                request.headers[name] = value;
                if (name == "content-length")
                    length = std::stoul(value);
            }
            // With headEnd 100 and a content length of 20, the request is complete at 124 bytes;
            // until then the next readyRead tries again.
            if (static_cast<std::size_t>(buffer->size()) < headEnd + 4 + length)
                return;
            request.body = buffer->mid(headEnd + 4, static_cast<int>(length)).toStdString();
            buffer->clear();
            // Recorded before the handler decides, so requests that are dropped or never answered
            // show up in requests() too.
            requests_.push_back(request);
            const StubReply reply = handler_(request);
            if (reply.silent)
                return;
            if (reply.dropConnection) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
            out += "Content-Type: " + QByteArray::fromStdString(reply.contentType) + "\r\n";
            out += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(reply.body.size())) + "\r\n";
            out += "Connection: close\r\n\r\n";
            out += QByteArray::fromStdString(reply.body);
            socket->write(out);
            // Closes only after the pending bytes are written, unlike abort() above, which
            // discards them.
            socket->disconnectFromHost();
        });
    }

    Handler handler_;
    QTcpServer server_;
    std::vector<StubRequest> requests_;
};

} // namespace vp::test
