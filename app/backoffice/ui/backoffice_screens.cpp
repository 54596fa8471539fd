/*
 * Hooks the back office into the shell by filling a registry with a tab, a page, menu entries, a
 * shortcut, a route and slot contents. registerBackofficeScreens is the way in and calls the
 * support and update functions itself, so calling those two as well would register their entries
 * twice. The lambdas handed over build or open a screen from the context or container they are
 * given when they are called. String ids tie the pieces together, such as the pageId that names
 * the backup page and the version line that looks for "check_updates".
 */
#include "backoffice/ui/backoffice_screens.h"

#include "backoffice/due_reminder_service.h"
#include "backoffice/ui/backup_schedule.h"
#include "backoffice/ui/backup_screen.h"
#include "backoffice/ui/feature_request_dialog.h"
#include "backoffice/ui/help_links.h"
#include "backoffice/ui/problem_report_dialog.h"
#include "backoffice/ui/routes.h"
#include "backoffice/ui/reports_screen.h"
#include "backoffice/ui/home_dashboard.h"
#include "backoffice/ui/restore_flow.h"
#include "backoffice/ui/update_banner.h"
#include "backoffice/ui/update_dialog.h"
#include "backoffice/update_check.h"
#include "kit/icon.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "shell/error_hooks.h"
#include "shell/ui/database_error_view.h"
#include "shell/ui/home_shell.h"
#include "shell/ui/more_menu.h"
#include "shell/ui/setup_screen.h"

#include <QPointer>
#include <QPushButton>

