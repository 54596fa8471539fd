/*
 * Sends timed key presses to a signed-in home shell and checks when a tag reading such as
 * VP:<number>-1 opens its order. The fixture saves one order, pushes the shell as the only page
 * and moves a test clock between keys, so typing speed is simulated instead of waited for.
 * Outcomes are read from the page stack's depth, the top page's title and the snack bar text. The
 * global openHandOverChecks is shared with the code under test, so it is reset around each test.
 */
#include "orders/ui/order_screens.h"

#include "database/tables/customers.h"
#include "orders/order_creation.h"
#include "orders/tag_codes.h"
#include "orders/ui/stage_test_support.h"
#include "shell/ui/home_shell.h"
#include "kit/date_time_pickers.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace vp::orders::ui {
namespace {

using vp::test::pumpEvents;
using vp::test::pumpUntil;

// The signed-in shell on the program's page stack, with the orders' part registered, and one
// saved order.
struct ScannerAroundTheShell : ::testing::Test {
    ScannerAroundTheShell()
    {
        // Both registrations come before the HomeShell is built, because the shell is handed this
        // registry in its constructor.
        shell::ui::registerShellScreens(screens);
        registerOrderScreens(screens);
        number = app.query<std::string>([](sql::Connection& c) {
            auto o = test::walkInShirtOrder(c);
            const auto id = createOrder(c, o);
            return c.query("SELECT number FROM orders WHERE id = ?", {id})[0].text(0);
        });
        const auto user = app.addUser("Bola", "cashier", "1234");
        app.signIn(user);
        nav.push(new shell::ui::HomeShell(app.container, user, screens));
        nav.resize(1000, 700);
        nav.show();
        pumpEvents(10);
        openHandOverChecks = 0;
    }
    // Resetting here as well keeps a test that raised the count from affecting the next one, even
    // when an assertion ended it early.
    ~ScannerAroundTheShell() override { openHandOverChecks = 0; }

    // Keys as a scanner or a person sends them, gapMs apart on the program's clock, then Enter.
    void type(const QString& text, int gapMs)
    {
        // The clock moves before each key and before Enter, so every gap equals gapMs however fast
        // the test really runs. The keys go to the window, not to a chosen widget, so they take
        // the normal route to whatever has focus.
        for (const QChar ch : text) {
            app.clock.advance(gapMs);
            QTest::keyClick(nav.windowHandle(), ch.toLatin1());
        }
        app.clock.advance(gapMs);
        QTest::keyClick(nav.windowHandle(), Qt::Key_Return);
    }
    QString topTitle()
    {
        auto* label = nav.current() ? nav.current()->findChild<QLabel*>("pageTitle") : nullptr;
        return label ? label->text() : QString();
    }
    std::string message() { return kit::SnackBarHost::of(nav.current())->currentText().toStdString(); }

    // Members are destroyed in reverse order, so nav goes before the app and the registry that its
    // shell page was given.
    shell::ui::ScreenRegistry screens;
    vp::test::AppFixture app;
    kit::Navigator nav;
    std::string number;
};

TEST_F(ScannerAroundTheShell, AQuickScanOpensTheOrderAndASlowOneOrAScanDuringACheckDoesNot)
{
    // At 200 ms a key the same text counts as typing; the last step sends it at 10 ms and it opens
    // the order. Depth 1 means the shell is still alone.
    type(QString::fromStdString("VP:" + number + "-1"), 200);
    pumpEvents(50);
    EXPECT_EQ(nav.depth(), 1) << "keys typed by a person open nothing";

    openHandOverChecks = 1;
    type(QString::fromStdString("VP:" + number + "-1"), 10);
    pumpEvents(50);
    EXPECT_EQ(nav.depth(), 1) << "a scan during a hand-over check belongs to the check";

    openHandOverChecks = 0;
    type(QString::fromStdString("VP:" + number + "-1"), 10);
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 2; }));
    EXPECT_TRUE(pumpUntil([&] { return topTitle().toStdString() == "Order #" + number; })) << topTitle().toStdString();
}

TEST_F(ScannerAroundTheShell, AScanUnderAnOpenPickerOpensNothingAndAScanInASearchLeavesItAsItWas)
{
    const QString scan = QString::fromStdString("VP:" + number + "-1");
    // The picker has its own window, so the keys are sent there directly; type() would send them
    // to the shell's window.
    QDialog* picker = kit::showReadyByDatePicker(nav.current(), QDate(2026, 1, 1), QDate(2026, 12, 31),
                                                 QDate(2026, 6, 1), [](std::optional<QDate>) {});
    pumpEvents(10);
    for (const QChar ch : scan) {
        app.clock.advance(10);
        QTest::keyClick(picker->windowHandle(), ch.toLatin1());
    }
    app.clock.advance(10);
    QTest::keyClick(picker->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return message() == "That is not a Vostrapine tag"; })) << message();
    pumpEvents(50);
    EXPECT_EQ(nav.depth(), 1) << "an order opened under the picker";
    EXPECT_TRUE(picker->isVisible()) << "the scan's Enter answered the picker";
    // The picker must be closed before the second half, which needs the shell's search field to
    // take the focus.
    picker->reject();
    pumpEvents(20);

    auto* search = nav.current()->findChild<QLineEdit*>("orderSearch");
    ASSERT_NE(search, nullptr);
    search->setText("Ada");
    search->setFocus();
    type(scan, 10);
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 2; }));
    EXPECT_EQ(search->text(), "Ada") << "the scan left characters in the search";
}

TEST_F(ScannerAroundTheShell, AScanOfNoOrderSaysSo)
{
    // The message repeats the tag without its VP: prefix.
    type("VP:99999-1", 10);
    ASSERT_TRUE(pumpUntil([&] { return message() == "No order found for tag 99999-1"; })) << message();
    EXPECT_EQ(nav.depth(), 1);
}

// The Orders tab is the registry's and its Ready chip leads to the reminders.
TEST_F(ScannerAroundTheShell, TheOrdersTabsReadyChipOffersTheReminders)
{
    auto* list = nav.current()->findChild<QWidget*>("ordersListScreen");
    ASSERT_NE(list, nullptr);
    auto* ready = list->findChild<QAbstractButton*>("chip_ready");
    auto* remind = list->findChild<QAbstractButton*>("remindButton");
    ASSERT_TRUE(ready && remind);
    // isVisibleTo(list) ignores whether the list's own ancestors are shown, so the check holds
    // even if another tab is in front.
    EXPECT_FALSE(remind->isVisibleTo(list));
    ready->click();
    ASSERT_TRUE(remind->isVisibleTo(list));
    remind->click();
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 2; }));
    EXPECT_EQ(topTitle(), "Remind customers");
}

} // namespace
} // namespace vp::orders::ui
