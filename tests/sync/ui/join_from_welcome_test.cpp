// Joining a shop from the first-run set-up: the code dialog, the joining view, and the page's
// states around a join (and after one whose shop's records have not arrived yet).

#include "sync/ui/join_code_dialog.h"
#include "sync/ui/join_from_welcome.h"
#include "sync/ui/joining_shop_view.h"

#include "database/settings_store.h"
#include "kit/async_value_view.h"
#include "shell/shop_setup.h"
#include "shell/ui/setup_screen.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/dialog_test_support.h"
#include "support/page_stack.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace vp::sync::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;

TEST(JoinCodeDialog, ShowsItsTextsAndCapitalisesWhatIsTyped)
{
    test::inBothThemes([](bool dark) {
        test::DialogHost host;
        test::Answers<QString> answers;
        QDialog* dialog = askJoinCode(&host.window, answers.callback());
        pumpEvents(20);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Join my shop");
        EXPECT_EQ(dialog->findChild<QLabel*>("joinCodeText")->text().toStdString(),
                  "On a device that is already in the shop: More \u2192 Sync \u2192 \"Add a device\". Enter the code "
                  "it shows.");
        auto* warning = dialog->findChild<QLabel*>("joinCodeWarning");
        EXPECT_EQ(warning->text().toStdString(),
                  "This device's own records will be replaced by the shop's. A backup of them is kept first.");
        EXPECT_EQ(warning->font().weight(), QFont::DemiBold);
        auto* field = dialog->findChild<QLineEdit*>("joinCodeField");
        EXPECT_EQ(field->placeholderText(), "Code, e.g. VP7K-2QXM");
        EXPECT_TRUE(field->hasFocus());
        auto* join = dialog->findChild<QPushButton*>("joinButton");
        EXPECT_EQ(join->text(), "Join");
        EXPECT_EQ(join->property("vpFill").toString(), "primary");
        EXPECT_EQ(dialog->findChild<QPushButton*>("cancelButton")->text(), "Cancel");

        // The keys are lower case and the field must hold capitals. After "VP7K" the cursor is at
        // 4, Left moves it to 3, and "x" goes in there: "VP7XK" with the cursor at 4. Capitalising
        // by simply setting the whole text would throw the cursor to the end, at 5.
        QTest::keyClicks(field, "vp7k");
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClicks(field, "x");
        EXPECT_EQ(field->text(), "VP7XK");
        EXPECT_EQ(field->cursorPosition(), 4);
        field->clear();
        // Only the case changes while typing: the space stays where it was typed.
        QTest::keyClicks(field, "vp7k 2qxm");
        EXPECT_EQ(field->text(), "VP7K 2QXM");
        EXPECT_TRUE(test::clippedTexts(dialog).empty()) << ::testing::PrintToString(test::clippedTexts(dialog));
        test::saveShot(dialog, dark ? "join_code_dark" : "join_code_light");
        dialog->close();
        pumpEvents(10);
        // Closing the window without pressing a button still answers, once and with no code, so a
        // caller waiting for the answer is not left hanging.
        EXPECT_EQ(answers.calls, 1);
        EXPECT_EQ(answers.last, std::nullopt);
    });
}

