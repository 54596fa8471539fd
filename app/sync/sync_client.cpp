/*
 * Sends one HTTP request per call and turns its outcome into a future that holds a JSON object or
 * an exception. The constructor settles which base addresses are acceptable, so callSyncApi can
 * attach the bearer without checking the address again. Within a call, the connect timer, the
 * response timer and the reply's finished signal race for one shared flag; the first to take it
 * settles the promise and schedules the network manager for deletion, and the others then do
 * nothing. Timers and reply signals are delivered by the calling thread's event loop, so a thread
 * without a running loop would never see the future finish.
 */
#include "sync/sync_client.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <memory>

#ifndef VOSTRAPINE_SYNC_URL
#error "VOSTRAPINE_SYNC_URL must name the sync service's https origin"
#endif

namespace vp::sync {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Failures below HTTP: the socket, the proxy, TLS, a reply cut off before its headers.
bool isTransportFailure(QNetworkReply::NetworkError e)
{
    // Qt numbers connection errors from 1 to 99 and proxy errors from 101 to 199. Errors that
    // stand for an HTTP status lie above that, for example 203 for a 404, and must not count here,
    // because the body of such a reply holds the server's own error text.
    const int code = static_cast<int>(e);
    return (code >= 1 && code <= 199) || e == QNetworkReply::ProtocolFailure ||
           e == QNetworkReply::ProtocolUnknownError;
}

// Keys and values are encoded separately before they are joined, so a "&" or "=" inside a value
// cannot split it: "a&b" goes out as "a%26b". The result is plain ASCII, which is why Latin-1
// loses nothing and the strict URL parser accepts it.
QString queryText(const std::map<std::string, std::string>& query)
{
    QString out;
    for (const auto& [k, v] : query) {
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(k))) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(v)));
    }
    return out;
}

} // namespace

std::string orderPrefixForIndex(const SyncCredentials& credentials)
{
    if (credentials.index <= 1 || credentials.index > 26)
        return {};
    // 64 is the character before 'A', so index 2 gives 66, 'B', and 26 gives 90, 'Z'. An index
    // above 26 would run past the letters and gets an empty prefix instead.
    return std::string(1, static_cast<char>(64 + credentials.index));
}

QString defaultSyncBaseUrl() { return QStringLiteral(VOSTRAPINE_SYNC_URL); }

