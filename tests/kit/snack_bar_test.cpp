/*
 * Exercises the message bar that each window has one of. Messages given while one is showing wait
 * in a queue; a plain one leaves after the host's duration, while one with an action stays until
 * it is used, closed or its context object is gone. The tests shorten the duration, record the
 * host's shown and hidden signals, and pump the event loop until the bar is empty, so the order
 * and timing of messages can be checked afterwards.
 */
#include "kit/snack_bar.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

using namespace std::chrono_literals;
using vp::kit::SnackBarHost;
using vp::kit::showMessage;

TEST(SnackBar, AMessageGivenTwiceIsShownTwiceOneAfterTheOtherForTheFullDurationEach)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QLabel("page content");
    layout->addWidget(button);
    window.resize(400, 300);
    window.show();

    SnackBarHost* host = SnackBarHost::of(button);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->duration(), 4000ms);
    const auto duration = 150ms;
    // Set before the first message, so that both are timed with the short value and the test need
    // not wait eight seconds.
    host->setDuration(duration);

    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<QString, qint64>> shown, hidden;
    // Connected before any message is given; otherwise the first one, shown at once, would be
    // missing from the record.
    QObject::connect(host, &SnackBarHost::messageShown,
                     [&](const QString& t) { shown.push_back({t, clock.elapsed()}); });
    QObject::connect(host, &SnackBarHost::messageHidden,
                     [&](const QString& t) { hidden.push_back({t, clock.elapsed()}); });

    showMessage(button, "Payment saved");
    showMessage(button, "Payment saved");
    EXPECT_EQ(host->currentText(), "Payment saved");
    // Equal texts are not merged: the first is on show and the second is still in the queue.
    EXPECT_EQ(host->waiting(), std::vector<QString>{"Payment saved"});
    EXPECT_TRUE(host->isVisible());
    // QRect::bottom() is top + height - 1, hence the + 1: the bar's lower edge is at 284 in a
    // window 300 high.
    EXPECT_EQ(host->geometry().bottom() + 1, 300 - 16) << "at the bottom of the window";
    EXPECT_LE(host->width(), 400);

    window.resize(700, 500);
    EXPECT_EQ(host->geometry().bottom() + 1, 500 - 16) << "follows the window's size";

    // Two messages of 150 ms need about 300 ms; the 3000 is only a limit for slow machines.
    ASSERT_TRUE(vp::test::pumpUntil([&] { return hidden.size() == 2; }, 3000));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, "Payment saved");
    // Gives 140 ms as the least time accepted.
    const auto ms = duration.count() - 10; // timer granularity
    EXPECT_GE(shown[1].second - shown[0].second, ms) << "the second waits for the first";
    EXPECT_GE(hidden[1].second - shown[1].second, ms) << "the second stays its full time";
    EXPECT_FALSE(host->isShowing());
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(host->waiting().empty());
}

TEST(SnackBar, AMessageFromADialogShowsOnTheWindowBehindItAndOutlivesIt)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* dialog = new QDialog(&window);
    auto* inDialog = new QLabel("field", dialog);
    // open() returns at once, unlike exec(), so the test can go on while the dialog is up.
    dialog->open();

    showMessage(inDialog, "Customer saved");
    dialog->accept();
    // A bar parented to the dialog would be destroyed here together with its message.
    delete dialog;

    SnackBarHost* host = SnackBarHost::of(&window);
    EXPECT_EQ(host->parentWidget(), &window);
    EXPECT_EQ(host->currentText(), "Customer saved");
    EXPECT_TRUE(host->isVisible());

    host->dismissCurrent();
    EXPECT_FALSE(host->isShowing());
    EXPECT_EQ(SnackBarHost::of(&window), host) << "one bar per window";
}

// A window with one page widget and a bar whose plain messages last 50 ms, so a test sees
// them come and go quickly.
struct ActionBarFixture {
    QWidget window;
    QLabel* page = new QLabel("order page");
    SnackBarHost* host = nullptr;
    int actionRuns = 0;

