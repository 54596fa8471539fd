/*
 * Checks that the payment method picker shows the method it was given and leaves the choice to its
 * owner: a click is reported through the callback, and the shown segment changes when setMethod()
 * is called.
 */
#include "orders/ui/payment_method_picker.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <string>
#include <vector>

namespace {

using vp::orders::ui::PaymentMethodPicker;

// Collects the label of each marked segment, so a picker that marks two, or none, shows up as a
// wrong list.
std::vector<std::string> selected(const PaymentMethodPicker& picker)
{
    std::vector<std::string> out;
    for (QAbstractButton* s : picker.segments())
        if (s->property("selected").toBool())
            out.push_back(s->text().toStdString());
    return out;
}

TEST(PaymentMethodPicker, ShowsTheGivenMethodOnly)
{
    // Matching is exact: "pos" selects POS, but "POS" and the unknown "card" select nothing.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"cash", {"Cash"}}, {"pos", {"POS"}}, {"transfer", {"Transfer"}}, {"card", {}}, {"POS", {}},
    };
    for (const auto& [method, shown] : cases) {
        SCOPED_TRACE(method);
        PaymentMethodPicker picker(method, nullptr);
        ASSERT_EQ(picker.segments().size(), 3u);
        EXPECT_EQ(picker.segments()[0]->text(), "Cash");
        EXPECT_EQ(picker.segments()[1]->text(), "POS");
        EXPECT_EQ(picker.segments()[2]->text(), "Transfer");
        EXPECT_EQ(selected(picker), shown);
    }
}

TEST(PaymentMethodPicker, AChoiceIsReportedAndShownOnlyWhenTheOwnerSaysSo)
{
    std::vector<std::string> reported;
    PaymentMethodPicker picker("cash", [&](const std::string& m) { reported.push_back(m); });
    picker.segments()[2]->click();
    EXPECT_EQ(reported, std::vector<std::string>{"transfer"});
    EXPECT_EQ(selected(picker), std::vector<std::string>{"Cash"}) << "the picker keeps no choice of its own";
    EXPECT_EQ(picker.method(), "cash");

    // setMethod() marks the segment without reporting it: the final list holds the two clicks that
    // asked for a change, not this call.
    picker.setMethod("transfer");
    EXPECT_EQ(selected(picker), std::vector<std::string>{"Transfer"});
    picker.segments()[2]->click(); // the segment already shown: no change to report
    picker.segments()[1]->click();
    EXPECT_EQ(reported, (std::vector<std::string>{"transfer", "pos"}));
}

} // namespace
