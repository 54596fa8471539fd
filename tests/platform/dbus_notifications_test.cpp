// Runs on a private session bus (CTest starts it under dbus-run-session): a recording
// notification server on its own connection and thread, and the program's client talking to it.
#include "platform/dbus_notifications.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QThread>
#include <QVariantMap>

namespace vp {
namespace {

struct Received {
    QString appName;
    quint32 replacesId;
    QString summary;
    QString body;
    qint32 timeout;
};

// What a desktop's notification server answers; records each Notify.
class RecordingServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit RecordingServer(QStringList capabilities) : capabilities_(std::move(capabilities)) {}

    std::vector<Received> received()
    {
        QMutexLocker hold(&mutex_);
        return received_;
    }
    int informationAsked()
    {
        QMutexLocker hold(&mutex_);
        return informationAsked_;
    }

public slots:
    QStringList GetCapabilities() { return capabilities_; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        QMutexLocker hold(&mutex_);
        ++informationAsked_;
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "recording server";
    }
    quint32 Notify(const QString& appName, quint32 replacesId, const QString& /*icon*/, const QString& summary,
                   const QString& body, const QStringList& /*actions*/, const QVariantMap& /*hints*/, qint32 timeout)
    {
        QMutexLocker hold(&mutex_);
        received_.push_back({appName, replacesId, summary, body, timeout});
        return static_cast<quint32>(received_.size());
    }

private:
    QStringList capabilities_;
    QMutex mutex_;
    std::vector<Received> received_;
    int informationAsked_ = 0;
};

// The server on a connection of its own, in a thread of its own, so the client's blocking calls
// are answered as a separate program would answer them.
class ServerThread {
public:
    explicit ServerThread(QStringList capabilities) : server(new RecordingServer(std::move(capabilities)))
    {
        server->moveToThread(&thread);
        thread.start();
        bool registered = false;
        QMetaObject::invokeMethod(
            server,
            [this, &registered] {
                auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "recording-server");
                registered = bus.registerObject("/org/freedesktop/Notifications", server,
                                                QDBusConnection::ExportAllSlots) &&
                             bus.registerService("org.freedesktop.Notifications");
            },
            Qt::BlockingQueuedConnection);
        ok = registered;
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            server,
            [this] {
                auto bus = QDBusConnection(QStringLiteral("recording-server"));
                bus.unregisterService("org.freedesktop.Notifications");
                bus.unregisterObject("/org/freedesktop/Notifications");
                delete server;
            },
            Qt::BlockingQueuedConnection);
        QDBusConnection::disconnectFromBus("recording-server");
        thread.quit();
        thread.wait();
    }

    QThread thread;
    RecordingServer* server;
    bool ok = false;
};

class DBusNotificationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
    }
};

TEST_F(DBusNotificationsTest, WithoutAServerStartingFailsWithTheReason)
{
    DBusNotifications notifications;
    try {
        notifications.initialise({"Vostrapine", "", ""});
        FAIL() << "started without a server";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no notification server"), std::string::npos) << e.what();
    }
    EXPECT_THROW(notifications.show(1, "title", "body"), std::logic_error);
}

TEST_F(DBusNotificationsTest, StartingAsksTheServerWhoItIsAndNoticesReachIt)
{
    struct Case {
        const char* name;
        QStringList capabilities;
        QString body; // as the server receives "Due at 4:05 PM: #7 Ada <b>&</b> co"
    };
    const std::vector<Case> cases{
        {"plain-text server", {"body"}, "Due at 4:05 PM: #7 Ada <b>&</b> co"},
        {"markup server", {"body", "body-markup"}, "Due at 4:05 PM: #7 Ada &lt;b&gt;&amp;&lt;/b&gt; co"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerThread server(c.capabilities);
        ASSERT_TRUE(server.ok);
        DBusNotifications notifications;
        notifications.initialise({"Vostrapine", "Vostrapine.Vostrapine.App", "id"});
        EXPECT_EQ(server.server->informationAsked(), 1);
        notifications.show(1234, "1 order now overdue", "Due at 4:05 PM: #7 Ada <b>&</b> co");
        ASSERT_TRUE(test::pumpUntil([&] { return !server.server->received().empty(); }));
        const auto got = server.server->received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].appName, "Vostrapine");
        EXPECT_EQ(got[0].summary, "1 order now overdue");
        EXPECT_EQ(got[0].body, c.body);
        EXPECT_EQ(got[0].replacesId, 0u);
    }
}

TEST(NotificationMarkup, EscapesOnlyWhatMarkupReads)
{
    EXPECT_EQ(escapeNotificationMarkup("Tom & Jerry <i>x</i> 'q' \"d\""),
              "Tom &amp; Jerry &lt;i&gt;x&lt;/i&gt; 'q' \"d\"");
    EXPECT_EQ(escapeNotificationMarkup("&amp;"), "&amp;amp;");
}

} // namespace
} // namespace vp

#include "dbus_notifications_test.moc"
