/*
 * Shows the refund dialog over a host window and drives it as a cashier would, with clicks, typed
 * text and keys. The Refund fixture passes a payment list and a recording callback to
 * showRefundDialog, then finds the widgets by object name. Each test compares what the dialog
 * shows with what the callback received: the chosen payment's id with the trimmed reason, or an
 * empty answer when the dialog is cancelled.
 */
#include "orders/ui/refund_dialog.h"
#include "kit/choice_row.h"
#include "support/dialog_test_support.h"
#include "shell/formatters.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using vp::kit::ChoiceRow;
using vp::orders::ui::RefundEntry;
using vp::orders::ui::showRefundDialog;
using vp::test::Answers;
using vp::test::DialogHost;

vp::db::Payment payment(std::string id, std::int64_t amount, std::string method, std::int64_t createdMs)
{
    vp::db::Payment p;
    p.id = std::move(id);
    p.orderId = "order-1";
    p.amount = amount;
    p.method = std::move(method);
    p.createdAt = vp::sql::DateTime::fromMs(createdMs);
    p.updatedAt = p.createdAt;
    return p;
}

// This is 09:30 UTC, so the expected subtitles hold only where times are shown in Lagos time, one
// hour ahead. Adding 60'000 gives 10:31 and adding 3'600'000 gives 11:30.
const std::int64_t kMonday = 1'765'186'200'000; // Mon 8 Dec 2025, 10:30 in Lagos

// Oldest first: the dialog preselects the last entry, so pay-later is the one refunded unless a
// test picks another row.
std::vector<vp::db::Payment> depositAndPayment()
{
    return {payment("pay-deposit", 1000, "cash", kMonday), payment("pay-later", 500, "pos", kMonday + 3'600'000)};
}

struct Refund {
    explicit Refund(std::vector<vp::db::Payment> payments = depositAndPayment())
    {
        // The host and the answers are members, so both are already built when this body hands
        // them to the dialog.
        dialog = showRefundDialog(&host.window, std::move(payments), answers.callback());
        vp::test::pumpEvents(10);
    }
    QList<ChoiceRow*> rows() { return dialog->findChildren<ChoiceRow*>("paymentChoice"); }
    QLineEdit* reason() { return dialog->findChild<QLineEdit*>("reasonField"); }
    QPushButton* refund() { return dialog->findChild<QPushButton*>("refundButton"); }
    // Asks the host by name instead of using the dialog pointer, so it can still be called after
    // the dialog has closed.
    bool open() { return host.dialog("refundDialog") != nullptr; }

    DialogHost host;
    Answers<RefundEntry> answers;
    QDialog* dialog = nullptr;
};

