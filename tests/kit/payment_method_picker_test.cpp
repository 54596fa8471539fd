/*
 * Checks that the picker only mirrors the method its owner gives it. A click goes out through the
 * callback, and the highlighted segment changes only when the owner calls setMethod. Stored values
 * such as "pos" and captions such as "POS" are kept apart throughout, with label() turning the
 * first into the second.
 */
#include "kit/payment_method_picker.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vp::kit::PaymentMethodPicker;

// Three methods as a shop might offer them; any value the labels do not know shows as stored.
const std::vector<std::string> kMethods{"cash", "pos", "transfer"};

std::string label(std::string_view method)
{
    if (method == "cash")
        return "Cash";
    if (method == "pos")
        return "POS";
    if (method == "transfer")
        return "Transfer";
    return std::string(method);
}

// The picker has no parent, so the caller owns it; a null callback becomes an empty std::function.
PaymentMethodPicker* makePicker(const std::string& method, std::function<void(const std::string&)> onChanged)
{
    return new PaymentMethodPicker(kMethods, label, method, std::move(onChanged));
}

// Returns captions, not stored values, read from each segment's dynamic "selected" property. An
// empty result means that nothing is highlighted.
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
    // "card" is not on offer and "POS" is only a caption. Matching is by the exact stored value,
    // so neither highlights a segment.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"cash", {"Cash"}}, {"pos", {"POS"}}, {"transfer", {"Transfer"}}, {"card", {}}, {"POS", {}},
    };
    for (const auto& [method, shown] : cases) {
        SCOPED_TRACE(method);
        std::unique_ptr<PaymentMethodPicker> owned(makePicker(method, nullptr));
        PaymentMethodPicker& picker = *owned;
        ASSERT_EQ(picker.segments().size(), 3u);
        EXPECT_EQ(picker.segments()[0]->text(), "Cash");
        EXPECT_EQ(picker.segments()[1]->text(), "POS");
        EXPECT_EQ(picker.segments()[2]->text(), "Transfer");
        EXPECT_EQ(picker.segments()[0]->objectName(), "methodCash");
        // The name is "methodPos" although the caption is "POS", so it cannot be built from the
        // caption.
        EXPECT_EQ(picker.segments()[1]->objectName(), "methodPos");
        EXPECT_EQ(picker.segments()[2]->objectName(), "methodTransfer");
        EXPECT_EQ(selected(picker), shown);
    }
}

TEST(PaymentMethodPicker, AChoiceIsReportedAndShownOnlyWhenTheOwnerSaysSo)
{
    std::vector<std::string> reported;
    std::unique_ptr<PaymentMethodPicker> owned(makePicker("cash", [&](const std::string& m) { reported.push_back(m); }));
    PaymentMethodPicker& picker = *owned;
    picker.segments()[2]->click();
    EXPECT_EQ(reported, std::vector<std::string>{"transfer"});
    EXPECT_EQ(selected(picker), std::vector<std::string>{"Cash"}) << "the picker keeps no choice of its own";
    EXPECT_EQ(picker.method(), "cash");

    picker.setMethod("transfer");
    EXPECT_EQ(selected(picker), std::vector<std::string>{"Transfer"});
    picker.segments()[2]->click(); // the segment already shown: no change to report
    // Reported although the picker still shows "Transfer": the owner has not answered this click
    // with setMethod.
    picker.segments()[1]->click();
    EXPECT_EQ(reported, (std::vector<std::string>{"transfer", "pos"}));
}

} // namespace
