/*
 * Drives the dialog that runHandOverCheck opens over an order and checks what staff see and what
 * the caller is told. The fixture opens a check and collects each answer in `answers`: true for
 * handed over or skipped, false for cancelled. Tests then tick boxes, type tags or send key
 * presses, and compare the title, the feedback text and the buttons. Unknown tags are looked up
 * while the event loop runs, so their feedback is awaited with pumpUntil. The shared counter
 * openHandOverChecks has to be back at 0 after each way of closing.
 */
#include "orders/ui/hand_over_check_dialog.h"

#include "orders/tag_codes.h"
#include "orders/ui/tag_scan_listener.h"
#include "platform/clock.h"
#include "stage_test_support.h"

#include <QCheckBox>

#include <functional>
#include <memory>

namespace vp::orders::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;
using vp::ManualClock;

struct HandOverCheckDialog : ::testing::Test, test::StageShop {
    // Opens the check for the order; its answers land in `answers`.
    QDialog* open(const OrderDetails& details, QWidget* parent = nullptr)
    {
        // The callback holds the fixture's `this`, so a check may only answer while the test is
        // still running.
        auto* dialog = runHandOverCheck(parent ? parent : &host.window, app.container, details,
                                        [this](bool passed) { answers.push_back(passed); });
        // Lets the event loop run briefly before a test asks about visibility or focus.
        pumpEvents(10);
        return dialog;
    }
    static QString title(QDialog* d) { return d->findChild<QLabel*>("dialogTitle")->text(); }
    static QPushButton* button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }
    static bool offered(QDialog* d, const char* name) { return button(d, name)->isVisible(); }
    // Finds a box by the tag code stored on it, not by its label. Tests use the result without a
    // null test, so the code has to belong to the order.
    static QCheckBox* box(QDialog* d, const QString& code)
    {
        for (auto* b : d->findChildren<QCheckBox*>("tagBox"))
            if (b->property("tagCode").toString() == code)
                return b;
        return nullptr;
    }
    // Keys go straight to the tag field, whichever widget has the focus, and are added to text
    // already there. An empty text sends Return alone.
    static void enter(QDialog* d, const QString& text)
    {
        auto* field = d->findChild<QLineEdit*>("tagField");
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // A hidden label counts as no feedback, so text left in it is not taken for something staff
    // can see.
    static QString feedback(QDialog* d)
    {
        auto* l = d->findChild<QLabel*>("feedbackText");
        return l->isVisible() ? l->text() : QString();
    }

    // One entry per answered check, in order. A check that ends without answering adds nothing.
    std::vector<bool> answers;
};

TEST_F(HandOverCheckDialog, AnOrderWithoutClothesCanBeHandedOverAtOnce)
{
    // With an owner signed in, a missing skip button can only come from the empty list, not from
    // the role.
    signInAs("owner");
    auto details = storeOrder("ready");
    // Only the local copy loses its lines; the stored order keeps them. The title "0 of 0" thus
    // shows that the dialog counts the details it is given.
    details.items.clear();
    auto* d = open(details);
    EXPECT_EQ(title(d), "Check items: 0 of 0");
    EXPECT_TRUE(button(d, "allHereButton")->isEnabled());
    EXPECT_FALSE(offered(d, "skipButton")) << "nothing left to skip";
    EXPECT_EQ(openHandOverChecks, 1);
    click(d, "allHereButton");
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(openHandOverChecks, 0);
}

TEST_F(HandOverCheckDialog, OnlyManagersAndOwnersMaySkipUntilAllAreTicked)
{
    const auto details = storeOrder("ready");
    struct Case {
        std::optional<std::string> role;
        bool skip;
    };
    // Nobody has to come first: the loop signs in but never out, so a later nullopt row would run
    // as the role before it.
    const std::vector<Case> cases = {{std::nullopt, false}, {"cashier", false}, {"manager", true}, {"owner", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role.value_or("nobody"));
        if (c.role)
            signInAs(*c.role);
        auto* d = open(details);
        EXPECT_EQ(title(d), "Check items: 0 of 3");
        EXPECT_EQ(offered(d, "skipButton"), c.skip);
        EXPECT_TRUE(offered(d, "cancelButton"));
        EXPECT_FALSE(button(d, "allHereButton")->isEnabled());
        // The three boxes carry the order number with -1, -2 and -3. Ticking the last one takes
        // the skip away even from a manager and does not answer by itself.
        for (const char* piece : {"-1", "-2", "-3"})
            box(d, QString::fromStdString(details.order.number + piece))->click();
        EXPECT_EQ(title(d), "Check items: 3 of 3");
        EXPECT_FALSE(offered(d, "skipButton")) << "all ticked: only Cancel and All here";
        EXPECT_TRUE(button(d, "allHereButton")->isEnabled());
        click(d, "cancelButton");
        // The next pass finds its dialog by the same object name, so the old one has to be gone
        // first.
        ASSERT_TRUE(pumpUntil([&] { return host.dialog("handOverCheckDialog") == nullptr; }));
    }
    // Four cancelled checks give four times false, although every box was ticked each time.
    EXPECT_EQ(answers, std::vector<bool>(4, false));
    // Signing in while the check is open offers the skip at once.
    app.container.read(shell::currentUserProvider)->signOut();
    auto* d = open(details);
    EXPECT_FALSE(offered(d, "skipButton"));
    signInAs("manager");
    EXPECT_TRUE(pumpUntil([&] { return offered(d, "skipButton"); }));
    click(d, "skipButton");
    // The four answers from the loop are still in the list, so only the last one is looked at.
    EXPECT_EQ(answers.back(), true);
}

