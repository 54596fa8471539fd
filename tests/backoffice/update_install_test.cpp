// The update's screens: the banner atop the home shell, the update dialog, "Check for updates"
// in the More menu, and the install in place against a local https server that only the
// test's client trusts, with the installer service and the link opener faked.

#include "backoffice/ui/backoffice_screens.h"
#include "backoffice/ui/update_banner.h"
#include "backoffice/ui/update_dialog.h"
#include "backoffice/update_check.h"
#include "backoffice/update_download.h"
#include "backoffice/update_https.h"
#include "backoffice/update_test_server.h"
#include "kit/icon.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "platform/app_version.h"
#include "platform/crypto.h"
#include "shell/ui/home_shell.h"
#include "shell/ui/more_menu.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/dialog_test_support.h"
#include "support/fake_installer.h"
#include "support/fake_platform.h"
#include "support/signed_in_shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace vp::backoffice::ui {
namespace {

using namespace vp::test;

// Serves both as the path on the test server and, through its last part, as the file name expected
// in the download folder.
constexpr const char* kInstallerPath = "/downloads/Vostrapine-Setup-1.7.0.exe";

// 200 KiB of a fixed pattern, the same on every run, so the digest is stable. The values start 3,
// 20, 37 and repeat every 253 bytes, a length that does not line up with power-of-two buffers, so
// a block lost or repeated on the way would alter the content.
QByteArray installerBytes()
{
    QByteArray bytes(200 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 17 + 3) % 253);
    return bytes;
}

// Wires the update code to a local server, a fake installer and a recorded exit, so a whole
// install can run inside the test process. Tests set what the server answers, trigger a check or
// an install, then pump events until a dialog, an opened link or an exit code shows the outcome.
class UpdateScreensTest : public testing::Test, public AppFixture {
public:
    UpdateScreensTest()
    {
        fakes.install(container);
        // The installer is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; the usual one would free memory it does not own.
        container.overrideWithValue(installerProvider, std::shared_ptr<Installer>(&installer, [](Installer*) {}));
        container.overrideWithValue(updateNetworkProvider, server.network());
        // Asking the program to end only records the code here. Really quitting would stop the
        // test run.
        container.overrideWithValue(endProgramProvider, std::function<void(int)>([this](int code) {
                                        exitCodes.push_back(code);
                                    }));
        owner = addUser("Ada", "owner", "1234");
        cashier = addUser("Chi", "cashier", "1234");
        shell::ui::registerShellScreens(screens);
        registerBackofficeScreens(screens);
        // Filled before it is served. `goodUpdate` takes the digest and the size from the same
        // bytes, so the three agree unless a test changes one of them.
        bytes = installerBytes();
        server.answer(kInstallerPath, {.body = bytes});
    }

    // An update that passes all the conditions for installing in place. Tests copy it and spoil
    // one field to reach a single failure.
    UpdateInfo goodUpdate() const
    {
        UpdateInfo info;
        info.version = "1.7.0";
        info.url = server.site() + kInstallerPath;
        info.notes = "Faster receipts.";
        info.sha256 = crypto::sha256Hex(std::string_view(bytes.constData(), bytes.size()));
        info.size = bytes.size();
        return info;
    }

    // Takes only the inner object and wraps it, so `{"version":"1.7.0"}` is served as
    // `{"windows":{"version":"1.7.0"}}`. It replaces the earlier answer but does not cause a
    // fetch; that needs `checkAgain` or a first read.
    void answerManifest(const std::string& windows)
    {
        server.answer(kManifestPath, {.body = QByteArray::fromStdString(R"({"windows":)" + windows + "}")});
    }

    std::string downloadFolder() const { return updateDownloadFolder(tmp.paths().temporaryFolder()); }
    QStringList downloadedFiles() const
    {
        // Hidden files are listed as well, so a leftover partial download shows up whatever its
        // name. A folder that does not exist gives an empty list.
        return QDir(QString::fromStdString(downloadFolder())).entryList(QDir::Files | QDir::Hidden);
    }

    // Runs the events until the program is asked to end, and gives the exit code asked for;
    // 99 when nothing asked within the time.
    int runUntilQuit(int timeoutMs = 8000)
    {
        // Only a code recorded after this point counts, so a second install in the same test is
        // not satisfied by the first one's exit.
        const std::size_t before = exitCodes.size();
        if (!pumpUntil([&] { return exitCodes.size() > before; }, timeoutMs))
            return 99;
        return exitCodes.back();
    }

