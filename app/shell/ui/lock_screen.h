#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/lock_model.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace vp::kit {
class ClampedText;
}

namespace vp::shell::ui {

class PinDots;

// The page shown while nobody is signed in: the active staff as tiles, then the PIN pad of
// the chosen one. Digits come from the pad or the keyboard; the PIN is checked off the UI
// thread, so typing never waits for the deliberately slow hash.
class LockScreen : public QWidget {
    Q_OBJECT
public:
    LockScreen(state::Container& container, std::vector<db::User> users, QWidget* parent = nullptr);
    ~LockScreen() override;

    void setUsers(std::vector<db::User> users);
    LockModel& model() { return *model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildTiles();
    // While digits are refused, the keys that enter a PIN look disabled and the wait text is
    // brought up to date as each second passes.
    void followBlock();

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QTimer flushTimer_;
    QTimer blockTimer_;
    std::unique_ptr<LockModel> model_;

    kit::ClampedText* shopName_;
    QLabel* prompt_;
    QWidget* tiles_;
    QWidget* pad_;
    PinDots* dots_;
    QLabel* message_;
    QPushButton* ok_;
    std::vector<QPushButton*> entryKeys_; // the digits and backspace
    std::string tilesFor_;
};

} // namespace vp::shell::ui
