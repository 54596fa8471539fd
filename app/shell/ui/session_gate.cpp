/*
 * Picks one page from the state of the staff list and the signed-in user, and swaps it in.
 * rebuild() decides in a fixed order: loading, error, set-up when there are no users, lock screen
 * when nobody is signed in, else the home shell. show() owns the swap and remembers the page and
 * its key, which rebuild() compares to update a lock screen or home shell in place.
 */
#include "shell/ui/session_gate.h"

#include "platform/platform_services.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "shell/ui/database_error_view.h"
#include "shell/ui/home_shell.h"
#include "kit/async_value_view.h"
#include "shell/ui/lock_screen.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/setup_screen.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

SessionGate::SessionGate(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), layout_(new QVBoxLayout(this))
{
    setObjectName("sessionGate");
    layout_->setContentsMargins(0, 0, 0, 0);
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { rebuild(); }); });
    // The first build comes after scheduler_ is set, because rebuild() watches through it.
    runScreenGuarded([this] { rebuild(); });
}

void SessionGate::rebuild()
{
    // The users, the signed-in user and the fingerprint are all watched before the first return,
    // so no branch leaves one out.
    const auto& users = scheduler_->watch(usersProvider);
    const auto& signedIn = scheduler_->watch(currentUserProvider)->state();
    // Keeps the settings loaded and applied from the first page on, and rebuilds the pages
    // when the currency, country, order types or express options change.
    const std::string fingerprint = scheduler_->watch(settingsFingerprintProvider);

    if (users.isLoading()) {
        show(Page::loading, "", loadingView());
        return;
    }
    if (users.hasError()) {
        show(Page::error, users.errorText(), databaseErrorView(users.errorText()));
        return;
    }
    if (users.value().empty()) {
        // Checked before building, so a set-up form in use is kept and no second one is made just
        // to be dropped.
        if (page_ != Page::setup)
            show(Page::setup, "", new SetupScreen(container_));
        return;
    }
    if (!signedIn) {
        std::vector<db::User> active;
        for (const auto& u : users.value())
            if (u.active)
                active.push_back(u);
        if (page_ == Page::lock && current_) {
            static_cast<LockScreen*>(current_.data())->setUsers(std::move(active));
            return;
        }
        show(Page::lock, "", new LockScreen(container_, std::move(active)));
        return;
    }
    // Keyed by the user and the fingerprint: another user gets a fresh shell, and a new
    // currency or country builds every page again with the new formatting.
    const std::string key = signedIn->id;
    // The key holds the user's id alone. A changed fingerprint is passed to the shell already
    // shown instead of replacing it.
    if (page_ == Page::home && key_ == key && current_) {
        static_cast<HomeShell*>(current_.data())->setFingerprint(fingerprint);
        return;
    }
    show(Page::home, key, new HomeShell(container_, *signedIn));
}

QWidget* SessionGate::databaseErrorView(const std::string& errorText)
{
    std::optional<std::string> folder;
    try {
        if (auto paths = container_.read(pathsProvider))
            folder = paths->applicationSupportFolder();
    } catch (const std::exception&) {
        // The view says the folder could not be found.
    }
    auto* view = new DatabaseErrorView(errorText, folder, platformServices().urlOpener, [] { QCoreApplication::quit(); });
    // A contribution may return null when it has nothing to offer, and is then left out.
    for (const auto& way : screenRegistry().contributions<DatabaseErrorWaysSlot>())
        if (QWidget* widget = way(container_, view))
            view->restoreSlot()->addWidget(widget);
    return view;
}

// Takes over `widget`: it either becomes the current page or is deleted here, so callers must not
// use it afterwards.
void SessionGate::show(Page page, const std::string& key, QWidget* widget)
{
    // page_ starts as loading with an empty key, the same as the first loading view. Without
    // shown_ that view would be deleted and the gate left blank. An error page is replaced even
    // when its text is the same.
    if (shown_ && page == page_ && key == key_ && page != Page::error) {
        delete widget;
        return;
    }
    if (current_) {
        layout_->removeWidget(current_);
        // deleteLater() waits for the event loop, so the old page is hidden at once, and a handler
        // of its own that led here can still finish.
        current_->hide();
        current_->deleteLater();
    }
    current_ = widget;
    page_ = page;
    key_ = key;
    shown_ = true;
    layout_->addWidget(widget);
    widget->show();
    if (page == Page::lock)
        widget->setFocus();
}

} // namespace vp::shell::ui
