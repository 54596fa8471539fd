// The parts of the New order page shown on their own, over the state and the page context a
// test gives them.
#include "counter/ui/customer_section.h"
#include "counter/ui/deposit_section.h"
#include "counter/ui/fees_section.h"
#include "counter/ui/summary_section.h"

#include "counter/order_drafts.h"
#include "item_page_fixture.h"
#include "shell/formatters.h"
#include "kit/label_value_row.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vp::counter::ui {
namespace {

using namespace vp::counter::ui::test;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// What each field reads from what is typed into it, and what it keeps showing.
struct TypedAmount {
    const char* typed;
    std::int64_t amount;
};
const TypedAmount kTypedAmounts[] = {
    {"505", 505}, {"₦ 1,000", 1000}, {"12 500", 12500}, {"", 0},
    {"abc", 0}, // no amount: counts as none, and the text stays as typed
};

QLineEdit* field(QWidget* part, const char* name)
{
    return part->findChild<QLineEdit*>(name);
}

void retype(QLineEdit* f, const char* text)
{
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
    // One key press carrying the whole text, as a keyboard's input method sends "₦".
    if (*text)
        QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, QString::fromUtf8(text), Qt::NoModifier);
    pumpEvents(5);
}

std::string shownTotal(QWidget* part)
{
    auto* row = part->findChild<kit::LabelValueRow*>("totalMoneyRow");
    return row ? row->valueWidget()->text().toStdString() : std::string("(no total)");
}

TEST(FeesSection, EachFeeFieldReportsTheAmountItReads)
{
    ItemPage p;
    p.state.orderType = "both";
    auto* fees = p.show<FeesSection>();
    ASSERT_TRUE(fees->isVisibleTo(&p.host.window));
    EXPECT_EQ(fees->findChild<QLabel*>("pickupFeeLabel")->text(), "Pickup fee");
    EXPECT_EQ(fees->findChild<QLabel*>("deliveryFeeLabel")->text(), "Delivery fee");
    for (const auto& [name, amount] : {std::pair("pickupFeeField", &NewOrderScreenState::pickupFee),
                                       std::pair("deliveryFeeField", &NewOrderScreenState::deliveryFee)}) {
        for (const TypedAmount& c : kTypedAmounts) {
            SCOPED_TRACE(std::string(name) + " " + c.typed);
            p.state.*amount = 777; // a different amount before, so a report that did not come shows
            const int before = p.changes;
            retype(field(fees, name), c.typed);
            EXPECT_EQ(p.state.*amount, c.amount);
            EXPECT_GT(p.changes, before);
            EXPECT_EQ(field(fees, name)->text().toStdString(), c.typed) << "the rebuild keeps the text as typed";
        }
    }
}

TEST(FeesSection, ShowsTheAmountsOfTheStateAndOnlyTheFeesTheOrderTypeAsks)
{
    ItemPage p;
    p.state.orderType = "pickup";
    p.state.pickupFee = 1500;
    p.state.deliveryFee = 300;
    auto* fees = p.show<FeesSection>();
    EXPECT_EQ(field(fees, "pickupFeeField")->text(), "1500");
    EXPECT_TRUE(fees->findChild<QWidget*>("pickupFee")->isVisibleTo(fees));
    EXPECT_FALSE(fees->findChild<QWidget*>("deliveryFee")->isVisibleTo(fees));

    p.state.orderType = "walkin";
    p.page.changed();
    EXPECT_FALSE(fees->isVisibleTo(&p.host.window)) << "a walk-in order has no fees and the part takes no room";
}

TEST(DepositSection, TheFieldReportsTheAmountItReads)
{
    ItemPage p;
    auto* deposit = p.show<DepositSection>();
    for (const TypedAmount& c : kTypedAmounts) {
        SCOPED_TRACE(c.typed);
        p.state.deposit = 777;
        retype(field(deposit, "depositField"), c.typed);
        EXPECT_EQ(p.state.deposit, c.amount);
        EXPECT_EQ(field(deposit, "depositField")->text().toStdString(), c.typed);
    }
    // An amount put into the state (a resumed draft) shows as its field text.
    p.state.deposit = 2500;
    p.page.changed();
    EXPECT_EQ(field(deposit, "depositField")->text(), "2500");
}

TEST(SummarySection, TheTotalIsWorkedOutFromTheState)
{
    ItemPage p;
    p.state.lines = {vp::counter::test::line("shirt", 2)}; // 2 × 700
    p.state.orderType = "pickup";
    p.state.pickupFee = 505;
    auto* summary = p.show<SummarySection>();
    EXPECT_EQ(shownTotal(summary), shell::formatMoney(1905));

    // Typed into the fees part beside it: the total follows the amount it reads, and a text
    // that is no amount adds nothing.
    auto* fees = p.show<FeesSection>();
    retype(field(fees, "pickupFeeField"), "1,000");
    EXPECT_EQ(shownTotal(summary), shell::formatMoney(2400));
    retype(field(fees, "pickupFeeField"), "abc");
    EXPECT_EQ(shownTotal(summary), shell::formatMoney(1400));
}

TEST(CustomerSection, OpensADraftThroughThePageContext)
{
    ItemPage p;
    std::vector<std::string> opened;
    p.page.openDraft = [&](const OrderDraft& draft) { opened.push_back(draft.id); };
    OrderDraft stored;
    stored.id = "d-1";
    stored.customerName = "Ada Obi";
    stored.lines = {vp::counter::test::line("shirt", 1)};
    stored.deposit = 300;
    p.app.query<int>([&](sql::Connection& c) {
        saveDraftRow(c, stored);
        return 0;
    });
    auto* section = p.show<CustomerSection>();
    ASSERT_TRUE(pumpUntil([&] { return section->findChild<SectionRow*>("draftRow_d-1") != nullptr; }));
    section->findChild<SectionRow*>("draftRow_d-1")->click();
    EXPECT_EQ(opened, std::vector<std::string>{"d-1"});
}

} // namespace
} // namespace vp::counter::ui