    // Dialogs are top-level windows, so they are sought in the application and not under the page.
    // One that is closed but not yet deleted does not count, which lets the tests also use this to
    // prove that a dialog is gone.
    QDialog* visibleDialog(const char* name)
    {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
                return d;
        return nullptr;
    }

    // "Update now" of the update dialog shown for the update.
    void pressUpdateNow(QWidget* page, const UpdateInfo& info)
    {
        showUpdateDialog(page, container, info);
        QDialog* dialog = nullptr;
        // A failed assertion in a helper leaves only the helper. The calling test carries on and
        // then fails at its own wait.
        ASSERT_TRUE(pumpUntil([&] { return (dialog = visibleDialog("updateDialog")) != nullptr; }));
        dialog->findChild<QPushButton*>("updateNowButton")->click();
    }

    TestHttpsServer server;
    FakePlatform fakes;
    FakeInstaller installer;
    shell::ui::ScreenRegistry screens;
    db::User owner;
    db::User cashier;
    QByteArray bytes;
    std::vector<int> exitCodes;
};

// `windows` is the inner manifest object given to `answerManifest`. The text and the required flag
// are read only for cases that show the banner.
struct BannerCase {
    const char* name;
    std::string windows;
    bool shown;
    std::string text;
    bool required;
};

TEST_F(UpdateScreensTest, TheBannerAtopTheShellShowsOnlyANewerVersion)
{
    // The expectations count on the running version being below 1.7.0: that makes 1.7.0 newer, and
    // makes a `minVersion` of 1.7.0 turn the offer into a required update.
    const BannerCase cases[] = {
        {"newer", R"({"version":"1.7.0"})", true, "Update available: Vostrapine 1.7.0", false},
        {"required", R"({"version":"2.0.0","minVersion":"1.7.0"})", true,
         "Please update Vostrapine to 2.0.0 to keep everything working.", true},
        {"the same", R"({"version":")" + appVersion() + R"("})", false, "", false},
        {"broken", R"({"version":7})", false, "", false},
    };
    signIn(owner);
    SignedInShell view(container, owner, screens);
    auto* banner = view.shell->findChild<UpdateBanner*>("updateBanner");
    ASSERT_NE(banner, nullptr);
    auto* pages = view.shell->findChild<QStackedWidget*>("tabPages");
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerManifest(c.windows);
        // The first round uses the check the shell starts by itself; the later ones have to ask
        // for a new one because the result is kept.
        if (round++ > 0)
            checkAgain(container);
        // A manifest that cannot be used must also settle as a value, not as an error, or the
        // "broken" round would stop here.
        ASSERT_TRUE(pumpUntil([&] { return container.read(updateInfoProvider).hasValue(); }));
        pumpEvents(20);
        EXPECT_EQ(banner->isVisible(), c.shown);
        if (!c.shown) {
            // A hidden banner must give its space back, so the pages start at the very top of the
            // shell.
            EXPECT_EQ(pages->mapTo(view.shell, QPoint(0, 0)).y(), 0) << "no room taken";
            continue;
        }
        EXPECT_EQ(banner->text().toStdString(), c.text);
        EXPECT_LT(banner->mapTo(view.shell, QPoint(0, 0)).y(), pages->mapTo(view.shell, QPoint(0, 0)).y());
        const auto& colors = kit::currentAppTheme().colors;
        // The banner's colour is looked for by name in its style sheet: the error container when
        // the update is required, the primary container otherwise.
        EXPECT_TRUE(banner->styleSheet().contains((c.required ? colors.errorContainer : colors.primaryContainer).name()));
    }
    // The fetch behind it ran once per round, not once per screen.
    EXPECT_EQ(server.requests(kManifestPath), 4);

    answerManifest(R"({"version":"1.7.0"})");
    checkAgain(container);
    // The last two rounds left the banner hidden, so its becoming visible proves that the new
    // answer has arrived.
    ASSERT_TRUE(pumpUntil([&] { return banner->isVisible(); }));
    QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
    QDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = visibleDialog("updateDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), "Vostrapine 1.7.0 is available");
    dialog->findChild<QPushButton*>("laterButton")->click();
    pumpEvents(20);
    // Opening the dialog and choosing later must not hand anything to the browser.
    EXPECT_TRUE(fakes.urls.opened.empty());
}

