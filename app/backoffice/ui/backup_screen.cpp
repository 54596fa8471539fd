/*
 * Builds the backup page and runs its three actions: choosing the folder, backing up and
 * restoring. Choosing and backing up do their database work in a job, whose continuation comes
 * back to the application's thread before it touches a widget. The actions do not write the labels
 * themselves; refresh watches the settings and fills the labels from them. busy_ is set at the
 * start of a backup or restore and stays set through a folder picker in between. A backup that
 * finds no folder opens the picker and then tries once more.
 */
#include "backoffice/ui/backup_screen.h"

#include "backoffice/backup_job.h"
#include "backoffice/backups.h"
#include "backoffice/ui/restore_flow.h"
#include "database/database_providers.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "platform/platform_services.h"
#include "platform/state/rebuild_scheduler.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/permissions.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

constexpr const char* kBackupFailedMessage =
    "That didn't work. Check the backup folder is still there (USB stick in, Google Drive or Dropbox running) and "
    "try again.";

// A null map, as before the settings have loaded, gives nullopt just like a missing key. A key
// stored with an empty value still gives an empty string, so the caller has to test for that
// itself.
std::optional<std::string> settingIn(const db::SettingsMap* settings, const char* key)
{
    if (!settings)
        return std::nullopt;
    const auto it = settings->find(key);
    return it == settings->end() ? std::nullopt : std::optional<std::string>(it->second);
}

QPushButton* fullWidthButton(const QString& text, const char* objectName, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    if (filled)
        button->setProperty("vpFill", "primary");
    button->setMinimumHeight(48);
    return button;
}

} // namespace

