/*
 * Answers https requests on the loopback address from a table of prepared responses and counts the
 * requests for each path. The certificate made at construction goes into the listener's TLS
 * settings, and network() gives the same certificate to the client as an extra authority. A test
 * sets a path with answer(), runs the client and then reads requests(). Connections are handled by
 * Qt signals on the test's own thread, so nothing is answered unless the event loop runs.
 */
#pragma once

// A local https server for the update tests. Its certificate is made fresh for each server and
// is trusted by nobody but the test's client (UpdateNetwork::extraAuthorities), so the tests
// go through the same certificate checks as the program does against the maker's site.

#include "backoffice/update_site.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vp::test {

// A self-signed certificate for 127.0.0.1 and localhost, with its key, as PEM.
struct TestCertificate {
    QByteArray certificatePem;
    QByteArray keyPem;

    // Builds the certificate field by field and signs it last, because the signature covers
    // everything set before it. Failure to make the key, an extension, the signature or the PEM
    // text throws.
    static TestCertificate make()
    {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
        if (!key)
            throw std::runtime_error("no test key");
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
        // The stored number counts from zero, so 2 means X.509 version 3, which extensions
        // require.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        // Valid from an hour ago until a day from now; the early start tolerates small clock
        // differences.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        // This pointer belongs to the certificate and must not be freed. Setting the same name as
        // issuer below makes the certificate self-signed.
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert.get(), name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
        // The client connects to a bare IP address, which is matched against an IP entry in the
        // alternative names. CA:TRUE lets the certificate act as its own authority.
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            if (!ext)
                throw std::runtime_error("no test certificate extension");
            X509_add_ext(cert.get(), ext, -1);
            // X509_add_ext stores a copy, so this one still has to be freed here.
            X509_EXTENSION_free(ext);
        }
        if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
            throw std::runtime_error("the test certificate could not be signed");
        TestCertificate out;
        out.certificatePem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
        out.keyPem = pem([&](BIO* bio) {
            // No cipher and no passphrase: the key is written unencrypted so that QSslKey can load
            // it directly.
            return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        return out;
    }

private:
    template <class F>
    static QByteArray pem(F write)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        if (write(bio.get()) != 1)
            throw std::runtime_error("PEM writing failed");
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &data);
        // The data pointer refers to memory owned by the BIO, so the bytes are copied before the
        // BIO is freed on return.
        return QByteArray(data, static_cast<int>(n));
    }
};

// What the server answers for a path.
struct TestResponse {
    int status = 200;
    QByteArray body;
    // The Content-Length sent; none sends no length and ends the body by closing.
    std::optional<qint64> announcedLength;
    // When false, no Content-Length is sent, even if announcedLength is set.
    bool announceLength = true;
    // Send the headers and this many bytes of the body, then nothing more while the
    // connection stays open.
    std::optional<qint64> stallAfter;
    // Sent whenever it is not empty; the redirect status has to be set separately.
    std::string location; // a Location header (redirects)
};

class TestHttpsServer {
public:
    TestHttpsServer() : certificate_(TestCertificate::make())
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(certificate_.certificatePem, QSsl::Pem));
        tls.setPrivateKey(QSslKey(certificate_.keyPem, QSsl::Ec, QSsl::Pem));
        // Clients are not asked for a certificate of their own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        // QSslServer reports a connection here only after its TLS handshake has succeeded, so a
        // client that rejects the certificate never reaches accept().
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] { accept(); });
        // No port is given, so the system picks a free one; site() and port() are meaningful only
        // after this call.
        if (!server_.listen(QHostAddress::LocalHost))
            throw std::runtime_error("the test server could not listen");
    }

    // The site address the client is pointed at.
    std::string site() const { return "https://127.0.0.1:" + std::to_string(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    QSslCertificate certificate() const { return QSslCertificate(certificate_.certificatePem, QSsl::Pem); }

    // A client network that trusts this server only, with short times for the tests.
    backoffice::UpdateNetwork network() const
    {
        backoffice::UpdateNetwork n;
        n.site = site();
        n.extraAuthorities = {certificate()};
        n.checkConnectTimeout = std::chrono::milliseconds(3000);
        n.checkResponseTimeout = std::chrono::milliseconds(3000);
        n.downloadConnectTimeout = std::chrono::milliseconds(3000);
        // Kept short because the stall tests have to wait it out in full.
        n.downloadStallTimeout = std::chrono::milliseconds(300);
        return n;
    }

    void answer(const std::string& path, TestResponse response) { routes_[path] = std::move(response); }
    int requests(const std::string& path) const
    {
        const auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }
    void stop() { server_.close(); }

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* plain = server_.nextPendingConnection()) {
            auto* socket = qobject_cast<QSslSocket*>(plain);
            // A request header may arrive in pieces. Each connection collects its own until the
            // blank line, and the buffer lives as long as the handler that holds it.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // "GET /a HTTP/1.1" splits into three parts and the second is the path. A
                // malformed line gives an empty path, which ends in a 404 unless that path was
                // set.
                const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                respond(socket, first.size() >= 2 ? first[1].toStdString() : std::string());
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void respond(QSslSocket* socket, const std::string& path)
    {
        // Counted before the lookup, so requests for unknown paths are counted too.
        ++counts_[path];
        const auto it = routes_.find(path);
        const TestResponse r = it == routes_.end() ? TestResponse{.status = 404, .body = "missing"} : it->second;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Test\r\nConnection: close\r\n";
        if (r.announceLength)
            head += "Content-Length: " + QByteArray::number(r.announcedLength.value_or(r.body.size())) + "\r\n";
        if (!r.location.empty())
            head += "Location: " + QByteArray::fromStdString(r.location) + "\r\n";
        head += "\r\n";
        socket->write(head);
        if (r.stallAfter) {
            // A limit beyond the body's length simply sends the whole body; the connection stays
            // open either way.
            socket->write(r.body.left(*r.stallAfter));
            return; // held open: the client must give up by itself
        }
        socket->write(r.body);
        // Closes only after the pending bytes are written. Without a Content-Length, this close is
        // what marks the end of the body.
        socket->disconnectFromHost();
    }

    TestCertificate certificate_;
    QSslServer server_;
    std::map<std::string, TestResponse> routes_;
    std::map<std::string, int> counts_;
};

} // namespace vp::test