TEST_F(HandOverCheckDialog, ScansTickTheOrdersTagsAndNameWhatIsWrong)
{
    const auto details = storeOrder("ready");
    const auto other = storeOrder("ready");
    // Renames the other order's customer before the check opens, so that the two "Wrong order!"
    // messages must differ: Ada Obi for this order, Tunde Bello for the other.
    app.query<int>([id = other.order.id](sql::Connection& c) {
        c.execute("UPDATE customers SET name = 'Tunde Bello' WHERE id = (SELECT customer_id FROM orders WHERE id = ?)",
                  {id});
        return 0;
    });
    const QString n = QString::fromStdString(details.order.number);
    const QString m = QString::fromStdString(other.order.number);
    auto* d = open(details);
    ASSERT_EQ(QApplication::focusWidget(), d->findChild<QLineEdit*>("tagField")) << "the tag field has the cursor";

    struct Step {
        QString typed;
        QString feedback;
        int ticked;
    };
    // The steps share one dialog, so `ticked` is a running count: 1, then 2, then 2 to the end.
    // Tag -9 has this order's number but no such piece, so it is reported as wrong although it
    // names this same order. 7777-1 has the form of a tag but matches no order.
    const std::vector<Step> steps = {
        {"VP:" + n + "-1", "✓ " + n + "-1", 1},
        {n.toLower() + "-2", "✓ " + n + "-2", 2},
        {"VP:" + n + "-2", "✓ " + n + "-2", 2}, // again: nothing changes
        {"hello", "Not a Vostrapine tag", 2},
        {n + "-9", "Wrong order! Tag " + n + "-9 belongs to #" + n + " · Ada Obi. Keep it aside.", 2},
        {"VP:" + m + "-1", "Wrong order! Tag " + m + "-1 belongs to #" + m + " · Tunde Bello. Keep it aside.", 2},
        {"7777-1", "Tag 7777-1 is not in this order", 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.typed.toStdString());
        enter(d, s.typed);
        EXPECT_TRUE(pumpUntil([&] { return feedback(d) == s.feedback; })) << feedback(d).toStdString();
        EXPECT_EQ(d->findChild<QLineEdit*>("tagField")->text(), "") << "the field is emptied for the next scan";
        EXPECT_EQ(title(d), QString("Check items: %1 of 3").arg(s.ticked));
    }
    EXPECT_TRUE(box(d, n + "-1")->isChecked());
    EXPECT_TRUE(box(d, n + "-2")->isChecked());
    EXPECT_FALSE(box(d, n + "-3")->isChecked());

    box(d, n + "-3")->click();
    EXPECT_TRUE(button(d, "allHereButton")->isEnabled());
    box(d, n + "-1")->click(); // unticking by hand
    EXPECT_EQ(title(d), "Check items: 2 of 3");
    EXPECT_FALSE(button(d, "allHereButton")->isEnabled());
    EXPECT_TRUE(answers.empty()) << "wrong entries never close the check";

    // A lookup that finishes after the check closed tells nobody.
    enter(d, "8888-1");
    // Nothing pumps events between Return and the reject, so the lookup can still be under way.
    // The pumping afterwards gives it time to finish, and the single false must come from the
    // reject.
    d->reject();
    pumpEvents(50);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(HandOverCheckDialog, EnterAnswersAllHereOnlyOnceEveryTagIsTicked)
{
    const auto details = storeOrder("ready");
    const QString n = QString::fromStdString(details.order.number);
    struct Case {
        const char* name;
        bool fromBox; // Enter on the last box ticked rather than in the field
    };
    for (const Case c : {Case{"in the empty field", false}, Case{"on a tick box", true}}) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture, and the check at the end expects exactly one answer.
        answers.clear();
        auto* d = open(details);
        enter(d, "");
        EXPECT_TRUE(answers.empty()) << "not all ticked: the check stays";
        for (const char* piece : {"-1", "-2", "-3"})
            box(d, n + piece)->click();
        // A tag typed with all ticked is still a tag: told, and the check stays open.
        enter(d, "7777-1");
        EXPECT_TRUE(pumpUntil([&] { return feedback(d) == "Tag 7777-1 is not in this order"; }));
        EXPECT_TRUE(answers.empty());
        if (c.fromBox) {
            auto* last = box(d, n + "-3");
            // The box is already ticked. Return on it must answer the check and not toggle the
            // box.
            last->setFocus();
            QTest::keyClick(last, Qt::Key_Return);
        } else {
            enter(d, "");
        }
        EXPECT_EQ(answers, std::vector<bool>{true});
        ASSERT_TRUE(pumpUntil([&] { return host.dialog("handOverCheckDialog") == nullptr; }));
    }
}