BackupScreen::BackupScreen(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), container_(context.container)
{
    setObjectName("backupScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    addPageTitleBar(this, outer, "Backup & restore");
    QWidget* body = addCentredScrollColumn(outer, 640).column;
    auto* col = new QVBoxLayout(body);
    col->setSpacing(space::md);

    auto* last = new QWidget(body);
    auto* lastCol = new QVBoxLayout(last);
    lastCol->setContentsMargins(0, 0, 0, 0);
    lastBackup_ = plainText("", TextStyle::body, last);
    lastBackup_->setObjectName("lastBackupText");
    phoneCopy_ = plainText("", TextStyle::small, last, true);
    phoneCopy_->setObjectName("phoneCopyText");
    lastCol->addWidget(lastBackup_);
    lastCol->addWidget(phoneCopy_);
    auto* lastCard = new SectionCard("Last backup", last, nullptr, body);
    lastCard->setObjectName("lastBackupCard");
    col->addWidget(lastCard);

    auto* where = new QWidget(body);
    auto* whereCol = new QVBoxLayout(where);
    whereCol->setContentsMargins(0, 0, 0, 0);
    whereCol->setSpacing(space::sm);
    // A path the user picked: plain text, cut nowhere but wrapped.
    folder_ = plainText("", TextStyle::body, where);
    folder_->setObjectName("backupFolderText");
    folder_->setWordWrap(true);
    whereCol->addWidget(folder_);
    auto* tip = plainText("Tip: choose your Google Drive or Dropbox folder (installed on this PC) so every backup also "
                          "goes to the cloud. A USB stick works too. Vostrapine backs up automatically once a day and "
                          "keeps the last 14 backups.",
                          TextStyle::small, where, true);
    tip->setObjectName("backupTip");
    tip->setWordWrap(true);
    whereCol->addWidget(tip);
    chooseFolder_ = new QPushButton("Choose folder", where);
    chooseFolder_->setObjectName("chooseFolderButton");
    chooseFolder_->setMinimumHeight(kControlHeight);
    // Room for the longer of its two texts, so the button keeps its size when the folder is set.
    chooseFolder_->setMinimumWidth(chooseFolder_->fontMetrics().horizontalAdvance("Change folder") + 2 * space::lg);
    whereCol->addWidget(chooseFolder_, 0, Qt::AlignLeft);
    auto* folderCard = new SectionCard("Backup folder", where, nullptr, body);
    folderCard->setObjectName("backupFolderCard");
    col->addWidget(folderCard);

    col->addSpacing(space::sm);
    backUpNow_ = fullWidthButton("Back up now", "backUpNowButton", true, body);
    col->addWidget(backUpNow_);
    restore_ = fullWidthButton("Restore from a backup file", "restoreButton", false, body);
    col->addWidget(restore_);
    progress_ = new QProgressBar(body);
    progress_->setObjectName("busyBar");
    // A range of 0 to 0 makes QProgressBar show a moving busy mark instead of a share done, since
    // the job reports no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    progress_->hide();
    col->addWidget(progress_);
    col->addStretch();

    connect(chooseFolder_, &QPushButton::clicked, this, shell::guarded([this] { chooseFolder(); }));
    connect(backUpNow_, &QPushButton::clicked, this, shell::guarded([this] { runBackupNow(); }));
    connect(restore_, &QPushButton::clicked, this, shell::guarded([this] { restoreFromBackup(); }));

    // Made before the first refresh, which watches through it, and after the labels and buttons,
    // which refresh writes to.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { shell::runScreenGuarded([this] { refresh(); }); });
    refresh();
}

void BackupScreen::refresh()
{
    const db::SettingsMap* settings = scheduler_->watch(shell::settingsProvider).valueOrNull();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto last = readBackupTime(settingIn(settings, kLastBackupAtSetting), zone);
    lastBackup_->setText(last ? QString::fromStdString(shell::formatDateTime(sql::DateTime::fromMs(*last)))
                              : QStringLiteral("Never. Back up today."));
    const auto phone = readBackupTime(settingIn(settings, "last_phone_snapshot_at"), zone);
    phoneCopy_->setText(phone ? QString::fromStdString("Copy for Google backup updated " +
                                                       shell::formatDateTime(sql::DateTime::fromMs(*phone)))
                              : QString());
    phoneCopy_->setVisible(phone.has_value());
    const auto folder = settingIn(settings, kBackupFolderSetting);
    // An empty stored folder counts as not set. The reminder card follows the same rule, so the
    // page and the card agree.
    const bool set = folder && !folder->empty();
    folder_->setText(set ? QString::fromStdString(*folder) : QStringLiteral("Not set"));
    chooseFolder_->setText(set ? QStringLiteral("Change folder") : QStringLiteral("Choose folder"));
}

void BackupScreen::setBusy(bool busy)
{
    busy_ = busy;
    // Disabling the buttons stops clicks, while busy_ also stops runBackupNow and
    // restoreFromBackup when they are called from code. chooseFolder has no such check, because
    // runBackupNow calls it while busy_ is set.
    for (QPushButton* b : {chooseFolder_, backUpNow_, restore_})
        b->setEnabled(!busy);
    progress_->setVisible(busy);
}

// Chains two steps: the answer of the dialog, then the write on the database worker. The optional
// callback gets true once the folder is stored, and false when the user cancels or is refused. The
// page's own button passes none.
void BackupScreen::chooseFolder(std::function<void(bool chosen)> then)
{
    container_.read(fileDialogsProvider)
        ->chooseFolder("Choose the backup folder", "Use this folder")
        .then(QCoreApplication::instance(), whileAlive(this, [this, then = std::move(then)](QFuture<ChosenPath> picked) {
            // An exception that leaves a continuation would end up in the future returned by
            // then(), which is not kept here. runGuarded takes it inside the continuation instead.
            shell::runGuarded([&] {
                const ChosenPath path = picked.result();
                if (!path) {
                    if (then)
                        then(false);
                    return;
                }
                // Read here and copied into the job, so that the job uses neither the container
                // nor the screen while it runs.
                const auto actor = container_.read(shell::currentUserProvider)->state();
                container_.read(db::databaseProvider)
                    ->run([actor, folder = *path](sql::Connection& c) { backoffice::chooseBackupFolder(c, actor, folder); })
                    .then(QCoreApplication::instance(), whileAlive(this, [this, then](QFuture<void> done) {
                        shell::runGuarded([&] {
                            try {
                                // A QFuture<void> has no result to fetch, so this call is what
                                // rethrows an exception from the job. It does not block, as the
                                // continuation starts only when the job is done.
                                done.waitForFinished();
                            } catch (const shell::PermissionError& e) {
                                // A refusal is shown in its own words and counts as not chosen, so
                                // a backup waiting for the folder ends here.
                                showMessage(this, e.what());
                                if (then)
                                    then(false);
                                return;
                            }
                            if (then)
                                then(true);
                        });
                    }));
            });
        }));
}

void BackupScreen::runBackupNow()
{
    // A call during a running backup or restore is dropped, not queued.
    if (busy_)
        return;
    setBusy(true);
    // The folder is read on the worker, from the database itself: the live map may not have
    // loaded yet, and a folder that is set must never bring up the picker.
    auto backUp = std::make_shared<std::function<void(bool askedForFolder)>>();
    // The step holds itself only weakly; the work in flight keeps it alive.
    *backUp = [this, weak = std::weak_ptr(backUp)](bool askedForFolder) {
        // The lock succeeds because the caller holds a strong pointer: the local variable on the
        // first run, the picker's callback on the second. The strong copy made here then travels
        // in the continuation.
        const auto backUp = weak.lock();
        const auto actor = container_.read(shell::currentUserProvider)->state();
        BackupPlace place;
        try {
            place = {container_.read(pathsProvider)->temporaryFolder(), QTimeZone::systemTimeZone()};
        } catch (...) {
            // The job has not started at this point, so no continuation will end the busy state;
            // it is ended here.
            shell::writeLog("backup", std::current_exception(), shell::captureStackTrace());
            showMessage(this, kBackupFailedMessage);
            setBusy(false);
            return;
        }
        const auto database = container_.read(db::databaseProvider);
        runBackupJob(*database, [actor, place](sql::Connection& c) { return planBackupNow(c, actor, place); }, place)
            .then(QCoreApplication::instance(), whileAlive(this, [this, backUp, askedForFolder, database](QFuture<std::optional<std::string>> done) {
                shell::runGuarded([&] {
                    std::optional<std::string> path;
                    try {
                        // result() rethrows what the job threw. The permission handler must stand
                        // first, as catch (...) would take that exception too: a refusal is shown
                        // as worded and not logged, while other errors are logged and shown as the
                        // general message.
                        path = done.result();
                    } catch (const shell::PermissionError& e) {
                        setBusy(false);
                        showMessage(this, e.what());
                        return;
                    } catch (...) {
                        setBusy(false);
                        shell::writeLog("backup", std::current_exception(), shell::captureStackTrace());
                        showMessage(this, kBackupFailedMessage);
                        return;
                    }
                    if (path) {
                        setBusy(false);
                        showMessage(this, "Backup saved: " + *path);
                        return;
                    }
                    // The picker has already been used once. Stopping here keeps a folder that is
                    // still missing from bringing it up again and again.
                    if (askedForFolder) {
                        setBusy(false);
                        return;
                    }
                    // No folder yet: the picker first; cancelling it ends the action without a word.
                    chooseFolder([this, backUp](bool chosen) {
                        // The busy state is still on from the first run and passes to the second,
                        // which ends it with its own result.
                        if (chosen)
                            (*backUp)(true);
                        else
                            setBusy(false);
                    });
                });
            }));
    };
    (*backUp)(false);
}

void BackupScreen::restoreFromBackup()
{
    if (busy_)
        return;
    setBusy(true);
    // The callback may come after this page has been deleted; the QPointer is then null and no
    // member is touched.
    restoreFromBackupFile(this, container_, RestoreKind::replacing, [self = QPointer<BackupScreen>(this)] {
        if (self)
            self->setBusy(false);
    });
}

} // namespace vp::backoffice::ui