TEST_F(UpdateScreensTest, TheCheckIsKeptForTheRunAcrossSignIns)
{
    answerManifest(R"({"version":"1.7.0"})");
    signIn(owner);
    {
        // The inner block destroys the first shell before the next user signs in, so the second
        // banner can only show what the container kept.
        SignedInShell first(container, owner, screens);
        ASSERT_TRUE(pumpUntil([&] { return first.shell->findChild<UpdateBanner*>()->isVisible(); }));
    }
    signIn(cashier);
    SignedInShell second(container, cashier, screens);
    // Gives an unwanted second fetch time to reach the server before the requests are counted.
    pumpEvents(50);
    EXPECT_TRUE(second.shell->findChild<UpdateBanner*>()->isVisible());
    EXPECT_EQ(server.requests(kManifestPath), 1);
}

// Each case changes one thing in `goodUpdate`: an empty `url` or an absent `sha` leaves the good
// value in place. `opened` is the exact address expected in the browser.
struct DialogCase {
    const char* name;
    bool installerRuns;
    std::string url; // "" for the good one
    std::optional<std::string> sha;
    std::string notes;
    std::string lastSentence;
    std::string opened; // what "Update now" hands to the browser; "" when it installs
};

TEST_F(UpdateScreensTest, TheDialogSaysWhatUpdateNowDoesAndDoesIt)
{
    const std::string inPlace = " Vostrapine downloads the update, closes, installs it and opens again by itself.";
    const std::string browser = " When the download finishes, open it and follow the steps.";
    const std::string downloads = server.site() + "/downloads/";
    // Every case fails one condition for installing in place. The update's own address is opened
    // when it is https, even on another site; the downloads page takes over for an http address or
    // when the installer cannot run here. A SHA-256 digest has 64 hex digits, so one of 63 cannot
    // be matched and the install is not tried.
    const DialogCase cases[] = {
        {"this system cannot run the installer", false, "", std::nullopt, "", browser, downloads},
        {"an msi", true, server.site() + "/downloads/v.msi", std::nullopt, "", browser, server.site() + "/downloads/v.msi"},
        {"63 characters", true, "", std::string(63, 'a'), "", browser, server.site() + kInstallerPath},
        {"another site", true, "https://elsewhere.example/downloads/v.exe", std::nullopt, "", browser,
         "https://elsewhere.example/downloads/v.exe"},
        {"http address", true, "http://elsewhere.example/downloads/v.exe", std::nullopt, "", browser, downloads},
    };
    auto* page = new QWidget;
    page->resize(600, 400);
    page->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installer.runs = c.installerRuns;
        fakes.urls.opened.clear();
        UpdateInfo info = goodUpdate();
        if (!c.url.empty())
            info.url = c.url;
        if (c.sha)
            info.sha256 = c.sha;
        // Clears the notes, so the text starts with the standard sentence about a new version.
        // With notes, as in the next test, they take its place.
        info.notes = c.notes;
        showUpdateDialog(page, container, info);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (dialog = visibleDialog("updateDialog")) != nullptr; }));
        EXPECT_EQ(dialog->findChild<QLabel*>("updateText")->text().toStdString(),
                  "A new version is ready.\n\nYour records are kept when you update." + c.lastSentence);
        dialog->findChild<QPushButton*>("updateNowButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return !fakes.urls.opened.empty(); }));
        EXPECT_EQ(fakes.urls.opened.back().toString().toStdString(), c.opened);
        // The browser route must not begin a download of its own first, and no progress dialog may
        // appear either.
        EXPECT_EQ(server.requests(kInstallerPath), 0) << "nothing downloaded";
        EXPECT_EQ(visibleDialog("updateProgressDialog"), nullptr);
    }
    EXPECT_TRUE(installer.started.empty());
    delete page;
}

