#pragma once

#include "shell/ui/screen_registry.h"

namespace vp::backoffice::ui {

// The Reports tab (owners and managers) and F5 on it, the Backup & restore page and its More
// entry (owners), the set-up's "Restore from a backup", and the home shell's companion that
// backs up when due, every hour, and starts the due reminders.
void registerBackofficeScreens(shell::ui::ScreenRegistry& registry);

// The update banner atop the home shell and the More entry "Check for updates" (everyone), whose
// second line names the running version. Called by registerBackofficeScreens, last, so the entry
// ends the list of entries for everyone.
void registerUpdateCheck(shell::ui::ScreenRegistry& registry);
// Help and feedback, for everyone: the More entries "Help & guides", "Get help setting up",
// "Suggest a feature" and "Report a problem", and the set-up help chat that the dashboard's
// free set-up offer opens. Called by registerBackofficeScreens.
void registerSupportEntries(shell::ui::ScreenRegistry& registry);

} // namespace vp::backoffice::ui
