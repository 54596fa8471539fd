#pragma once

// Registries for screen tests: a context for a page under test, and routes that record what they
// were asked to open instead of opening another feature's screen.

#include "database/tables/users.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <string>
#include <vector>

namespace vp::test {

// What a page under test is built with: the container, the user and the test's registry.
inline shell::ui::ScreenContext screenContext(state::Container& container, const db::User& user,
                                              const shell::ui::ScreenRegistry& screens)
{
    return {container, user, screens, {}};
}

// Offers the route in the registry and keeps each opening: the route as asked for and the name
// of the user whose screen asked.
template <class Route>
class RecordedRoute {
public:
    struct Opening {
        Route route;
        std::string userName;
    };

    explicit RecordedRoute(shell::ui::ScreenRegistry& screens)
    {
        screens.addRoute<Route>([this](const shell::ui::ScreenContext& context, const Route& route) {
            opened.push_back({route, context.user.name});
        });
    }
    RecordedRoute(const RecordedRoute&) = delete;
    RecordedRoute& operator=(const RecordedRoute&) = delete;

    std::vector<Opening> opened;
};

} // namespace vp::test
