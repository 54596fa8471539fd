#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QStackedWidget;
class QButtonGroup;
class QBoxLayout;
class QLabel;

namespace vp::shell::ui {

class ShellShortcuts;

// Slot: strips across the top of the shell's content, above the tab pages, in the order they
// were added (the update banner); each takes no room while it has nothing to show. The shell
// is the parent given.
struct HomeShellTopSlot {
    using Contribution = std::function<QWidget*(const ScreenContext&, QWidget* parent)>;
};

// The labels of the registry's tabs that the user's role reaches, in their order.
std::vector<std::string> homeTabLabels(const db::User& user, const ScreenRegistry& screens = screenRegistry());

// The frame of the signed-in user: the registry's tabs for the user's role, a navigation rail
// (840 pixels and wider) or a bottom bar, the registry's key combinations for the user's role,
// the start-up jobs and the auto-lock check. The registry must outlive the shell.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    HomeShell(state::Container& container, db::User user, const ScreenRegistry& screens = screenRegistry(),
              QWidget* parent = nullptr);
    ~HomeShell() override;

    const db::User& user() const { return user_; }
    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int index);
    int tabCount() const { return static_cast<int>(tabs_.size()); }
    // Selects the tab with this id; an id the user has no tab for changes nothing.
    void selectTab(const std::string& id);
    // A new settings fingerprint builds every page again; the selected tab stays.
    void setFingerprint(const std::string& fingerprint);
    // How the destinations are shown at the present width: "bar", "rail" or "extendedRail".
    std::string navigationKind() const;
    QWidget* page(int index) const;
    // The auto-lock tick; public so a test can run it with its own clock.
    void checkAutoLock();
    // The registry's key combinations as the shell hears them.
    ShellShortcuts& shortcuts() const { return *shortcuts_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPages();
    void buildNavigation();
    int shownIndex() const;

    state::Container& container_;
    db::User user_;
    const ScreenRegistry& screens_;
    std::vector<TabEntry> tabs_;
    int tabIndex_ = 0;
    std::string fingerprint_;
    std::string navKind_;
    QBoxLayout* layout_;
    QWidget* nav_ = nullptr;
    QWidget* content_; // the top strips over the stack
    QStackedWidget* stack_;
    QTimer lockTimer_;
    std::unique_ptr<ShellShortcuts> shortcuts_;
};

} // namespace vp::shell::ui
