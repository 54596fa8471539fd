/*
 * Offers an update, then installs it in place or hands its download to the browser.
 * showUpdateDialog picks the way up front and acts once the person agrees. installUpdate chains
 * the download, the start of the installer and the end of the program behind a progress dialog; a
 * failed download or start goes to one handler that closes the dialog and turns to the browser.
 * checkForUpdatesNow fetches by itself and answers with a message or the dialog. The callbacks
 * outlast these functions, so they hold pages through QPointer, but the container by reference,
 * which must outlive them.
 */
#include "backoffice/ui/update_dialog.h"

#include "backoffice/update_check.h"
#include "backoffice/update_download.h"
#include "backoffice/update_site.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "platform/installer.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// The installer service, or none when the platform has none (then nothing installs here).
std::shared_ptr<Installer> installerOrNone(state::Container& container)
{
    // An exception from the read becomes null, which installerCanRun takes as a no.
    try {
        return container.read(installerProvider);
    } catch (...) {
        return nullptr;
    }
}

bool installerCanRun(const std::shared_ptr<Installer>& installer) { return installer && installer->canRun(); }

// Opens the download in the browser; a link nobody took is logged, since the message on the
// page already told the person where the update is.
void openInBrowser(state::Container& container, const UpdateInfo& info)
{
    shell::runGuarded([&] {
        const auto installer = installerOrNone(container);
        const std::string url =
            browserDownloadUrl(info, container.read(updateNetworkProvider), installerCanRun(installer));
        // StrictMode makes a malformed address an invalid QUrl instead of letting Qt repair it
        // into a different one.
        container.read(urlOpenerProvider)->openOrThrow(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    });
}

QWidget* dialogOwner(QWidget* page)
{
    // With no page the navigator's window is the owner, then whichever window is active; the last
    // may be null, which leaves the dialog without a parent.
    if (page)
        return page->window();
    if (auto* nav = navigator())
        return nav->window();
    return QApplication::activeWindow();
}

// A dialog of fixed width sizes itself from its layout's minimum, which does not follow a
// wrapped label's height for width: the label is given the height its text needs there.
void fitToWidth(QLabel* label, QDialog* dialog, QVBoxLayout* column)
{
    const QMargins margins = column->contentsMargins();
    // Reads the dialog's minimum width, so setFixedWidth has to come before this call, and the
    // label must already hold its text.
    label->setMinimumHeight(label->heightForWidth(dialog->minimumWidth() - margins.left() - margins.right()));
}

} // namespace

const state::Provider<std::function<void(int)>> endProgramProvider([](auto&) -> std::function<void(int)> {
    // exit only tells the event loop to stop and then returns, so code after the call still runs.
    return [](int exitCode) { QCoreApplication::exit(exitCode); };
});

std::string updateDialogTitle(const UpdateInfo& info) { return "Vostrapine " + info.version + " is available"; }

std::string updateDialogText(const UpdateInfo& info, bool inPlace)
{
    std::string text = info.notes.empty() ? "A new version is ready." : info.notes;
    text += "\n\nYour records are kept when you update.";
    text += inPlace ? " Vostrapine downloads the update, closes, installs it and opens again by itself."
                    : " When the download finishes, open it and follow the steps.";
    return text;
}

std::string latestVersionMessage(const std::string& version) { return "You have the latest version (" + version + ")."; }

void showUpdateDialog(QWidget* page, state::Container& container, const UpdateInfo& info)
{
    // Decided once and captured below, so the text the person reads and what the button then does
    // cannot differ.
    const bool inPlace =
        canInstallInPlace(info, container.read(updateNetworkProvider), installerCanRun(installerOrNone(container)));
    const QString title = QString::fromStdString(updateDialogTitle(info));
    // The page may be destroyed while the dialog is open; the pointer is then null, and
    // dialogOwner finds another window.
    QPointer<QWidget> screen(page);
    auto made = newAnswerDialog<bool>(dialogOwner(page), "updateDialog", title,
                                      [screen, &container, info, inPlace](std::optional<bool> update) {
                                          // No answer means the dialog was closed without "Update
                                          // now".
                                          if (!update)
                                              return;
                                          if (inPlace)
                                              installUpdate(screen, container, info);
                                          else
                                              openInBrowser(container, info);
                                      });
    QDialog* dialog = made.dialog;
    dialog->setModal(true);
    dialog->setFixedWidth(440);
    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    auto* text = plainText(updateDialogText(info, inPlace), TextStyle::body, dialog);
    text->setObjectName("updateText");
    fitToWidth(text, dialog, col);
    col->addWidget(text);
    auto buttons = addDialogButtons(dialog, col, 24);
    buttons.cancel->setText("Later");
    buttons.cancel->setObjectName("laterButton");
    auto* now = addMainButton(buttons, "Update now", "updateNowButton");
    // The answer is stored before accept, because the callback above takes an empty one as a
    // refusal.
    QObject::connect(now, &QPushButton::clicked, dialog, [dialog, answer = made.answer] {
        *answer = true;
        dialog->accept();
    });
    // open returns at once; the rest happens in the callbacks, so nothing here may depend on a
    // local variable staying alive.
    dialog->open();
}

UpdateProgressDialog::UpdateProgressDialog(const UpdateInfo& info, QWidget* parent) : QDialog(parent)
{
    setObjectName("updateProgressDialog");
    setModal(true);
    setFixedWidth(420);
    const QString title = QString::fromStdString("Updating to Vostrapine " + info.version);
    setWindowTitle(title);
    // Nothing of the window's frame closes it either.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* col = dialogColumn(this, title, 0);
    col->addSpacing(space::md);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("updateProgressBar");
    bar_->setTextVisible(false);
    col->addWidget(bar_);
    col->addSpacing(12);
    status_ = plainText("", TextStyle::body, this);
    status_->setObjectName("updateProgressStatus");
    col->addWidget(status_);
    col->addSpacing(8);
    auto* note = plainText("Vostrapine will close, install the update and open again. Your records are kept.",
                           TextStyle::body, this, true);
    note->setObjectName("updateProgressNote");
    fitToWidth(note, this, col);
    col->addWidget(note);
    // Starts with the busy bar and the text for a download that has not yet reported a fraction.
    setFraction(std::nullopt);
}

