/*
 * Decides whether the owner should be warned about backups and shows the warning as a card. The
 * decision is a plain function of settings, user, time and zone, so it can be tried with fixed
 * values; the widget fetches those four and shows the result. Its scheduler runs refresh again
 * when the settings or the current user change, and refresh then rewrites the texts or hides the
 * card. The button opens the backup page.
 */
#include "backoffice/ui/backup_reminder_card.h"

#include "backoffice/backups.h"
#include "backoffice/ui/backup_screen.h"
#include "backoffice/ui/home_dashboard_card.h"
#include "kit/card.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/plain_text.h"
#include "platform/platform_services.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// 86,400,000 milliseconds. The clock and the backup time are both in milliseconds, so their
// difference divides straight into days.
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// Older than this many whole days, the last backup is worth a warning.
constexpr std::int64_t kWarnAfterDays = 2;

} // namespace

std::optional<BackupReminder> backupReminder(const db::SettingsMap* settings, const std::optional<db::User>& user,
                                             std::int64_t nowMs, const QTimeZone& zone)
{
    if (!settings || !user || !shell::isOwner(*user))
        return std::nullopt;
    const auto value = [&](const char* key) -> std::optional<std::string> {
        const auto it = settings->find(key);
        return it == settings->end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // A missing key and an empty value both mean that no folder is chosen. This is tested before
    // the age, so without a folder the advice is to set one up, however old the last backup is.
    const std::string folder = value(kBackupFolderSetting).value_or("");
    if (folder.empty())
        return BackupReminder{"Backups are not set up. Choose your Google Drive or Dropbox folder so your records are "
                              "safe.",
                              "Set up"};
    const auto last = readBackupTime(value(kLastBackupAtSetting), zone);
    // Whole days, cut toward zero: 71 hours is 2 days, 72 hours is 3.
    const std::int64_t age = last ? (nowMs - *last) / kDayMs : 0;
    // A backup time ahead of the clock gives a zero or negative age and so no warning. With a
    // folder but no backup time this test is passed over and the text says "a while"; an age of 72
    // hours gives "No backup for 3 days".
    if (last && age <= kWarnAfterDays)
        return std::nullopt;
    const std::string since = last ? std::to_string(age) + " days" : "a while";
    return BackupReminder{"No backup for " + since + ". Is your backup folder or USB connected?", "Back up"};
}

BackupReminderCard::BackupReminderCard(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName("backupReminderCard");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new DashboardCard(DashboardCard::Tint::warning, this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(kListRowPadX + kCardShadowSide, kListRowPadY, kListRowPadX + kCardShadowSide,
                            kListRowPadY + kCardShadowBottom);
    row->setSpacing(kListRowGap);
    row->addWidget(new IconMark("backup", kIconSize, card, ThemeRole::onErrorContainer), 0, Qt::AlignVCenter);
    text_ = plainText("", TextStyle::body, card);
    text_->setObjectName("backupReminderText");
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    button_ = new QPushButton(card);
    button_->setObjectName("backupReminderButton");
    button_->setProperty("vpFill", "tonal");
    button_->setMinimumHeight(kControlHeight);
    button_->setAutoDefault(false);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QPushButton::clicked, this, shell::guarded([this] {
                if (auto* nav = navigator())
                    nav->push(new BackupScreen(context_));
            }));

    // Made before the first refresh, which watches through it. The label and the button have to
    // exist by then too.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { refresh(); }); });
    hide();
    refresh();
}

void BackupReminderCard::refresh()
{
    const auto* settings = scheduler_->watch(shell::settingsProvider).valueOrNull();
    const auto& user = scheduler_->watch(shell::currentUserProvider)->state();
    // The clock is read, not watched: the age is worked out afresh at each refresh, but passing
    // time does not cause one.
    const auto reminder = backupReminder(settings, user, context_.container.read(clockProvider)->nowMs(),
                                         QTimeZone::systemTimeZone());
    if (reminder) {
        text_->setText(QString::fromStdString(reminder->text));
        button_->setText(QString::fromStdString(reminder->button));
    }
    setVisible(reminder.has_value());
}

} // namespace vp::backoffice::ui
