#pragma once

#include "platform/notifications.h"

#include <QString>

namespace vp {

// The freedesktop notification service (org.freedesktop.Notifications) on the session bus.
class DBusNotifications final : public Notifications {
public:
    // Asks the server for its information and its capabilities; throws when there is no
    // session bus or no notification server on it.
    void initialise(const NotificationIdentity& identity) override;
    // Sends the notice without waiting for the answer. A server that reads markup in bodies
    // gets the body with &, < and > escaped, so a customer's name shows as typed.
    void show(std::uint32_t id, const std::string& title, const std::string& body) override;

    bool bodyMarkup() const { return bodyMarkup_; }

private:
    QString appName_;
    bool initialised_ = false;
    bool bodyMarkup_ = false;
};

// The text with &, < and > written as entities, as the notification specification's markup
// asks.
QString escapeNotificationMarkup(const QString& text);

} // namespace vp