TEST_F(HandOverCheckDialog, AScanReachesTheCheckWhereverItsFocusIsAndNeverItsField)
{
    const auto details = storeOrder("ready");
    const QString n = QString::fromStdString(details.order.number);
    // The listener reads this clock, so the gap between keys is 10 however slowly the test itself
    // runs.
    ManualClock keys(1'765'000'000'000);
    std::vector<std::string> elsewhere;
    // Both callbacks write to the same list, so a scan that gets past the check shows up whichever
    // one receives it.
    TagScanListener listener(
        keys, [&](const std::string& s) { elsewhere.push_back(s); }, [&](const std::string& s) { elsewhere.push_back(s); });
    auto* d = open(details);
    auto* field = d->findChild<QLineEdit*>("tagField");
    // Text left in the field tells the outcomes apart: keys landing in it would give "00VP:...",
    // while a scan that is taken over leaves it empty.
    field->setText("00");
    auto* first = box(d, n + "-1");
    first->setFocus();
    for (const QChar ch : "VP:" + n + "-2") {
        keys.advance(10);
        // Sent to the window and not to a widget, so that Qt routes each key by focus as it does
        // for a real keyboard.
        QTest::keyClick(d->windowHandle(), ch.toLatin1());
    }
    keys.advance(10);
    QTest::keyClick(d->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return feedback(d) == "✓ " + n + "-2"; })) << feedback(d).toStdString();
    EXPECT_TRUE(box(d, n + "-2")->isChecked());
    EXPECT_FALSE(first->isChecked()) << "the focused box was not pressed";
    EXPECT_EQ(field->text(), "") << "the field is emptied for the next scan, never filled by it";
    EXPECT_TRUE(elsewhere.empty()) << "the scan went past the check";
    EXPECT_TRUE(answers.empty());
    d->reject();
}

TEST_F(HandOverCheckDialog, TheScannerIsQuietExactlyWhileACheckIsOpen)
{
    signInAs("owner");
    const auto details = storeOrder("ready");
    struct Way {
        const char* name;
        std::function<void(QDialog*)> close;
        // Empty means that the callback must not be called at all.
        std::optional<bool> answer;
    };
    // Runs as the owner, because "Skip check" needs a visible skip button. "page gone" deletes the
    // parent, which destroys the dialog with it: the counter must still fall, but nobody is left
    // to answer.
    const std::vector<Way> ways = {
        {"All here", [&](QDialog* d) {
             for (auto* b : d->findChildren<QCheckBox*>("tagBox"))
                 b->click();
             click(d, "allHereButton");
         }, true},
        {"Skip check", [&](QDialog* d) { click(d, "skipButton"); }, true},
        {"Cancel", [&](QDialog* d) { click(d, "cancelButton"); }, false},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"closed", [](QDialog* d) { d->close(); }, false},
        {"page gone", [](QDialog* d) { delete d->parentWidget(); }, std::nullopt},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        answers.clear();
        // Each way gets its own page, because the last one destroys it.
        auto* page = new QWidget(&host.window);
        page->show();
        auto* d = open(details, page);
        EXPECT_EQ(openHandOverChecks, 1);
        way.close(d);
        EXPECT_TRUE(pumpUntil([] { return openHandOverChecks == 0; })) << openHandOverChecks;
        // Gives a second lowering time to happen, which would take the counter past 0.
        pumpEvents(20);
        EXPECT_EQ(openHandOverChecks, 0) << "lowered once";
        EXPECT_EQ(answers, way.answer ? std::vector<bool>{*way.answer} : std::vector<bool>{});
        // Without an answer the page was already deleted by the way itself; deleting it again
        // would be a double delete.
        if (way.answer)
            delete page;
    }
}

TEST_F(HandOverCheckDialog, IsDrawnInFullInBothThemes)
{
    signInAs("manager");
    const auto details = storeOrder("ready");
    vp::test::inBothThemes([&](bool dark) {
        auto* d = open(details);
        // One good and one unknown tag put a ticked box and a feedback message in the picture
        // together.
        enter(d, "VP:" + QString::fromStdString(details.order.number) + "-1");
        enter(d, "7777-1");
        // A failed ASSERT leaves only this lambda, so the other theme can still run.
        ASSERT_TRUE(pumpUntil([&] { return feedback(d) == "Tag 7777-1 is not in this order"; }));
        EXPECT_EQ(vp::test::clippedTexts(d), std::vector<std::string>{});
        vp::test::saveShot(d, dark ? "hand_over_check_dark" : "hand_over_check_light");
        d->reject();
        pumpUntil([&] { return host.dialog("handOverCheckDialog") == nullptr; });
    });
}

} // namespace
} // namespace vp::orders::ui