// Covers the whole path: the dialog's button, the download, the digest check, the installer's
// start and the request to end. It then repeats the install from the file already on disk.
TEST_F(UpdateScreensTest, AGoodDownloadStartsTheInstallerSilentlyAndEndsTheProgram)
{
    installer.runs = true;
    auto* page = new QWidget;
    page->show();
    const UpdateInfo info = goodUpdate();
    showUpdateDialog(page, container, info);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = visibleDialog("updateDialog")) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel*>("updateText")->text().toStdString(),
              "Faster receipts.\n\nYour records are kept when you update. Vostrapine downloads the update, closes, "
              "installs it and opens again by itself.");
    dialog->findChild<QPushButton*>("updateNowButton")->click();
    // Zero is the normal exit code asked for once the installer has started; 99 would mean that
    // nothing asked in time.
    EXPECT_EQ(runUntilQuit(), 0);
    ASSERT_EQ(installer.started.size(), 1u);
    EXPECT_EQ(installer.started[0].file, downloadFolder() + "/Vostrapine-Setup-1.7.0.exe");
    EXPECT_EQ(installer.started[0].arguments, (std::vector<std::string>{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}));
    // Exactly one file under its final name, so no partial copy is left beside it.
    EXPECT_EQ(downloadedFiles(), QStringList{"Vostrapine-Setup-1.7.0.exe"});
    EXPECT_TRUE(fakes.urls.opened.empty());

    // Again with the server gone: the checked file is started without the network.
    server.stop();
    // Skips the dialog and goes straight to the install. The kept file still matches the size and
    // digest in `info`, so it can be used with no server to ask.
    installUpdate(page, container, info);
    EXPECT_EQ(runUntilQuit(), 0);
    ASSERT_EQ(installer.started.size(), 2u);
    EXPECT_EQ(installer.started[1].file, installer.started[0].file);
    // Still the one request of the first install.
    EXPECT_EQ(server.requests(kInstallerPath), 1);
    delete page;
}

// `logged` is the beginning of the expected message after the `[update] ` prefix, so a case may
// give just the part that does not vary.
struct FailureCase {
    const char* name;
    TestResponse response;
    std::string logged;
};

TEST_F(UpdateScreensTest, EveryFailedInstallIsLoggedAndOpensTheBrowser)
{
    installer.runs = true;
    const UpdateInfo info = goodUpdate();
    QByteArray wrong = bytes;
    // Flips the lowest bit of one byte, 122 to 123. The length stays right, so only the digest can
    // tell this file from the good one.
    wrong[7] = static_cast<char>(wrong[7] ^ 1);
    // The bodies run from 500 of 204800 bytes to 204804, four too many. The stalled answer stops
    // after 1000 bytes and leaves the connection waiting, and the redirect leads from https to
    // plain http, which must be refused even though the path is the same.
    const FailureCase cases[] = {
        {"short", {.body = bytes.left(500)}, incompleteDownloadMessage(500, bytes.size())},
        {"long", {.body = bytes + "more"}, "incomplete download ("},
        {"wrong digest", {.body = wrong}, kFingerprintMismatch},
        {"404", {.status = 404, .body = "no"}, "HTTP 404"},
        {"stall", {.body = bytes, .stallAfter = 1000}, kStalled},
        {"redirect to http",
         {.status = 301, .location = "http://127.0.0.1:" + std::to_string(server.port()) + kInstallerPath},
         "the server sent the download on to an address that is not secure"},
    };
    auto* page = new QWidget;
    page->resize(600, 400);
    page->show();
    // Messages go away almost at once, so one case does not hold up the message of the next.
    kit::SnackBarHost::of(page)->setDuration(std::chrono::milliseconds(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(kInstallerPath, c.response);
        fakes.urls.opened.clear();
        ConsoleCapture console;
        std::vector<QString> messages;
        // Connected before the button is pressed, so no message is missed. The handler writes to a
        // vector local to this round, which is why it is disconnected before the round ends.
        auto seen = QObject::connect(kit::SnackBarHost::of(page), &kit::SnackBarHost::messageShown,
                                     [&](const QString& t) { messages.push_back(t); });
        pressUpdateNow(page, info);
        // The stall case has to run into the download's own time limit first, so the wait is a
        // long one.
        ASSERT_TRUE(pumpUntil([&] { return !fakes.urls.opened.empty(); }, 8000));
        EXPECT_EQ(fakes.urls.opened.back().toString().toStdString(), info.url);
        const auto& lines = ConsoleCapture::lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("[update] " + c.logged) != std::string::npos;
        })) << (lines.empty() ? "" : lines.back());
        // A failed download must remove what it wrote; otherwise a bad file could be found by the
        // next attempt.
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(",").toStdString();
        EXPECT_EQ(visibleDialog("updateProgressDialog"), nullptr);
        // The message may come after the browser has opened. The result of the wait is not checked
        // here because the comparison below fails if nothing came.
        pumpUntil([&] { return !messages.empty(); });
        QObject::disconnect(seen);
        // Comparing the whole list also proves that the user is told once, not several times.
        EXPECT_EQ(messages, std::vector<QString>{kInstallFailedMessage});
        EXPECT_TRUE(installer.started.empty());
        EXPECT_TRUE(exitCodes.empty());
    }
    delete page;
}