TEST(JoinCodeDialog, JoinGivesTheTextAsTypedAndEverythingElseGivesNone)
{
    // One way of leaving the dialog. For a case that does not close it, answer is what the
    // recorder holds before any call, so nullopt there means "not asked back yet" rather than
    // "cancelled".
    struct Case {
        const char* name;
        std::function<void(QDialog*, QLineEdit*)> act;
        bool closes;
        std::optional<QString> answer;
    };
    const std::vector<Case> cases{
        {"Join", [](QDialog* d, QLineEdit*) { d->findChild<QPushButton*>("joinButton")->click(); }, true,
         QString("VP7K 2QXM ")},
        {"Cancel", [](QDialog* d, QLineEdit*) { d->findChild<QPushButton*>("cancelButton")->click(); }, true,
         std::nullopt},
        {"Escape", [](QDialog*, QLineEdit* f) { QTest::keyClick(f, Qt::Key_Escape); }, true, std::nullopt},
        // A scanner ends with Enter: the person still has to read the warning and press Join.
        {"Enter", [](QDialog*, QLineEdit* f) { QTest::keyClick(f, Qt::Key_Return); }, false, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test::DialogHost host;
        test::Answers<QString> answers;
        QDialog* dialog = askJoinCode(&host.window, answers.callback());
        pumpEvents(10);
        auto* field = dialog->findChild<QLineEdit*>("joinCodeField");
        // The trailing space is typed on purpose: the Join case expects "VP7K 2QXM " with it, so
        // the dialog capitalises but does not trim. Whoever takes the answer has to cope with
        // spaces.
        QTest::keyClicks(field, "vp7k 2qxm ");
        k.act(dialog, field);
        pumpEvents(20);
        EXPECT_EQ(answers.calls, k.closes ? 1 : 0);
        EXPECT_EQ(answers.last, k.answer);
        if (!k.closes) {
            EXPECT_TRUE(dialog->isVisible());
            // The Enter case leaves the dialog open. It is closed here, while answers still
            // exists, because closing calls the callback.
            dialog->close();
        }
    }
}

TEST(JoiningShopView, ShowsItsTextsAndTheTroubleWhileSyncRetries)
{
    test::inBothThemes([](bool dark) {
        QWidget window;
        window.resize(600, 700);
        auto* col = new QVBoxLayout(&window);
        auto* view = new JoiningShopView(&window);
        col->addWidget(view);
        window.show();
        pumpEvents(20);
        EXPECT_EQ(view->findChild<QLabel*>("joiningTitle")->text().toStdString(), "Joining your shop\u2026");
        EXPECT_EQ(view->findChild<QLabel*>("joiningText")->text().toStdString(),
                  "Getting your staff, prices, customers and orders. This can take a minute on a slow connection. "
                  "Keep the app open.");
        EXPECT_NE(view->findChild<kit::ProgressCircle*>("joiningProgress"), nullptr);
        auto* status = view->findChild<QLabel*>("joiningStatus");
        struct Case {
            SyncStatus status;
            QString shown; // empty: hidden
        };
        // Shown and hidden cases alternate on the same view, so each empty one checks that the
        // text of the trouble before it is cleared and the label hidden again.
        const std::vector<Case> cases{
            {SyncStatus{SyncPhase::error, std::nullopt, std::string(kNoInternetMessage)}, kNoInternetMessage},
            {SyncStatus{SyncPhase::syncing, std::nullopt, std::nullopt}, ""},
            {SyncStatus{SyncPhase::error, std::nullopt, std::string("Sync failed")}, "Sync failed"},
            {SyncStatus{SyncPhase::idle, std::nullopt, std::nullopt}, ""},
        };
        for (const auto& k : cases) {
            view->showStatus(k.status);
            // isVisibleTo asks whether the label would show if the view did, so the result depends
            // on the label's own hidden state and not on the window.
            EXPECT_EQ(status->isVisibleTo(view), !k.shown.isEmpty()) << k.shown.toStdString();
            EXPECT_EQ(status->text(), k.shown);
            pumpEvents(10);
            EXPECT_TRUE(test::clippedTexts(&window).empty()) << ::testing::PrintToString(test::clippedTexts(&window));
            if (!k.shown.isEmpty())
                test::saveShot(&window, dark ? "joining_shop_dark" : "joining_shop_light");
        }
    });
}

// The set-up page with the join button and a joining view, and a join the test finishes.
class JoinFromWelcome : public ::testing::Test {
protected:
    JoinFromWelcome()
    {
        // Both slots are filled before the SetupScreen is made from the registry. The button's
        // lambda captures this and reads page only when clicked, because page is still null while
        // the slots are being filled.
        screens.fill<shell::ui::SetupWaysInSlot>([this](state::Container& c, QWidget* form) -> QWidget* {
            auto* b = new QPushButton(kJoinShopSyncButton, form);
            b->setObjectName("joinShopSyncButton");
            QObject::connect(b, &QPushButton::clicked, b, [this, &c, b] {
                // The last argument stands in for the real join: it notes the code and hands back
                // a future that stays running until the test finishes promise.
                joinShopFromWelcome(c, page, [this](const std::string& code) {
                    codes.push_back(code);
                    // Each join gets a new promise because a finished one cannot be used again. It
                    // is kept in a member so that the test body can end the join later.
                    promise = std::make_shared<QPromise<void>>();
                    promise->start();
                    return promise->future();
                });
            });
            return b;
        });
        screens.fill<shell::ui::SetupJoiningViewSlot>(
            [](state::Container&, QWidget* parent) -> QWidget* { return new JoiningShopView(parent); });
        window.resize(600, 900);
        page = new shell::ui::SetupScreen(app.container, screens, &window);
        page->resize(600, 900);
        window.show();
        test::keepSnackBarMessages(window, messages);
        pumpEvents(30);
    }

    // Gives false both when the page has no joining view and when it has one that is hidden.
    bool showsJoiningView() const
    {
        auto* view = page->findChild<JoiningShopView*>();
        return view && view->isVisibleTo(page);
    }
    // Presses the button and answers the code dialog: a text, or none for Cancel.
    void pressJoin(std::optional<QString> typed)
    {
        page->findChild<QPushButton*>("joinShopSyncButton")->click();
        QDialog* dialog = nullptr;
        // The dialog is looked up while events are pumped, since it need not exist right after the
        // click. An ASSERT in here leaves only pressJoin, not the test that called it.
        ASSERT_TRUE(pumpUntil([&] { return (dialog = window.findChild<QDialog*>("joinCodeDialog")); }));
        if (typed) {
            // setText does not count as typing for QLineEdit (textEdited is not sent), and the
            // text arrives unchanged: a test that gives "vp7k 2qxm" finds exactly that in codes.
            dialog->findChild<QLineEdit*>("joinCodeField")->setText(*typed);
            dialog->findChild<QPushButton*>("joinButton")->click();
        } else {
            dialog->findChild<QPushButton*>("cancelButton")->click();
        }
        pumpEvents(30);
    }

    // Members are destroyed in reverse order, so window, and page with it, goes before the
    // registry and the app whose container the page was given.
    test::AppFixture app;
    shell::ui::ScreenRegistry screens;
    QWidget window;
    shell::ui::SetupScreen* page = nullptr;
    std::vector<std::string> codes;
    std::vector<std::string> messages;
    std::shared_ptr<QPromise<void>> promise;
};

TEST_F(JoinFromWelcome, CancelOrBlanksStartNothing)
{
    // The empty optional presses Cancel and the three spaces press Join. Both run on the same
    // page, so the second also shows that the first left the button usable.
    for (const std::optional<QString>& typed : {std::optional<QString>(), std::optional<QString>("   ")}) {
        pressJoin(typed);
        EXPECT_TRUE(codes.empty());
        EXPECT_FALSE(page->busy());
        EXPECT_FALSE(showsJoiningView());
    }
}

TEST_F(JoinFromWelcome, AJoinShowsTheJoiningViewAndItsFailureGivesTheFormBack)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::vector<std::string> messages;
        bool reachesErrorHook;
    };
    // The three ends of a join. A SyncError carries words meant for the person and is shown;
    // another exception shows nothing on the page and goes to the console; a null failure is
    // success, which is silent here. They run on one page, so each case also needs the one before
    // to have given the form back.
    const std::vector<Case> cases{
        {"a sync error", std::make_exception_ptr(SyncError("That code did not work. Make a new one on the other device.", 0)),
         {"That code did not work. Make a new one on the other device."}, false},
        {"another failure", std::make_exception_ptr(std::runtime_error("disk I/O error")), {}, true},
        {"success", nullptr, {}, false},
    };
    // Typed once before the loop and compared after every case: hiding the form for the joining
    // view must not lose what was entered.
    page->findChild<QLineEdit*>("shopName")->setText("Typed before");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        codes.clear();
        messages.clear();
        // A new capture for each case, begun before the join, so the "disk I/O error" of the
        // second case is not counted again in the third.
        test::ConsoleCapture console;
        pressJoin(QString("vp7k 2qxm"));
        ASSERT_TRUE(pumpUntil([&] { return !codes.empty(); }));
        ASSERT_EQ(codes, (std::vector<std::string>{"vp7k 2qxm"}));
        EXPECT_TRUE(page->busy());
        EXPECT_TRUE(page->joining());
        EXPECT_TRUE(showsJoiningView());
        EXPECT_FALSE(page->findChild<QPushButton*>("startButton")->isEnabled());
        if (std::string(k.name) == "a sync error")
            test::saveShot(&window, "setup_joining");
        // The exception has to be set before finish(), because a finished promise ignores it and
        // the join would look like a success.
        if (k.failure)
            promise->setException(k.failure);
        promise->finish();
        ASSERT_TRUE(pumpUntil([&] { return !page->joining(); }));
        EXPECT_FALSE(page->busy());
        EXPECT_FALSE(showsJoiningView());
        EXPECT_TRUE(page->findChild<QPushButton*>("startButton")->isEnabled());
        EXPECT_EQ(page->findChild<QLineEdit*>("shopName")->text(), "Typed before");
        // Leaves time for a message that should not come as well as for one that should.
        pumpEvents(30);
        EXPECT_EQ(messages, k.messages);
        bool logged = false;
        for (const auto& line : console.lines())
            logged = logged || line.find("disk I/O error") != std::string::npos;
        EXPECT_EQ(logged, k.reachesErrorHook);
    }
}

