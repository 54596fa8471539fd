#pragma once

#include "platform/notifications.h"

namespace vp {

// Windows toast notifications under the program's application user model id, with its toast
// activator registered, so a notice shows under the program's name (notifications_win.cpp).
class ToastNotifications final : public Notifications {
public:
    void initialise(const NotificationIdentity& identity) override;
    void show(std::uint32_t id, const std::string& title, const std::string& body) override;

private:
    std::wstring appUserModelId_;
    bool initialised_ = false;
};

} // namespace vp