    ActionBarFixture()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        window.resize(500, 300);
        window.show();
        // The page must already be inside the shown window, because the host is looked up from the
        // page's window.
        host = SnackBarHost::of(page);
        host->setDuration(50ms);
    }
    QPushButton* actionButton() const { return host->findChild<QPushButton*>("snackBarAction"); }
    QToolButton* closeButton() const { return host->findChild<QToolButton*>("snackBarClose"); }
    // The context ties the offer to an object's lifetime: once that object is destroyed, the
    // action must not run. A null context means no such tie.
    void offerAction(QObject* context)
    {
        vp::kit::showMessageWithAction(page, "Added 2 items. The total has been updated.", "Print their tags",
                                       context, [this] { ++actionRuns; });
    }
};

TEST(SnackBarAction, StaysPastTheMessageTimeUntilUsedAndRunsOnceEvenWhenPressedTwice)
{
    ActionBarFixture f;
    f.offerAction(nullptr);
    // Queued behind the action, so the test can see that it neither pushes the action out nor gets
    // lost.
    showMessage(f.page, "Payment saved");

    ASSERT_NE(f.actionButton(), nullptr);
    EXPECT_TRUE(f.actionButton()->isVisible());
    EXPECT_TRUE(f.closeButton()->isVisible());
    EXPECT_EQ(f.actionButton()->text(), "Print their tags");
    EXPECT_EQ(f.host->currentActionText(), "Print their tags");

    QTest::qWait(300); // six times a plain message's time
    EXPECT_TRUE(f.host->isShowing()) << "a bar with an action has no time limit";
    EXPECT_EQ(f.host->currentText(), "Added 2 items. The total has been updated.");
    EXPECT_EQ(f.host->waiting(), std::vector<QString>{"Payment saved"});

    QTest::mouseClick(f.actionButton(), Qt::LeftButton);
    // By now the plain message is showing, so this second press finds no action and must not
    // repeat the first.
    f.host->triggerAction();
    EXPECT_EQ(f.actionRuns, 1);
    EXPECT_EQ(f.host->currentText(), "Payment saved") << "the waiting message follows";
    EXPECT_FALSE(f.actionButton()->isVisible()) << "a plain message shows no action";
    EXPECT_FALSE(f.closeButton()->isVisible());
    EXPECT_TRUE(f.host->currentActionText().isEmpty());
    ASSERT_TRUE(vp::test::pumpUntil([&] { return !f.host->isShowing(); }, 2000))
        << "plain messages still go on their own";
}

TEST(SnackBarAction, TheBarEndsWithoutItsActionWhenClosedOrWhenItsPageIsGone)
{
    // In the two page cases the context object is destroyed, once while its bar is on show and
    // once while the bar is still queued.
    enum class End { closeButton, pageClosedWhileShown, pageClosedWhileWaiting };
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"closed with its button", End::closeButton},
        {"page closed while shown", End::pageClosedWhileShown},
        {"page closed while waiting", End::pageClosedWhileWaiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionBarFixture f;
        // Plays the part of the page; resetting the pointer destroys the object, as closing a page
        // would.
        auto context = std::make_unique<QObject>();
        std::vector<QString> shown;
        QObject::connect(f.host, &SnackBarHost::messageShown, [&](const QString& t) { shown.push_back(t); });
        // Takes the bar first, so that the action offered next has to wait behind it.
        if (c.end == End::pageClosedWhileWaiting)
            showMessage(f.page, "Payment saved");
        f.offerAction(context.get());
        showMessage(f.page, "Stage changed");

        switch (c.end) {
        case End::closeButton:
            QTest::mouseClick(f.closeButton(), Qt::LeftButton);
            break;
        case End::pageClosedWhileShown:
            context.reset();
            break;
        case End::pageClosedWhileWaiting:
            context.reset();
            break;
        }
        // The bar now holds a plain message or nothing, so the press must have no effect.
        f.host->triggerAction(); // nothing left to press
        ASSERT_TRUE(vp::test::pumpUntil([&] { return !f.host->isShowing(); }, 2000));
        EXPECT_EQ(f.actionRuns, 0);
        // The message queued after the action still gets its turn, whichever way the action ended.
        EXPECT_EQ(shown.back(), "Stage changed");
        const bool actionBarShown =
            std::find(shown.begin(), shown.end(), "Added 2 items. The total has been updated.") != shown.end();
        // A queued offer whose context is gone is dropped without ever appearing: in that case
        // only "Payment saved" and "Stage changed" are recorded.
        EXPECT_EQ(actionBarShown, c.end != End::pageClosedWhileWaiting);
    }
}

} // namespace