namespace vp::backoffice::ui {

using shell::ui::LowestRole;
using shell::ui::ScreenContext;

void registerBackofficeScreens(shell::ui::ScreenRegistry& registry)
{
    // makePage returns a page that has no parent yet, so its caller has to take it over.
    registry.addTab({.id = "reports",
                     .label = "Reports",
                     .icon = "insights",
                     .lowestRole = LowestRole::manager,
                     .makePage = [](const ScreenContext& c) { return new ReportsScreen(c); },
                     .before = "more"});
    registry.addShortcut({.id = "refresh_reports",
                          .keys = {"F5"},
                          .lowestRole = LowestRole::manager,
                          .run = [](const ScreenContext&, QWidget* page) {
                              // qobject_cast gives null when the page in hand is not the Reports
                              // tab, and also for a null page. Returning false then says that the
                              // key did nothing here.
                              auto* reports = qobject_cast<ReportsScreen*>(page);
                              if (!reports)
                                  return false;
                              reports->refresh();
                              return true;
                          }});
    registry.addPage({.id = "backup",
                      .label = "Backup & restore",
                      .icon = "backup",
                      .lowestRole = LowestRole::owner,
                      .makePage = [](const ScreenContext& c) { return new BackupScreen(c); }});
    // pageId must equal the id of the page added above. The role limit stands on both the page and
    // the entry, so change the two together.
    registry.addMoreEntry({.id = "backup",
                           .title = "Backup & restore",
                           .subtitle = "Google Drive, Dropbox or USB",
                           .icon = "backup",
                           .lowestRole = LowestRole::owner,
                           .pageId = "backup",
                           .before = "garment_tags"});
    registerHomeDashboard(registry);
    // The shell becomes the schedule's parent, so Qt deletes the schedule, and with it the hourly
    // timer, together with the shell. Its constructor starts the first backup by itself, which is
    // why no call follows.
    registry.addShellCompanion([](const ScreenContext& c, QWidget* shell) {
        new BackupSchedule(c.container, shell);
        // The reminders belong to the program's run, not to this shell: they go on behind the
        // lock screen. Starting them again with the next sign-in does nothing.
        startDueReminders(c.container);
    });
    // The same button on set-up and on the page of a database that cannot be opened; only the
    // checks before the restore differ.
    const auto restoreButton = [](RestoreKind kind) {
        // The outer lambda fixes the kind and returns the function that a slot takes, so one body
        // serves both slots. The kind is captured by value because the outer call has returned by
        // the time this function runs.
        return [kind](state::Container& container, QWidget* page) -> QWidget* {
            auto* button = new QPushButton("Restore from a backup", page);
            button->setObjectName("restoreFromBackupButton");
            button->setIcon(kit::icon("restore", kit::ThemeRole::primary));
            button->setMinimumHeight(48);
            // The button is also the context of the connection, so the handler goes when the
            // button does. The container is held by reference and has to outlive the button.
            QObject::connect(button, &QPushButton::clicked, button, shell::guarded([&container, page, button, kind] {
                                 // Switched off before the restore starts, so that a second click
                                 // cannot start another one beside it.
                                 button->setEnabled(false);
                                 // The callback may run after the page and its button are gone.
                                 // QPointer turns null when the button is deleted, and the
                                 // callback then does nothing.
                                 restoreFromBackupFile(page, container, kind, [b = QPointer<QPushButton>(button)] {
                                     if (b)
                                         b->setEnabled(true);
                                 });
                             }));
            return button;
        };
    };
    registry.fill<shell::ui::SetupWaysInSlot>(restoreButton(RestoreKind::firstRun));
    registry.fill<shell::ui::DatabaseErrorWaysSlot>(restoreButton(RestoreKind::databaseUnreadable));
    registerSupportEntries(registry);
    registerUpdateCheck(registry);
}

// No entry here sets lowestRole, so the default of the entry type applies. The help page and the
// chat set opensOutside; the two dialogs do not.
void registerSupportEntries(shell::ui::ScreenRegistry& registry)
{
    // Dialogs and messages go over the page stack, which closes them when the user signs out.
    registry.addRoute<SetupHelpChat>(
        [](const ScreenContext& c, const SetupHelpChat&) { openSetupHelpChat(c.container, kit::navigator()); });
    registry.addMoreEntry({.id = "help",
                           .title = "Help & guides",
                           .subtitle = "Step-by-step guides with pictures, and a PDF to print",
                           .icon = "menu_book",
                           .action = [](const ScreenContext& c) { openHelpPage(c.container, kit::navigator()); },
                           .opensOutside = true});
    // Goes through the SetupHelpChat route registered above instead of calling the chat directly,
    // so this entry and whatever else opens the route end up in the same place.
    registry.addMoreEntry({.id = "setup_help",
                           .title = "Get help setting up",
                           .subtitle = "Message us on WhatsApp. We can load your price list for you.",
                           .icon = "support_agent",
                           .action = [](const ScreenContext& c) { c.screens.open(c, SetupHelpChat{}); },
                           .opensOutside = true});
    registry.addMoreEntry({.id = "feature_request",
                           .title = "Suggest a feature",
                           .subtitle = "Tell us what you need. A co-founder will reach out to you.",
                           .icon = "lightbulb",
                           .action = [](const ScreenContext& c) {
                               showFeatureRequestDialog(c.container, kit::navigator());
                           }});
    registry.addMoreEntry({.id = "problem_report",
                           .title = "Report a problem",
                           .subtitle = "Something not working? Tell us, with the details we need to fix it.",
                           .icon = "warning",
                           .action = [](const ScreenContext& c) {
                               showProblemReportDialog(c.container, kit::navigator());
                           }});
}

void registerUpdateCheck(shell::ui::ScreenRegistry& registry)
{
    registry.fill<shell::ui::HomeShellTopSlot>(
        [](const ScreenContext& c, QWidget* parent) -> QWidget* { return new UpdateBanner(c.container, parent); });
    registry.addMoreEntry({.id = "check_updates",
                           .title = "Check for updates",
                           .subtitle = "Vostrapine ",
                           .icon = "system_update_alt",
                           .action = [](const ScreenContext& c) {
                               // Without a navigator there is no current page to ask for, and a
                               // null widget is passed on instead.
                               auto* nav = kit::navigator();
                               checkForUpdatesNow(nav ? nav->current() : nullptr, c.container);
                           }});
    registry.fill<shell::ui::MoreEntryLineSlot>(
        [](const std::string& entryId, state::RebuildScheduler& watcher) -> std::optional<std::string> {
            // nullopt means that this function has no line for that entry. It leaves before the
            // version is watched.
            if (entryId != "check_updates")
                return std::nullopt;
            // Watched rather than read once, so the line can be built again when the version
            // arrives. Until then it is the bare product name; with a version of "2.1" it reads
            // "Vostrapine 2.1".
            const auto& version = watcher.watch(appVersionProvider);
            return "Vostrapine " + (version.hasValue() ? version.value() : std::string());
        });
}

} // namespace vp::backoffice::ui
