/*
 * Turns the controller's sync status into one line of text and an icon, and starts a run on a
 * click. Free functions work out the wording, the icon name and the click's report from a status,
 * and the widget puts them on a button and a busy bar. The status stays with the shared
 * controller: refresh reads it afresh after each status signal, on each timer tick and once at
 * construction. A click goes through syncNow, which waits for the run without blocking and then
 * reports from the status the controller holds at that moment.
 */
#include "sync/ui/sync_status_tile.h"

#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace vp::sync::ui {

namespace {

// The time since the last success is worked out again this often while the tile shows.
constexpr int kAgeRefreshMs = 30'000;
constexpr int kIconSize = 20;
// A long failure message is cut with "…" past this width, so the shop's name in the same bar
// keeps its room; the whole line stays in the tooltip.
constexpr int kMaxTextWidth = 360;

// The answer is relative to the clock, so it goes stale although the status has not changed; this
// is why the tile refreshes on a timer as well as on signals.
std::string lastSynced(const SyncStatus& status, const Clock& clock)
{
    if (!status.lastOk)
        return "not yet";
    return shell::formatTimeAgo(sql::DateTime::fromMs(status.lastOk->toMSecsSinceEpoch()), clock);
}

} // namespace

std::string syncTileText(const SyncStatus& status, const Clock& clock)
{
    switch (status.phase) {
    case SyncPhase::off:
        return {};
    case SyncPhase::syncing:
        return "Syncing…";
    case SyncPhase::idle:
        return shell::desktopWording("Synced " + lastSynced(status, clock) + ". Tap to sync now.");
    case SyncPhase::error:
        // The message is optional: without one the line begins "Sync failed (last synced ".
        return shell::desktopWording(status.message.value_or("Sync failed") + " (last synced " +
                                     lastSynced(status, clock) + "). Tap to try again.");
    }
    // The switch has no default, so a compiler that checks enum switches can point out a phase
    // added later; this return covers a value outside the enum.
    return {};
}

std::string syncTileIcon(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::idle:
        return "cloud_done";
    case SyncPhase::error:
        return "cloud_off";
    case SyncPhase::off:
    case SyncPhase::syncing:
        return {};
    }
    return {};
}

std::string syncTileResult(const SyncStatus& status)
{
    if (status.phase == SyncPhase::error)
        return status.message.value_or("Sync failed");
    // A run that ended with this device removed from the shop says so, not "Synced".
    if (status.phase == SyncPhase::off && status.message)
        return *status.message;
    return "Synced";
}

SyncStatusTile::SyncStatusTile(state::Container& container, bool compact, QWidget* parent)
    : QWidget(parent), controller_(container.read(syncControllerProvider)), clock_(container.read(clockProvider)),
      compact_(compact), button_(new QToolButton(this)), progress_(new QProgressBar(this)),
      ageTimer_(new QTimer(this))
{
    setObjectName("syncStatusTile");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kit::space::sm);
    // A small indeterminate bar while a run is on.
    progress_->setObjectName("syncProgress");
    // A minimum and maximum both 0 make QProgressBar a busy indicator, with no percentage to keep
    // up to date.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(compact_ ? 20 : 24, 4);
    row->addWidget(progress_, 0, Qt::AlignVCenter);
    button_->setObjectName("syncStatusButton");
    button_->setAutoRaise(true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setIconSize(QSize(kIconSize, kIconSize));
    button_->setToolButtonStyle(compact_ ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button_->setFont(kit::themeFont(kit::TextStyle::small, font()));
    row->addWidget(button_, 0, Qt::AlignVCenter);

    connect(button_, &QToolButton::clicked, this, shell::guarded([this] { syncNow(); }));
    // The signal's status is ignored and refresh asks the controller, so signals and timer ticks
    // share one path. With the tile as context, the connection ends when the tile is destroyed.
    connect(controller_.get(), &SyncController::statusChanged, this,
            [this](const SyncStatus&) { shell::runScreenGuarded([this] { refresh(); }); });
    connect(ageTimer_, &QTimer::timeout, this, [this] { shell::runScreenGuarded([this] { refresh(); }); });
    ageTimer_->start(kAgeRefreshMs);
    refresh();
}

// Gives the whole line even where the button shows it cut or, in compact form, shows no text.
QString SyncStatusTile::text() const
{
    return QString::fromStdString(syncTileText(controller_->status(), *clock_));
}

void SyncStatusTile::refresh()
{
    const SyncStatus& status = controller_->status();
    const QString line = text();
    // Only the widget is hidden while sync is off; its connections stay, so a later phase change
    // brings it back.
    setVisible(status.phase != SyncPhase::off);
    iconName_ = syncTileIcon(status.phase);
    const bool syncing = status.phase == SyncPhase::syncing;
    progress_->setVisible(syncing);
    if (iconName_.empty())
        button_->setIcon(QIcon());
    else
        button_->setIcon(kit::icon(iconName_, status.phase == SyncPhase::error ? kit::IconColour(kit::ThemeRole::error)
                                                                               : kit::IconColour(kit::ThemeRole::primary)));
    // Compact, the text is the tooltip; while syncing the bar alone shows, with the text beside
    // it in the wide form.
    button_->setText(compact_ ? QString() : button_->fontMetrics().elidedText(line, Qt::ElideRight, kMaxTextWidth));
    button_->setToolTip(line);
    button_->setAccessibleName(line);
    // Compact while syncing is the one case that hides the button, so the bar needs the tooltip
    // too.
    button_->setVisible(!compact_ || !syncing);
    progress_->setToolTip(line);
}

void SyncStatusTile::syncNow()
{
    // The continuation runs on the application object's thread, where widgets may be touched. It
    // takes the future itself, not a result, so it is also called when the run ended with an
    // exception.
    controller_->syncNow().then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<void> done) {
                                    shell::runScreenGuarded([&] {
                                        // The future has already finished, so this does not block;
                                        // it rethrows an exception stored by the run, inside the
                                        // guard.
                                        done.waitForFinished();
                                        if (isVisible())
                                            kit::showMessage(this, syncTileResult(controller_->status()));
                                    });
                                }));
}

} // namespace vp::sync::ui
