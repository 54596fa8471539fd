/*
 * Lets a first-run set-up page join an existing shop. Registration fills two slots of the page,
 * one with the button and one with the view shown while joining. A click asks for the code, checks
 * the database for staff, runs the join and ends in endJoining(), which takes the page out of its
 * joining state. The page can go away between these steps, so it is held through a QPointer and
 * tested again each time.
 */
#include "sync/ui/join_from_welcome.h"

#include "database/database_providers.h"
#include "kit/icon.h"
#include "kit/snack_bar.h"
#include "shell/error_hooks.h"
#include "shell/ui/setup_screen.h"
#include "sync/sync_controller.h"
#include "sync/ui/join_code_dialog.h"
#include "sync/ui/joining_shop_view.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

namespace vp::sync::ui {

namespace {

// The search starts at the widget itself and climbs through its parents. With no set-up page above
// it the result is null, which joinShopFromWelcome() takes as nothing to do.
shell::ui::SetupScreen* setupPageOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* page = qobject_cast<shell::ui::SetupScreen*>(w))
            return page;
    return nullptr;
}

void endJoining(const QPointer<shell::ui::SetupScreen>& page, std::exception_ptr failure)
{
    // The joining state ends first, on success and failure alike, so a message appears on a page
    // that can be used again.
    if (page)
        page->setJoining(false);
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const SyncError& e) {
        // A SyncError has nowhere to be shown once the page is gone and is dropped; other failures
        // below are reported either way.
        if (page)
            kit::showMessage(page, e.message());
    } catch (...) {
        shell::reportPlatformError(std::current_exception(), std::nullopt);
    }
}

} // namespace

void joinShopFromWelcome(state::Container& container, shell::ui::SetupScreen* page, JoinShopAction join)
{
    if (!page || page->busy())
        return;
    QPointer<shell::ui::SetupScreen> self = page;
    auto db = container.read(db::databaseProvider);
    askJoinCode(page, [self, db, join = std::move(join)](std::optional<QString> typed) {
        // The page is tested for busy a second time because other work may have begun while the
        // dialog was open.
        if (!typed || typed->trimmed().isEmpty() || !self || self->busy())
            return;
        const std::string code = typed->toStdString();
        self->setJoining(true);
        db->run([](sql::Connection& c) {
              // One row is enough to answer, and staff marked as deleted do not count.
              return !c.query("SELECT 1 FROM users WHERE deleted_at IS NULL LIMIT 1").empty();
          })
            .then(QCoreApplication::instance(),
                  [join, code](bool hasStaff) {
                      // Throwing here makes the chain's future fail, so this refusal reaches the
                      // last step just as a failed join does, and join() is not called.
                      if (hasStaff)
                          throw SyncError(kShopHasStaffMessage, 0);
                      // join() returns a future of its own. unwrap() flattens the two, so the last
                      // step waits for the join to end and not merely to start.
                      return join(code);
                  })
            .unwrap()
            .then(QCoreApplication::instance(), [self](QFuture<void> done) {
                std::exception_ptr failure;
                try {
                    // The future has already finished, so this does not block; it rethrows a
                    // stored failure.
                    done.waitForFinished();
                } catch (...) {
                    failure = std::current_exception();
                }
                endJoining(self, failure);
            });
    });
}

void registerJoinFromWelcome(shell::ui::ScreenRegistry& registry)
{
    registry.fill<shell::ui::SetupWaysInSlot>([](state::Container& container, QWidget* form) -> QWidget* {
        auto* button = new QPushButton(kJoinShopSyncButton, form);
        button->setObjectName("joinShopSyncButton");
        button->setIcon(kit::icon("link", kit::ThemeRole::primary));
        button->setMinimumHeight(48);
        QObject::connect(button, &QPushButton::clicked, button, shell::guarded([&container, button] {
                             // The page is looked up at the click, from the parents the button has
                             // by then.
                             joinShopFromWelcome(container, setupPageOf(button), [&container](const std::string& code) {
                                 return container.read(syncControllerProvider)->joinShop(code, false);
                             });
                         }));
        return button;
    });
    registry.fill<shell::ui::SetupJoiningViewSlot>([](state::Container& container, QWidget* page) -> QWidget* {
        auto* view = new JoiningShopView(page);
        const auto controller = container.read(syncControllerProvider);
        // The signal tells only of later changes, so the present status is shown once by hand.
        view->showStatus(controller->status());
        QObject::connect(controller.get(), &SyncController::statusChanged, view,
                         [view](const SyncStatus& status) { view->showStatus(status); });
        return view;
    });
}

} // namespace vp::sync::ui
