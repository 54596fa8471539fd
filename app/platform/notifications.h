#pragma once

#include <cstdint>
#include <string>

namespace vp {

// Who the program is to the desktop's notification service.
struct NotificationIdentity {
    std::string appName;
    // Windows only: the application user model id and the toast activator's id.
    std::string appUserModelId;
    std::string activatorId;
};

// The desktop's notifications. Each call throws when the service does not answer or refuses.
class Notifications {
public:
    virtual ~Notifications() = default;
    // Makes the service ready; called once before the first show.
    virtual void initialise(const NotificationIdentity& identity) = 0;
    // Shows one notice with a title and a body as plain text; `id` is the program's own number
    // for it, within 31 bits.
    virtual void show(std::uint32_t id, const std::string& title, const std::string& body) = 0;
};

} // namespace vp
