#pragma once

// The program's page stack in a test's window: the navigator filling the window over a first
// page, and the snack bar's messages kept as they are shown.

#include "kit/navigator.h"
#include "kit/snack_bar.h"

#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <string>
#include <vector>

namespace vp::test {

// Sizes and shows the window with a navigator filling it, the root page (an empty one unless
// given) pushed first. The window owns the navigator.
inline kit::Navigator* showPageStack(QWidget& window, int width, int height, QWidget* root = nullptr)
{
    window.resize(width, height);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new kit::Navigator(&window);
    col->addWidget(nav);
    nav->push(root ? root : new QWidget);
    window.show();
    return nav;
}

// Adds every text the window's snack bar shows to the messages, and lets each go at once so the
// next one shows without a wait.
inline void keepSnackBarMessages(QWidget& window, std::vector<std::string>& messages)
{
    QObject::connect(kit::SnackBarHost::of(&window), &kit::SnackBarHost::messageShown,
                     [&messages](const QString& text) { messages.push_back(text.toStdString()); });
    kit::SnackBarHost::of(&window)->setDuration(std::chrono::milliseconds(1));
}

} // namespace vp::test
