/*
 * Runs one GET and reports it through the caller's head, chunk and done handlers. secureGet
 * refuses an address that is not https, then puts the reply, three timers and the handlers in a
 * GetState shared by the signal lambdas. The connect timer runs until the first sign of life, when
 * the response and stall timers take over. Once the request has started, success, failure, timeout
 * and a throwing handler alike end in GetState::finish, which calls done.
 */
#include "backoffice/update_https.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace vp::backoffice {

namespace {

constexpr int kMaxRedirects = 5;

struct GetState {
    QNetworkAccessManager* manager = nullptr;
    QNetworkReply* reply = nullptr;
    QTimer* connectTimer = nullptr;
    QTimer* responseTimer = nullptr;
    QTimer* stallTimer = nullptr;
    SecureGetHandlers handlers;
    bool headSent = false;
    bool settled = false;

    // Ends the request once, with the error or none; the connection is dropped.
    void finish(std::exception_ptr error)
    {
        if (settled)
            return;
        settled = true;
        connectTimer->stop();
        responseTimer->stop();
        stallTimer->stop();
        // abort() emits finished at once, so the reply is cut off from the lambdas first.
        QObject::disconnect(reply, nullptr, manager, nullptr);
        if (error && !reply->isFinished())
            reply->abort();
        // Deletion waits for the event loop because finish runs inside signals of the reply and
        // the timers; the timers go with their parent, the manager.
        manager->deleteLater();
        auto done = std::move(handlers.done);
        done(error);
    }

    // Runs a caller's handler; what it throws ends the request.
    template <class F>
    bool run(F&& f)
    {
        // False means finish has already called done, so the caller must return at once.
        try {
            f();
            return true;
        } catch (...) {
            finish(std::current_exception());
            return false;
        }
    }

    // The status and length of the final response; a redirect on its way is not one until
    // the request ends on it.
    bool sendHead(bool ending = false)
    {
        // True does not mean that the head was sent, only that no handler threw; callers look at
        // headSent as well.
        if (headSent)
            return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return true; // not yet
        // A 302 being followed is passed over and the 200 after it becomes the head; a 302 on
        // which the request ends is reported as 302.
        if (!ending && status.toInt() >= 300 && status.toInt() < 400)
            return true;
        headSent = true;
        std::optional<std::int64_t> length;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid()) {
            bool ok = false;
            const qlonglong n = announced.toLongLong(&ok);
            if (ok && n >= 0)
                length = n;
        }
        return run([&] { handlers.head(status.toInt(), length); });
    }
};

} // namespace

void secureGet(const QUrl& url, const UpdateNetwork& network, SecureGetRules rules, SecureGetHandlers handlers)
{
    if (!isHttpsUrl(url.toString(QUrl::FullyEncoded).toStdString())) {
        handlers.done(std::make_exception_ptr(std::runtime_error(kInsecureAddress)));
        return;
    }
    QNetworkRequest request(url);
    // Each redirect is looked at before it is followed: only https goes on.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Nothing here ignores sslErrors, so a certificate that fails the check ends the request with
    // an error.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!network.extraAuthorities.isEmpty())
        tls.addCaCertificates(network.extraAuthorities);
    request.setSslConfiguration(tls);

    auto state = std::make_shared<GetState>();
    state->handlers = std::move(handlers);
    state->manager = new QNetworkAccessManager();
    state->connectTimer = new QTimer(state->manager);
    state->responseTimer = new QTimer(state->manager);
    state->stallTimer = new QTimer(state->manager);
    for (QTimer* t : {state->connectTimer, state->responseTimer, state->stallTimer})
        t->setSingleShot(true);
    state->reply = state->manager->get(request);
    QNetworkReply* reply = state->reply;
    QNetworkAccessManager* manager = state->manager;

    // The manager is the context of each connection, so deleting it removes the lambdas and with
    // them the shared state.
    QObject::connect(state->connectTimer, &QTimer::timeout, manager,
                     [state] { state->finish(std::make_exception_ptr(std::runtime_error(kConnectTimedOut))); });
    QObject::connect(state->responseTimer, &QTimer::timeout, manager,
                     [state] { state->finish(std::make_exception_ptr(std::runtime_error(kResponseTimedOut))); });
    QObject::connect(state->stallTimer, &QTimer::timeout, manager,
                     [state] { state->finish(std::make_exception_ptr(std::runtime_error(kStalled))); });
    // Some sign of life: the connection is made, or bytes came. The connect time ends; the
    // response time starts once; the silence is measured again.
    const auto alive = [state, rules] {
        // An active connect timer marks the first sign. Say encrypted comes first: it starts the
        // response time, and requestSent then finds the timer stopped and restarts only the stall
        // time.
        if (state->connectTimer->isActive()) {
            state->connectTimer->stop();
            if (rules.responseTimeout.count() > 0)
                state->responseTimer->start(rules.responseTimeout);
        }
        if (rules.stallTimeout.count() > 0)
            state->stallTimer->start(rules.stallTimeout);
    };
    QObject::connect(reply, &QNetworkReply::encrypted, manager, alive);
    QObject::connect(reply, &QNetworkReply::requestSent, manager, alive);
    QObject::connect(reply, &QNetworkReply::redirected, manager, [state](const QUrl& target) {
        if (target.scheme() != QLatin1String("https") || target.host().isEmpty()) {
            state->finish(std::make_exception_ptr(
                std::runtime_error(std::string("the server sent the download on to an address that is not secure (") +
                                   target.scheme().toStdString() + ")")));
            return;
        }
        // Under the user-verified policy Qt goes on only after this signal. The connect timer is
        // not started again, so a new connection falls under the response and stall times.
        emit state->reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, manager, [state, alive] {
        alive();
        state->sendHead();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, manager, [state, alive] {
        alive();
        if (!state->sendHead() || state->settled)
            return;
        // A redirect's own body is not the download.
        if (!state->headSent)
            return;
        const QByteArray bytes = state->reply->readAll();
        if (!bytes.isEmpty())
            state->run([&] { state->handlers.chunk(bytes); });
    });
    QObject::connect(reply, &QNetworkReply::finished, manager, [state] {
        if (state->settled)
            return;
        if (!state->sendHead(true) || state->settled)
            return;
        // Bytes that came after the last readyRead must reach chunk before done, or the end of the
        // body would be lost.
        if (state->headSent) {
            const QByteArray rest = state->reply->readAll();
            if (!rest.isEmpty() && !state->run([&] { state->handlers.chunk(rest); }))
                return;
        }
        // Qt also reports an HTTP status such as 404 as an error: the caller gets head with 404,
        // any body, then done with an error.
        if (state->reply->error() != QNetworkReply::NoError || !state->headSent) {
            state->finish(std::make_exception_ptr(std::runtime_error(state->reply->errorString().toStdString())));
            return;
        }
        state->finish(nullptr);
    });
    // Zero means no limit for the other two times but not here: a zero timer fires on the next
    // pass of the event loop.
    state->connectTimer->start(rules.connectTimeout);
}

} // namespace vp::backoffice
