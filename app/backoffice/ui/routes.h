#pragma once

// What other features may open of the back office's screens, and what they offer it. Plain
// data: the screens behind them are registered by registerBackofficeScreens and its likes.

#include <functional>

class QWidget;

namespace vp::shell::ui {
struct ScreenContext;
}

namespace vp::backoffice::ui {

// The chat with the program's makers about loading the shop's price list, opened for the screen
// that asks. While no feature offers it, the dashboard's set-up card hides its chat button.
struct SetupHelpChat {};

// Slot: what other features show in the home dashboard's top bar, before the signed-in name.
struct DashboardTopBar {
    using Contribution = std::function<QWidget*(const shell::ui::ScreenContext&, QWidget* parent)>;
};

} // namespace vp::backoffice::ui
