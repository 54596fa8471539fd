#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace vp::shell::ui {

class LockScreen;

// Decides what the program shows: the set-up of a new shop, the lock screen over the active
// staff, or the home shell of the signed-in user. A page is only replaced when the decision
// changes, so a lock screen keeps what was typed and a home shell stays the same for its user.
class SessionGate : public QWidget {
    Q_OBJECT
public:
    enum class Page { loading, error, setup, lock, home };

    SessionGate(state::Container& container, QWidget* parent = nullptr);
    Page page() const { return page_; }
    QWidget* currentPage() const { return current_; }

private:
    void rebuild();
    // Why the database could not be opened, with the data folder and the ways out.
    QWidget* databaseErrorView(const std::string& errorText);
    void show(Page page, const std::string& key, QWidget* widget);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QVBoxLayout* layout_;
    QPointer<QWidget> current_;
    Page page_ = Page::loading;
    std::string key_;
    bool shown_ = false;
};

} // namespace vp::shell::ui