TEST(RefundDialog, ListsEachPaymentAndPreselectsTheLast)
{
    Refund d({payment("a", 1000, "cash", kMonday), payment("b", 250, "transfer", kMonday),
              payment("c", 70, "card", kMonday + 60'000), payment("d", 500, "pos", kMonday + 3'600'000)});
    EXPECT_EQ(d.dialog->findChild<QLabel*>("dialogTitle")->text(), "Refund a payment");
    EXPECT_EQ(d.dialog->width(), 420);
    const auto rows = d.rows();
    // Fatal on a mismatch, because the loop below uses the row index to read the four expected
    // entries.
    ASSERT_EQ(rows.size(), 4);
    // Cash, transfer and pos get display names, while "card" appears just as it was stored. The
    // first two payments share a time, so only their amount and method tell them apart.
    const struct {
        QString title, subtitle, id;
        bool checked;
    } expected[] = {
        {"₦1,000 Cash", "Mon 8 Dec, 10:30 AM", "a", false},
        {"₦250 Transfer", "Mon 8 Dec, 10:30 AM", "b", false},
        {"₦70 card", "Mon 8 Dec, 10:31 AM", "c", false},
        {"₦500 POS", "Mon 8 Dec, 11:30 AM", "d", true},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->titleLabel()->text(), expected[i].title);
        EXPECT_EQ(rows[i]->subtitleLabel()->text(), expected[i].subtitle);
        EXPECT_EQ(rows[i]->property("paymentId").toString(), expected[i].id);
        EXPECT_EQ(rows[i]->isChecked(), expected[i].checked);
        // Plain text keeps a label from reading markup characters in a stored method as
        // formatting.
        EXPECT_EQ(rows[i]->titleLabel()->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(d.dialog->findChild<QLabel*>("reasonLabel")->text(), "Reason (e.g. wrong amount entered)");
    EXPECT_EQ(d.refund()->text(), "Refund ₦500");
    EXPECT_EQ(d.dialog->focusWidget(), d.reason()) << "the reason has the cursor";
}

TEST(RefundDialog, RefundIsOfferedOnlyWithAReason)
{
    const struct {
        QString typed;
        // Spaces and tabs alone count as no reason. The order matters: the last text stays in the
        // field and is what Enter submits after the loop.
        bool enabled;
    } cases[] = {{"", false}, {"   ", false}, {"\t \t", false}, {"x", true}, {"  wrong amount ", true}};
    Refund d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        d.reason()->setText(c.typed);
        EXPECT_EQ(d.refund()->isEnabled(), c.enabled);
        if (!c.enabled) {
            QTest::keyClick(d.reason(), Qt::Key_Return);
            EXPECT_TRUE(d.open()) << "Enter without a reason does nothing";
            EXPECT_EQ(d.answers.calls, 0);
        }
    }
    QTest::keyClick(d.reason(), Qt::Key_Return);
    EXPECT_FALSE(d.open());
    EXPECT_EQ(d.answers.calls, 1);
    // "  wrong amount " arrives without its outer spaces, paired with the preselected payment.
    EXPECT_EQ(d.answers.last, (RefundEntry{"pay-later", "wrong amount"}));
}

TEST(RefundDialog, ChoosingAnotherPaymentRefundsThatOne)
{
    Refund d;
    d.rows()[0]->click();
    EXPECT_TRUE(d.rows()[0]->isChecked());
    EXPECT_FALSE(d.rows()[1]->isChecked());
    // The button's amount follows the selection, from ₦500 to ₦1,000.
    EXPECT_EQ(d.refund()->text(), "Refund ₦1,000");
    d.reason()->setText(" Customer changed their mind ");
    d.refund()->click();
    EXPECT_EQ(d.answers.calls, 1);
    EXPECT_EQ(d.answers.last, (RefundEntry{"pay-deposit", "Customer changed their mind"}));
}

TEST(RefundDialog, WithNoPaymentsNothingCanBeRefunded)
{
    // The empty list must be passed explicitly, since the default argument would supply two
    // payments.
    Refund d(std::vector<vp::db::Payment>{});
    EXPECT_TRUE(d.rows().isEmpty());
    d.reason()->setText("a reason");
    EXPECT_FALSE(d.refund()->isEnabled());
    QTest::keyClick(d.reason(), Qt::Key_Return);
    EXPECT_TRUE(d.open());
    EXPECT_EQ(d.answers.calls, 0);
}

TEST(RefundDialog, CancelAndEscapeGiveNothing)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // A fresh dialog for each way out, because the first pass closes its own.
        Refund d;
        d.reason()->setText("typed but not confirmed");
        if (escape)
            QTest::keyClick(d.reason(), Qt::Key_Escape);
        else
            d.dialog->findChild<QPushButton*>("cancelButton")->click();
        EXPECT_FALSE(d.open());
        // Giving up still answers the caller once, with nullopt, and the typed reason is dropped.
        EXPECT_EQ(d.answers.calls, 1);
        EXPECT_EQ(d.answers.last, std::nullopt);
    }
}

TEST(RefundDialog, DrawnWithNothingCutOff)
{
    vp::test::inBothThemes([](bool dark) {
        // Built inside the callback, so each theme gets a newly created dialog.
        Refund d;
        d.reason()->setText("Wrong amount entered");
        vp::test::pumpEvents(10);
        EXPECT_EQ(vp::test::clippedTexts(d.dialog), std::vector<std::string>{});
        vp::test::saveShot(d.dialog, std::string("refund_") + (dark ? "dark" : "light"));
    });
}

} // namespace
