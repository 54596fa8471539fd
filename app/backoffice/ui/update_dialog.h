#pragma once

// The update dialog, the progress dialog of an install in place, and "Check for updates".

#include "backoffice/update_manifest.h"
#include "platform/state/container.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;

namespace vp::backoffice::ui {

inline constexpr const char* kCheckingForUpdates = "Checking for updates…";
inline constexpr const char* kCouldNotCheck = "Couldn't check. Connect to the internet and try again.";
inline constexpr const char* kInstallFailedMessage =
    "The update couldn't be installed from here, so it's opening in your browser: when the download finishes, "
    "open it and follow the steps.";

// "Vostrapine " + version + " is available".
std::string updateDialogTitle(const UpdateInfo& info);
// The notes (or "A new version is ready."), that records are kept, and what "Update now" does.
std::string updateDialogText(const UpdateInfo& info, bool inPlace);
// "You have the latest version (" + the version + ")."
std::string latestVersionMessage(const std::string& version);

// The dialog over the page: "Later" closes it; "Update now" installs in place when the update
// allows it (canInstallInPlace with the installer service), else opens its download in the
// browser.
void showUpdateDialog(QWidget* page, state::Container& container, const UpdateInfo& info);

// How the program ends once the installer has started: QCoreApplication::exit with the code,
// after which the program's start takes the screens and the database down in order, as when
// its window closes. Tests put a recorder in its place, as the test process must go on.
extern const state::Provider<std::function<void(int exitCode)>> endProgramProvider;

// Downloads and checks the installer under a progress dialog that cannot be dismissed, starts
// it and ends the program with exit code 0. Whatever fails is logged under "update", the
// dialog closes, the page says so and the browser opens the download instead.
void installUpdate(QWidget* page, state::Container& container, const UpdateInfo& info);

// "Check for updates": asks the maker's site now and says what it found, or shows the dialog.
void checkForUpdatesNow(QWidget* page, state::Container& container);

// What the person sees while installUpdate works. Escape, the window's close and clicks
// elsewhere leave it open; only finishWork closes it.
class UpdateProgressDialog : public QDialog {
    Q_OBJECT
public:
    UpdateProgressDialog(const UpdateInfo& info, QWidget* parent);

    // The fraction received, or none before the first.
    void setFraction(std::optional<double> fraction);
    void finishWork();

    QString statusText() const;
    bool isIndefinite() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_;
    QLabel* status_;
    bool closing_ = false;
};

} // namespace vp::backoffice::ui
