/*
 * Drives the collect dialog by clicks and keystrokes and checks the CollectionChoice it hands to
 * its callback. The fixture's open() stores a new order, keeps its details in current and shows
 * the dialog over the host window; the static helpers then find its widgets by object name. One
 * answers object serves a whole test, so its call count adds up over the dialogs that test opens.
 * Closing without a choice counts as a call too, with nullopt as the answer.
 */
#include "orders/ui/collect_dialog.h"

#include "kit/choice_row.h"
#include "stage_test_support.h"

namespace vp::orders::ui {
namespace {

using kit::ChoiceRow;

using test::pumpEvents;

struct CollectDialog : ::testing::Test, test::StageShop {
    QDialog* open(const std::string& orderType = "walkin")
    {
        current = storeOrder("ready", 2000, orderType);
        auto* d = showCollectDialog(&host.window, current, answers.callback());
        pumpEvents(10);
        return d;
    }
    static QAbstractButton* choice(QDialog* d, const char* name) { return d->findChild<QAbstractButton*>(name); }
    static QLineEdit* name(QDialog* d) { return d->findChild<QLineEdit*>("nameField"); }
    // A hidden label reads as an empty string, so "" in a table of cases means that no name is
    // asked for. isVisible() needs the dialog on screen, hence the call after open().
    static QString label(QDialog* d)
    {
        auto* l = d->findChild<QLabel*>("nameLabel");
        return l->isVisible() ? l->text() : QString();
    }
    static QPushButton* confirm(QDialog* d) { return d->findChild<QPushButton*>("confirmButton"); }

    vp::test::Answers<CollectionChoice> answers;
    OrderDetails current;
};

TEST_F(CollectDialog, StartsAtTheCustomerOrAtDeliveryByOrderType)
{
    struct Case {
        const char* orderType;
        const char* checked;
        QString label;
    };
    // An order type the dialog does not know, here "gone", starts at the customer like a walk-in.
    const std::vector<Case> cases = {
        {"walkin", "customerChoice", ""},
        {"pickup", "customerChoice", ""},
        {"delivery", "deliveredChoice", "Rider's name (optional)"},
        {"both", "deliveredChoice", "Rider's name (optional)"},
        {"gone", "customerChoice", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orderType);
        auto* d = open(c.orderType);
        EXPECT_EQ(d->windowTitle().toStdString(), "Who is taking #" + current.order.number + "?");
        EXPECT_TRUE(choice(d, c.checked)->isChecked());
        EXPECT_EQ(label(d), c.label);
        EXPECT_EQ(qobject_cast<ChoiceRow*>(choice(d, "customerChoice"))->titleLabel()->text(), "Ada Obi");
        EXPECT_TRUE(confirm(d)->isEnabled());
        if (std::string(c.orderType) == "delivery") {
            EXPECT_EQ(QApplication::focusWidget(), name(d));
        }
        d->reject();
        pumpEvents(10);
    }
    // Each of the five dialogs was rejected, and each rejection is one call with nullopt.
    EXPECT_EQ(answers.calls, 5);
    EXPECT_EQ(answers.last, std::nullopt);
}

TEST_F(CollectDialog, SomeoneElseNeedsANameThatStaysAcrossChoices)
{
    auto* d = open();
    choice(d, "otherChoice")->click();
    EXPECT_EQ(label(d), "Their name");
    EXPECT_FALSE(confirm(d)->isEnabled());
    QTest::keyClicks(name(d), "   ");
    EXPECT_FALSE(confirm(d)->isEnabled()) << "blanks are no name";
    QTest::keyClick(name(d), Qt::Key_Return);
    EXPECT_EQ(answers.calls, 0) << "Enter does nothing while Confirm is disabled";
    name(d)->clear();
    // The leading blank stays in the field and is trimmed in the answer: " Tunde Bello" is shown,
    // "Tunde Bello" is returned.
    QTest::keyClicks(name(d), " tunde bello");
    EXPECT_EQ(name(d)->text(), " Tunde Bello") << "words capitalised as typed";
    EXPECT_TRUE(confirm(d)->isEnabled());
    choice(d, "customerChoice")->click();
    EXPECT_FALSE(name(d)->isVisible());
    choice(d, "deliveredChoice")->click();
    EXPECT_EQ(label(d), "Rider's name (optional)");
    EXPECT_EQ(name(d)->text(), " Tunde Bello") << "the typed name stays";
    choice(d, "otherChoice")->click();
    // The name typed before the two switches is still there, so Confirm is enabled and Enter now
    // answers.
    QTest::keyClick(name(d), Qt::Key_Return);
    ASSERT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.last, (CollectionChoice{"other", "Tunde Bello"}));
}

TEST_F(CollectDialog, ConfirmAnswersTheChoice)
{
    struct Case {
        const char* name;
        const char* choose;
        QString typed;
        CollectionChoice answer;
    };
    // Blanks for a rider give an empty name, not nullopt; nullopt is kept for the customer's own
    // collection.
    const std::vector<Case> cases = {
        {"the customer, a name typed earlier is dropped", "customerChoice", "Sam", {"customer", std::nullopt}},
        {"delivered without a name", "deliveredChoice", "  ", {"delivered", ""}},
        {"delivered by a rider", "deliveredChoice", "Sam ", {"delivered", "Sam"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = open();
        // "Someone else" comes first because it shows the name field; the case's own choice then
        // decides what becomes of the typed text.
        choice(d, "otherChoice")->click();
        QTest::keyClicks(name(d), c.typed);
        choice(d, c.choose)->click();
        click(d, "confirmButton");
        EXPECT_EQ(answers.last, std::optional(c.answer));
    }
    EXPECT_EQ(answers.calls, 3);
    // The last answer still holds "Sam" here, so nullopt afterwards proves that Escape answered.
    auto* d = open();
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(answers.calls, 4);
    EXPECT_EQ(answers.last, std::nullopt);
}

TEST_F(CollectDialog, IsDrawnInFullInBothThemes)
{
    vp::test::inBothThemes([&](bool dark) {
        auto* d = open();
        choice(d, "otherChoice")->click();
        QTest::keyClicks(name(d), "Tunde Bello");
        EXPECT_EQ(vp::test::clippedTexts(d), std::vector<std::string>{});
        vp::test::saveShot(d, dark ? "collect_dark" : "collect_light");
        d->reject();
        pumpEvents(10);
    });
}

} // namespace
} // namespace vp::orders::ui