void UpdateProgressDialog::setFraction(std::optional<double> fraction)
{
    status_->setText(QString::fromStdString(downloadProgressText(fraction)));
    // From 1.0 on the bytes are all there but the check of the file is still running, for a time
    // nobody can tell. A range of 0 to 0 makes Qt show a busy bar, and isIndefinite recognises it
    // by that maximum.
    if (!fraction || *fraction >= 1.0) {
        bar_->setRange(0, 0);
        return;
    }
    // Sets the range again on each call, since the bar may still be the busy one. A fraction of
    // 0.25 gives 250 of 1000, beside the text with 25%.
    bar_->setRange(0, 1000);
    bar_->setValue(static_cast<int>(std::clamp(*fraction, 0.0, 1.0) * 1000.0));
}

void UpdateProgressDialog::finishWork()
{
    // Set before done, so that a closeEvent or reject reached while closing is let through rather
    // than refused.
    closing_ = true;
    done(QDialog::Rejected);
}

QString UpdateProgressDialog::statusText() const { return status_->text(); }

bool UpdateProgressDialog::isIndefinite() const { return bar_->maximum() == 0; }

void UpdateProgressDialog::reject()
{
    // QDialog sends Escape here, so without the flag the key would close the dialog while the
    // download goes on.
    if (closing_)
        QDialog::reject();
}

void UpdateProgressDialog::closeEvent(QCloseEvent* event)
{
    if (closing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void installUpdate(QWidget* page, state::Container& container, const UpdateInfo& info)
{
    QPointer<QWidget> screen(page);
    auto* dialog = new UpdateProgressDialog(info, dialogOwner(page));
    // The dialog deletes itself once closed, which is why the callbacks below reach it through a
    // QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QPointer<UpdateProgressDialog> shown(dialog);
    // Copied into the continuation, so it carries its own copy of the update. The log is written
    // first, and the browser opens even when the page is gone and the message has nowhere to show.
    const auto fail = [screen, shown, &container, info](std::exception_ptr error) {
        shell::writeLog("update", error, shell::captureStackTrace());
        if (shown)
            shown->finishWork();
        if (screen)
            showMessage(screen, kInstallFailedMessage);
        openInBrowser(container, info);
    };
    // The services are read inside the try, so a platform without an installer ends in fail like a
    // broken download. They are taken before the download starts, and the continuation keeps its
    // own copies of them.
    try {
        const auto installer = container.read(installerProvider);
        const auto endProgram = container.read(endProgramProvider);
        const std::string folder = updateDownloadFolder(container.read(pathsProvider)->temporaryFolder());
        downloadUpdate(info, container.read(updateNetworkProvider), folder,
                       [shown](double fraction) {
                           if (shown)
                               shown->setFraction(fraction);
                       })
            .then(qApp, [installer, endProgram, fail](QFuture<std::string> done) {
                // result rethrows whatever stopped the download, so that error and one thrown by
                // the installer's start share a handler. The continuation runs in qApp's thread,
                // where widgets may be touched.
                try {
                    const std::string file = done.result();
                    installer->start(file, silentInstallerArguments());
                } catch (...) {
                    fail(std::current_exception());
                    // Without this return the program would end although no installer had started.
                    return;
                }
                // The installer replaces the program, so the program ends the normal way: the
                // screens go and the database is closed.
                endProgram(0);
            });
    } catch (...) {
        fail(std::current_exception());
    }
}

void checkForUpdatesNow(QWidget* page, state::Container& container)
{
    QPointer<QWidget> screen(page);
    showMessage(page, kCheckingForUpdates);
    const auto hideChecking = [screen] {
        if (!screen)
            return;
        // Only the checking message is dismissed; another message that took its place in the
        // meantime stays.
        if (auto* bar = SnackBarHost::of(screen); bar && bar->currentText() == QLatin1String(kCheckingForUpdates))
            bar->dismissCurrent();
    };
    const auto& version = container.read(appVersionProvider);
    fetchUpdateInfo(container.read(updateNetworkProvider), version.hasValue() ? version.value() : std::string())
        .then(qApp, [screen, &container, hideChecking](QFuture<std::optional<UpdateInfo>> done) {
            std::optional<UpdateInfo> info;
            try {
                // result throws when the fetch failed, which is different from an empty info: that
                // one means the check worked and found nothing newer.
                info = done.result();
            } catch (...) {
                hideChecking();
                // A person who has left the page is not told about a check they no longer wait
                // for.
                if (screen && screen->isVisible())
                    showMessage(screen, kCouldNotCheck);
                return;
            }
            shell::runGuarded([&] {
                // Comes before the page is looked at, so the banner's provider asks again even
                // when the page is gone. That is a second fetch; the info found here is not handed
                // over to it. A failed check does not get this far and leaves the banner as it
                // was.
                checkAgain(container);
                hideChecking();
                if (!screen || !screen->isVisible())
                    return;
                if (!info) {
                    const auto& v = container.read(appVersionProvider);
                    showMessage(screen, latestVersionMessage(v.hasValue() ? v.value() : std::string()));
                    return;
                }
                showUpdateDialog(screen, container, *info);
            });
        });
}

} // namespace vp::backoffice::ui