// The download and its digest are good here and only starting the file fails, so the fallback has
// to cover that last step as well.
TEST_F(UpdateScreensTest, AnInstallerThatWillNotStartFallsBackToTheBrowser)
{
    installer.runs = true;
    installer.failure = "access denied";
    auto* page = new QWidget;
    page->show();
    ConsoleCapture console;
    pressUpdateNow(page, goodUpdate());
    ASSERT_TRUE(pumpUntil([&] { return !fakes.urls.opened.empty(); }, 8000));
    const auto& lines = ConsoleCapture::lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("[update] access denied") != std::string::npos; }));
    delete page;
}

TEST_F(UpdateScreensTest, TheProgressDialogCannotBeDismissedAndCountsInWholePercents)
{
    // Each step pairs a fraction with whether the bar should be indefinite. It is so while the
    // size is unknown and again at 1.0; in between it shows real progress.
    const std::pair<std::optional<double>, bool> steps[] = {
        {std::nullopt, true}, {0.2, false}, {0.495, false}, {1.0, true}};
    inBothThemes([&](bool dark) {
        DialogHost host;
        auto* dialog = new UpdateProgressDialog(goodUpdate(), &host.window);
        dialog->open();
        pumpEvents(20);
        EXPECT_EQ(dialog->windowTitle(), "Updating to Vostrapine 1.7.0");
        for (const auto& [fraction, indefinite] : steps) {
            dialog->setFraction(fraction);
            EXPECT_EQ(dialog->statusText().toStdString(), downloadProgressText(fraction));
            EXPECT_EQ(dialog->isIndefinite(), indefinite);
        }
        // 49.5% is shown as 50%, which pins rounding to the nearest whole number, where cutting
        // off would give 49%. The steps above compare with `downloadProgressText` itself and so
        // could not catch a change in that function.
        dialog->setFraction(0.495);
        EXPECT_EQ(dialog->statusText(), "Downloading… 50%");
        pumpEvents(20);
        EXPECT_TRUE(clippedTexts(dialog).empty());
        saveShot(dialog, std::string("update_progress_") + (dark ? "dark" : "light"));
        // The Escape key and closing the window are separate ways out of a Qt dialog, so both are
        // tried. Only `finishWork` may take it down.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        pumpEvents(20);
        EXPECT_TRUE(dialog->isVisible());
        dialog->finishWork();
        pumpEvents(20);
        EXPECT_FALSE(dialog->isVisible());
        // Deleted ahead of the host window that is its parent; Qt then drops it from the parent's
        // children, so it is not freed twice.
        delete dialog;
    });
}

TEST_F(UpdateScreensTest, TheDialogAndBannerAsDrawn)
{
    inBothThemes([&](bool dark) {
        DialogHost host;
        UpdateInfo info = goodUpdate();
        showUpdateDialog(&host.window, container, info);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (dialog = host.dialog("updateDialog")) != nullptr; }));
        pumpEvents(20);
        // Reports each clipped text without stopping, so one run lists them all and the picture is
        // still saved.
        for (const auto& clipped : clippedTexts(dialog))
            ADD_FAILURE() << clipped;
        saveShot(dialog, std::string("update_dialog_") + (dark ? "dark" : "light"));
        // Closes the dialog while its host window is still alive, since the host goes at the end
        // of this round.
        dialog->reject();
        pumpEvents(20);
    });
    // Four pictures: each theme with an optional and a required update.
    for (bool dark : {false, true}) {
        kit::applyAppTheme(*qApp, dark);
        for (bool required : {false, true}) {
            answerManifest(required ? R"({"version":"2.0.0","minVersion":"1.9.0"})" : R"({"version":"1.7.0"})");
            // The new answer is fetched before the banner is built, so the banner starts out from
            // the finished check.
            checkAgain(container);
            ASSERT_TRUE(pumpUntil([&] { return container.read(updateInfoProvider).hasValue(); }));
            QWidget frame;
            frame.resize(700, 60);
            // Belongs to `frame`, which lives on the stack and deletes it at the end of the round.
            auto* banner = new UpdateBanner(container, &frame);
            banner->setGeometry(0, 0, 700, banner->sizeHint().height());
            frame.show();
            pumpEvents(20);
            EXPECT_TRUE(banner->isVisible());
            saveShot(banner, std::string("update_banner_") + (required ? "required_" : "") + (dark ? "dark" : "light"));
        }
    }
    // The theme outlasts the test, so the light one is restored for whatever runs next.
    kit::applyAppTheme(*qApp, false);
}