SyncClient::SyncClient(QString baseUrl, SyncTimeouts timeouts) : baseUrl_(std::move(baseUrl)), timeouts_(timeouts)
{
    // callSyncApi appends a path that starts with "/", so every trailing slash is taken off here
    // to avoid a doubled one.
    while (baseUrl_.endsWith(QLatin1Char('/')))
        baseUrl_.chop(1);
    // Strict mode makes a malformed address invalid instead of letting Qt correct it into
    // something the caller did not write.
    const QUrl url(baseUrl_, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool localPlain = scheme == QLatin1String("http") && isLoopbackHost(url.host());
    if (!url.isValid() || url.host().isEmpty() || !(secure || localPlain))
        throw std::invalid_argument("The sync address must be https (plain http only to this computer)");
}

QFuture<Json> SyncClient::callSyncApi(const std::string& method, const std::string& operation,
                                      const std::optional<SyncCredentials>& credentials,
                                      const std::optional<Json>& body,
                                      const std::optional<std::string>& deviceId,
                                      const std::map<std::string, std::string>& query) const
{
    // Shared because the timeout and finished callbacks each need the promise and outlive this
    // function. The future is taken before any of them can settle it.
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    QFuture<Json> future = promise->future();

    QUrl url(baseUrl_ + QStringLiteral("/api/sync/") + QString::fromStdString(operation));
    if (!query.empty())
        url.setQuery(queryText(query), QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    // A redirect would carry the bearer to an address nobody checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (credentials)
        request.setRawHeader("authorization",
                             QByteArray("Bearer ") + QByteArray::fromStdString(credentials->shop) + '.' +
                                 QByteArray::fromStdString(credentials->secret));
    // With credentials their own device id is used and the deviceId argument is ignored.
    const std::optional<std::string> device = credentials ? std::optional(credentials->device) : deviceId;
    if (device)
        request.setRawHeader("x-vp-device", QByteArray::fromStdString(*device));
    if (credentials && !credentials->deviceSecret.empty())
        request.setRawHeader(kDeviceSecretHeader, QByteArray::fromStdString(credentials->deviceSecret));

    // The manager has no parent; it owns the reply and both timers, so deleting it ends everything
    // that belongs to the call. Both ways of settling must therefore reach deleteLater, which is
    // deferred because they run inside signals of its own children.
    auto* manager = new QNetworkAccessManager();
    QNetworkReply* reply = nullptr;
    const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    if (method == "GET")
        reply = manager->get(request);
    else if (method == "POST")
        reply = manager->post(request, payload);
    else
        reply = manager->sendCustomRequest(request, QByteArray::fromStdString(method), payload);

    // Two clocks, as a person would tell them apart: a server that cannot be reached at all is
    // "no internet" and sync tries again later; one that took the request and then fell silent
    // is a time-out.
    // The first of the reply, the connect time and the response time settles the call. A
    // time-out settles it at once, so the caller hears at the time given, whatever the aborted
    // reply still does while it winds down.
    auto settled = std::make_shared<bool>(false);
    // The flag is set before abort(), since abort() makes the reply emit finished, and the
    // finished handler would otherwise try to settle the same promise a second time.
    const auto giveUp = [promise, settled, reply, manager](std::exception_ptr error) {
        if (*settled)
            return;
        *settled = true;
        promise->setException(error);
        promise->finish();
        QObject::disconnect(reply, nullptr, manager, nullptr);
        reply->abort();
        manager->deleteLater();
    };
    auto* connectTimer = new QTimer(manager);
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer, &QTimer::timeout, manager,
                     [giveUp] { giveUp(std::make_exception_ptr(SyncError(kNoInternetMessage, 0))); });
    auto* timer = new QTimer(manager);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, manager,
                     [giveUp] { giveUp(std::make_exception_ptr(SyncTimeoutError())); });
    // Both signals below can arrive for one reply. Only the first finds the connect timer active
    // and swaps the clocks; a later one must not restart the response time. With the default times
    // a call can last up to 20 s plus 60 s.
    const auto connected = [connectTimer, timer, response = timeouts_.response] {
        if (!connectTimer->isActive())
            return;
        connectTimer->stop();
        timer->start(response);
    };
    // The request went out, or the reply began: the connection (and its TLS) is made.
    QObject::connect(reply, &QNetworkReply::requestSent, manager, connected);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, manager, connected);
    connectTimer->start(timeouts_.connect);

    QObject::connect(reply, &QNetworkReply::finished, manager,
                     [promise, reply, manager, settled, connectTimer, timer] {
        if (*settled)
            return;
        *settled = true;
        connectTimer->stop();
        timer->stop();
        try {
            const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Status 0 tells callers that no usable HTTP reply came. A connection lost in the
            // middle of the body also ends here, even though a status had already arrived.
            if (isTransportFailure(reply->error()) || !statusAttribute.isValid())
                throw SyncError(kNoInternetMessage, 0);
            const int status = statusAttribute.toInt();
            const QByteArray raw = reply->readAll();
            // Parsing without exceptions yields a discarded value for bad input. An HTML page put
            // in the way by a proxy thus becomes a SyncError with its HTTP status, even when that
            // status is 200.
            Json object = Json::parse(raw.begin(), raw.end(), nullptr, false);
            if (object.is_discarded() || !object.is_object())
                throw SyncError("Sync server not reachable (HTTP " + std::to_string(status) + ")", status);
            if (status >= 400) {
                const auto it = object.find("error");
                const bool hasText = it != object.end() && it->is_string();
                throw SyncError(hasText ? it->get<std::string>() : std::string("Sync failed"), status);
            }
            promise->addResult(std::move(object));
        } catch (...) {
            // Everything thrown above, the errors raised on purpose included, is handed to the
            // future; nothing may escape into Qt's event loop.
            promise->setException(std::current_exception());
        }
        promise->finish();
        manager->deleteLater();
    });
    return future;
}

} // namespace vp::sync