TEST_F(JoinFromWelcome, AShopWithStaffIsNotJoinedFromSetUp)
{
    // The owner is added after the page was built, so the refusal depends on the staff found when
    // the join is asked for. The code dialog still opens; the join function is never reached,
    // which is why codes stays empty.
    app.addUser("Ada", "owner", "1234");
    pressJoin(QString("VP7K-2QXM"));
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.back(), kShopHasStaffMessage);
    EXPECT_TRUE(codes.empty());
    EXPECT_FALSE(page->joining());
}

TEST_F(JoinFromWelcome, WhileAJoinedShopsRecordsAreOnTheirWayThePageWaitsAndMakesNoShop)
{
    // Writes the setting straight to the database and calls nothing on the page, so the page has
    // to notice the change by itself.
    const auto mark = [this](const char* value) {
        app.query<int>([value](sql::Connection& c) {
            db::writeSetting(c, shell::kJoiningShopSetting, value);
            return 0;
        });
    };
    // The form is filled in completely, so that a missing shop in the check below comes from the
    // waiting state and not from an empty field.
    page->findChild<QLineEdit*>("shopName")->setText("New Shop");
    page->findChild<QLineEdit*>("ownerName")->setText("Someone");
    page->findChild<QLineEdit*>("pin")->setText("1234");
    page->findChild<QLineEdit*>("pinRepeat")->setText("1234");

    mark("true");
    ASSERT_TRUE(pumpUntil([&] { return showsJoiningView(); }));
    EXPECT_TRUE(page->busy());
    page->completeSetup();
    // Nothing signals that a shop was not made, so the test waits a fixed time before it counts
    // the users.
    pumpEvents(200);
    EXPECT_EQ(app.query<std::int64_t>([](sql::Connection& c) { return c.query("SELECT COUNT(*) FROM users").at(0).integer(0); }),
              0);

    // An empty value ends the wait; the row need not be deleted. No join was started in this test,
    // so the joining view came and goes with the setting alone.
    mark("");
    ASSERT_TRUE(pumpUntil([&] { return !showsJoiningView(); }));
    EXPECT_FALSE(page->busy());
}

} // namespace
} // namespace vp::sync::ui
