#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QStackedWidget;
class QButtonGroup;
class QBoxLayout;
class QLabel;

namespace vp::shell::ui {

// One destination of the home shell.
struct HomeTab {
    std::string label;
    std::string icon; // the Material name of the icon in the rail and the bar
    std::function<QWidget*()> makePage;
};

// Counter, Orders, Customers, Reports (managers and owners) and More, in that order.
std::vector<std::string> homeTabLabels(const db::User& user);

// The frame of the signed-in user: the tabs, a navigation rail (840 pixels and wider) or a
// bottom bar, the start-up jobs and the auto-lock check.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    HomeShell(state::Container& container, db::User user, QWidget* parent = nullptr);
    ~HomeShell() override;

    const db::User& user() const { return user_; }
    int tabIndex() const { return tabIndex_; }
    void setTabIndex(int index);
    int tabCount() const { return static_cast<int>(tabs_.size()); }
    // A new settings fingerprint builds every page again; the selected tab stays.
    void setFingerprint(const std::string& fingerprint);
    // How the destinations are shown at the present width: "bar", "rail" or "extendedRail".
    std::string navigationKind() const;
    QWidget* page(int index) const;
    // The auto-lock tick; public so a test can run it with its own clock.
    void checkAutoLock();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTabs();
    void buildPages();
    void buildNavigation();

    state::Container& container_;
    db::User user_;
    std::vector<HomeTab> tabs_;
    int tabIndex_ = 0;
    std::string fingerprint_;
    std::string navKind_;
    QBoxLayout* layout_;
    QWidget* nav_ = nullptr;
    QStackedWidget* stack_;
    QTimer lockTimer_;
};

} // namespace vp::shell::ui
