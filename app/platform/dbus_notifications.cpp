#include "platform/dbus_notifications.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

#include <stdexcept>

namespace vp {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A server that does not answer within this time is taken as absent, so a hung desktop never
// holds up the program's start for long.
constexpr int kAnswerMs = 3000;

QDBusInterface notificationServer()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw std::runtime_error("no session bus: " + bus.lastError().message().toStdString());
    return QDBusInterface(kService, kPath, kInterface, bus);
}

} // namespace

QString escapeNotificationMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (ch == u'&')
            out += "&amp;";
        else if (ch == u'<')
            out += "&lt;";
        else if (ch == u'>')
            out += "&gt;";
        else
            out += ch;
    }
    return out;
}

void DBusNotifications::initialise(const NotificationIdentity& identity)
{
    auto server = notificationServer();
    server.setTimeout(kAnswerMs);
    // Starting is asking the server who it is: no answer means no notifications on this desktop.
    const QDBusMessage info = server.call("GetServerInformation");
    if (info.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("no notification server: " + info.errorMessage().toStdString());
    const QDBusReply<QStringList> capabilities = server.call("GetCapabilities");
    if (!capabilities.isValid())
        throw std::runtime_error("the notification server did not answer: " +
                                 capabilities.error().message().toStdString());
    bodyMarkup_ = capabilities.value().contains("body-markup");
    appName_ = QString::fromStdString(identity.appName);
    initialised_ = true;
}

void DBusNotifications::show(std::uint32_t /*id*/, const std::string& title, const std::string& body)
{
    if (!initialised_)
        throw std::logic_error("The notification service is not initialised");
    auto server = notificationServer();
    QString text = QString::fromStdString(body);
    if (bodyMarkup_)
        text = escapeNotificationMarkup(text);
    // The server numbers notices itself (replaces_id 0 asks for a new one); the program's own
    // id only has to keep each notice apart, which each new one is.
    server.asyncCall("Notify", appName_, quint32(0), QString(), QString::fromStdString(title), text,
                     QStringList(), QVariantMap(), qint32(-1));
}

} // namespace vp
