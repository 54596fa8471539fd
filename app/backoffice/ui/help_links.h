#pragma once

#include "platform/state/container.h"

class QWidget;

namespace vp::backoffice::ui {

// The makers' help page in the web browser, and the WhatsApp chat asking them to load the shop's
// price list ("my shop" while the shop has no name). When no program opens the link, a message
// over `page` says so, with the system's reason.
void openHelpPage(state::Container& container, QWidget* page);
void openSetupHelpChat(state::Container& container, QWidget* page);

} // namespace vp::backoffice::ui