TEST_F(UpdateScreensTest, CheckForUpdatesSaysWhatItFound)
{
    auto* page = new QWidget;
    page->resize(600, 400);
    page->show();
    auto* bar = kit::SnackBarHost::of(page);
    // Each answer is seen while the next check starts.
    bar->setDuration(std::chrono::milliseconds(50));
    std::vector<QString> messages;
    // Messages are collected as they are shown, because by the time a wait ends an earlier one may
    // already have left the bar.
    QObject::connect(bar, &kit::SnackBarHost::messageShown, [&](const QString& t) { messages.push_back(t); });

    // An older version on the server counts as being up to date, and the text names the running
    // version, not the one offered.
    answerManifest(R"({"version":"0.1.0"})");
    checkForUpdatesNow(page, container);
    // Two messages are awaited: the notice that the check has begun, then its result.
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= 2; }));
    EXPECT_EQ(messages[0], kCheckingForUpdates);
    EXPECT_EQ(messages[1].toStdString(), "You have the latest version (" + appVersion() + ").");

    messages.clear();
    // Unlike the banner, which stays silent about a bad manifest, a check the user asked for has
    // to say that it failed.
    server.answer(kManifestPath, {.status = 500});
    checkForUpdatesNow(page, container);
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= 2; }));
    EXPECT_EQ(messages[1], kCouldNotCheck);

    messages.clear();
    answerManifest(R"({"version":"1.7.0"})");
    // As the banner does: the check of the run is made and held.
    container.read(updateInfoProvider);
    ASSERT_TRUE(pumpUntil([&] { return container.read(updateInfoProvider).hasValue(); }));
    // Counted once the held check has finished, so its own request is not among the two expected
    // below: one for the check asked for, one for the held check made again.
    const int before = server.requests(kManifestPath);
    checkForUpdatesNow(page, container);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = visibleDialog("updateDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), "Vostrapine 1.7.0 is available");
    dialog->reject();
    // The banner's check runs again too.
    EXPECT_TRUE(pumpUntil([&] { return server.requests(kManifestPath) >= before + 2; }));
    delete page;
}

TEST_F(UpdateScreensTest, CheckForUpdatesIsTheLastEntryForEveryoneAndNamesTheVersion)
{
    signIn(cashier);
    shell::ui::MoreMenu menu(container, cashier, screens);
    menu.resize(600, 900);
    menu.show();
    pumpEvents(20);
    const auto entries = screens.moreEntriesFor(cashier);
    ASSERT_FALSE(entries.empty());
    // Screens are registered in the fixture's constructor, shell first and then back office, and
    // this entry has to end up behind them all.
    EXPECT_EQ(entries.back().title, "Check for updates");
    EXPECT_EQ(entries.back().lowestRole, shell::ui::LowestRole::everyone);
    // Icons are given by name, so a misspelt one would compile; the lookup proves that the name
    // has a glyph.
    EXPECT_TRUE(kit::iconCodepoint(entries.back().icon).has_value()) << entries.back().icon;
    auto* line = menu.findChild<QLabel*>("entryLine_check_updates");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "Vostrapine " + appVersion());
}

TEST_F(UpdateScreensTest, TheVersionLineSaysOnlyTheNameWhileTheVersionIsUnknown)
{
    // Replaced before the menu is built, so the line is made while the version is still loading.
    container.overrideWithValue(appVersionProvider, state::AsyncValue<std::string>::loading());
    signIn(cashier);
    shell::ui::MoreMenu menu(container, cashier, screens);
    auto* line = menu.findChild<QLabel*>("entryLine_check_updates");
    ASSERT_NE(line, nullptr);
    // The trailing space stays because the name and the space are fixed and the unknown version
    // adds nothing after them.
    EXPECT_EQ(line->text(), "Vostrapine ");
}

} // namespace
} // namespace vp::backoffice::ui
