#pragma once

// A program's worth of state on a real temporary database: the container with the folders and
// the clock overridden, and quick ways to add staff and sign in.

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "shell/current_user.h"
#include "shell/staff.h"
#include "support/temp_dir.h"

namespace vp::test {

class AppFixture {
public:
    AppFixture()
    {
        // PIN hashes are slow on purpose; tests only need them to be right.
        shell::setDefaultPinHashIterations(3);
        container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&tmp.paths(), [](const Paths*) {}));
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&clock, [](const Clock*) {}));
    }
    ~AppFixture() { container.dispose(); }

    db::AppDatabase& database() { return *container.read(db::databaseProvider); }

    db::User addUser(const std::string& name, const std::string& role, const std::string& pin, bool active = true)
    {
        return await(database().run([=](sql::Connection& c) {
            const auto credentials = shell::makePinCredentials(pin);
            auto user = shell::addStaff(c, name, credentials.hash, credentials.salt, role);
            if (!active) {
                db::UsersCompanion change;
                change.active = false;
                c.update(change, "id = ?", {user.id});
                user.active = false;
            }
            return user;
        }));
    }

    void signIn(const db::User& user) { await(container.read(shell::currentUserProvider)->signIn(user)); }

    template <class T>
    T query(std::function<T(sql::Connection&)> job)
    {
        return await(database().run(std::move(job)));
    }

    TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    state::Container container;
};

} // namespace vp::test
