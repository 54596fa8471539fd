#pragma once

#include "platform/state/container.h"

#include <QWidget>

namespace vp::kit {
class Navigator;
}

namespace vp::shell::ui {

// The root of every screen: the navigator with the session gate as its first page. It notes
// every pointer press anywhere in the program as the last interaction, for the auto-lock,
// follows the desktop's light or dark choice, and ends the program on Ctrl+Q.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    AppRoot(state::Container& container, QWidget* parent = nullptr);
    ~AppRoot() override;
    kit::Navigator* navigator() const { return navigator_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    state::Container& container_;
    kit::Navigator* navigator_;
};

} // namespace vp::shell::ui
