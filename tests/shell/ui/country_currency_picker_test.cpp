/*
 * Drives the picker's two drop-downs as a person would and records each country and currency pair
 * it reports. Choosing in one box must give one report carrying both codes, while setSelection by
 * the caller must give none. The expected rows come from the same findCountry, findCurrency and
 * currencyLabel lookups that the shell uses.
 */
#include "shell/ui/country_currency_picker.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

namespace {

using namespace vp::shell;
using vp::shell::ui::CountryCurrencyPicker;

// What a person's choice in the drop-down does: the item becomes current and is activated.
void choose(QComboBox* box, const QString& text)
{
    // findText gives -1 when no item has the text, and the check below then ends this helper only,
    // not the test that called it.
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // Setting the index from code does not emit activated, so the signal is sent by hand to stand
    // for a person's choice.
    emit box->activated(i);
}

// Collects the picker's reports in order. The connection holds a pointer to this object and lasts
// as long as the picker, so the picker must not report once the Changes is gone.
struct Changes {
    std::vector<std::pair<std::string, std::string>> seen; // country code, currency code
    void record(CountryCurrencyPicker& p)
    {
        QObject::connect(&p, &CountryCurrencyPicker::onChanged,
                         [this](const Country& c, const Currency& k) {
                             seen.push_back({c.code, k.code});
                         });
    }
};

TEST(CountryCurrencyPicker, ChoosingACountryProposesItsCurrencyOrKeepsTheCurrentOne)
{
    struct Case {
        const char* startCountry;
        const char* startCurrency;
        const char* chosen;
        const char* country;
        const char* currency;
    };
    // Ghana and Ireland bring their own currency, GHS and EUR. The row for other countries has
    // none to propose, so a picker that starts at USD stays at USD.
    for (const Case& c : {
             Case{"NG", "NGN", "Ghana", "GH", "GHS"},
             Case{"GH", "USD", "Other country", "XX", "USD"},
             Case{"NG", "NGN", "Ireland", "IE", "EUR"},
         }) {
        SCOPED_TRACE(c.chosen);
        CountryCurrencyPicker picker(findCountry(std::string(c.startCountry)),
                                     findCurrency(std::string(c.startCurrency)));
        Changes changes;
        changes.record(picker);

        choose(picker.countryBox(), c.chosen);
        // One choice changes both boxes here but must be reported once, with the final pair and
        // not a step in between.
        ASSERT_EQ(changes.seen.size(), 1u);
        EXPECT_EQ(changes.seen[0], (std::pair<std::string, std::string>{c.country, c.currency}));
        EXPECT_EQ(picker.currency().code, c.currency);
        EXPECT_EQ(picker.currencyBox()->currentText().toStdString(),
                  currencyLabel(findCurrency(std::string(c.currency))))
            << "the proposed currency shows at once";
    }
}

TEST(CountryCurrencyPicker, ChoosingACurrencyKeepsTheCountry)
{
    CountryCurrencyPicker picker(findCountry(std::string("KE")), findCurrency(std::string("KES")));
    Changes changes;
    changes.record(picker);
    // The text has to match the item exactly, including the two spaces after the symbol.
    choose(picker.currencyBox(), "$  US dollar (USD)");
    ASSERT_EQ(changes.seen.size(), 1u);
    EXPECT_EQ(changes.seen[0], (std::pair<std::string, std::string>{"KE", "USD"}));
    EXPECT_EQ(picker.countryBox()->currentText(), "Kenya");
}

TEST(CountryCurrencyPicker, ListsBothTablesInOrderAndShowsTheGivenRowsByCode)
{
    CountryCurrencyPicker picker(findCountry(std::string("ZA")), findCurrency(std::string("ZAR")));
    QComboBox* currencies = picker.currencyBox();
    QComboBox* countries = picker.countryBox();
    // Both counts and the end rows are fixed here, so adding or moving a row in either table means
    // changing these lines too.
    ASSERT_EQ(currencies->count(), 16);
    EXPECT_EQ(currencies->itemText(0), "₦  Nigerian naira (NGN)");
    EXPECT_EQ(currencies->itemText(1), "GH₵  Ghanaian cedi (GHS)");
    ASSERT_EQ(countries->count(), 22);
    EXPECT_EQ(countries->itemText(0), "Nigeria");
    EXPECT_EQ(countries->itemText(21), "Other country");
    EXPECT_EQ(countries->currentText(), "South Africa");
    EXPECT_EQ(currencies->currentText(), "R  South African rand (ZAR)");

    bool hint = false;
    for (auto* l : picker.findChildren<QLabel*>())
        hint = hint || l->text() == "Used to check phone numbers";
    EXPECT_TRUE(hint);

    // Recording starts only now, so what follows shows whether setSelection alone causes a report.
    Changes changes;
    changes.record(picker);
    // Same symbol, different row: matched by code, not by text.
    picker.setSelection(findCountry(std::string("CA")), findCurrency(std::string("CAD")));
    EXPECT_EQ(currencies->currentText(), "$  Canadian dollar (CAD)");
    EXPECT_EQ(countries->currentText(), "Canada");
    EXPECT_TRUE(changes.seen.empty()) << "values put back by the caller are not reported";
}

} // namespace
