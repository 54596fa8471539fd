/*
 * Binds a write to whoever is signed in at the call, queues it on the database and settles the
 * outcome in a continuation on the application object's thread. Success leads to `written`;
 * failure leads to `restore` before anything else handles the error.
 */
#include "shell/ui/signed_in_write.h"

#include "database/database_providers.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QWidget>

namespace vp::shell::ui {

using namespace kit;

void writeAsSignedInUser(QWidget* screen, state::Container& container,
                         std::function<void(sql::Connection&, const std::optional<db::User>&)> write,
                         std::function<void()> restore, std::function<void()> written)
{
    // Read before queuing and captured by value, so a later change of user does not alter who the
    // write runs as.
    const auto actor = container.read(currentUserProvider)->state();
    auto db = container.read(db::databaseProvider);
    db->run([actor, write = std::move(write)](sql::Connection& c) { write(c, actor); })
        .then(QCoreApplication::instance(), whileAlive(screen, [screen, restore = std::move(restore),
                       written = std::move(written)](QFuture<void> done) {
            runGuarded([&] {
                try {
                    // The future has already finished here; this call rethrows what the write
                    // threw.
                    done.waitForFinished();
                } catch (const PermissionError& e) {
                    showMessage(screen, e.what());
                    restore();
                    return;
                } catch (...) {
                    restore();
                    throw;
                }
                if (written)
                    written();
            });
        }));
}

} // namespace vp::shell::ui
