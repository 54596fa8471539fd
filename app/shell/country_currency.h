#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::shell {

// A currency the shop can count in. With decimals 2 amounts are stored in hundredths (cents,
// pence, pesewas); with 0 in whole units (naira, shillings, yen).
struct Currency {
    std::string code;   // three letters, e.g. "NGN"
    std::string symbol; // e.g. "₦", "GH₵"
    std::string name;   // e.g. "Nigerian naira"
    int decimals = 0;   // 0 or 2

    friend bool operator==(const Currency&, const Currency&) = default;
};

// A country decides how phone numbers are checked, stored and shown.
struct Country {
    std::string code;                         // two letters, e.g. "NG"
    std::string name;                         // e.g. "Nigeria"
    std::string dialCode;                     // digits without "+"; empty for "Other country"
    std::vector<int> nationalLengths;         // accepted digit counts without the trunk zero
    bool trunkZero = false;                   // national numbers are written with a leading 0
    std::optional<std::string> currencyCode;  // the currency a shop there usually counts in
    std::string example;                      // shown in phone-number messages

    friend bool operator==(const Country&, const Country&) = default;
};

// The built-in tables in picker order; the first row of each is the fallback.
const std::vector<Currency>& currencies();
const std::vector<Country>& countries();

// The row whose code equals the argument exactly (no case folding, no trimming), else the
// first row ("NGN" / "NG").
const Currency& findCurrency(const std::optional<std::string>& code);
const Country& findCountry(const std::optional<std::string>& code);

// The shop's currency and country in force, read by the money and phone formatters at the
// moment of each call. "NGN" and "NG" until settings are first applied. Any thread may call
// them while another applies new settings: each call returns one whole value, the one before
// or the one after the change, never a mix.
Currency currentCurrency();
Country currentCountry();

// Only applyCurrencyAndCountry (and tests that put a value back) should need these.
void setCurrentCurrency(const Currency& currency);
void setCurrentCountry(const Country& country);

// Sets the current currency from "shop_currency" and the current country from "shop_country".
// A missing or unknown code selects the first row, so a map without these keys resets both.
void applyCurrencyAndCountry(const std::map<std::string, std::string>& settings);

// Puts another currency in force on the calling thread for as long as it lives, then restores
// the one before. The currency-change question uses it to show a sample amount in the proposed
// currency:
//   { CurrencyOverride in(proposed); after = formatMoney(150000); }
// Other threads keep reading the shop's currency meanwhile, so a receipt formatted on the
// worker never shows the currency of a question that is merely on screen.
class CurrencyOverride {
public:
    explicit CurrencyOverride(const Currency& currency);
    ~CurrencyOverride();
    CurrencyOverride(const CurrencyOverride&) = delete;
    CurrencyOverride& operator=(const CurrencyOverride&) = delete;

private:
    Currency currency_;
    const Currency* previous_;
};

// The text of a currency in the picker: symbol, two blanks, name and the code in brackets,
// e.g. "₦  Nigerian naira (NGN)".
std::string currencyLabel(const Currency& currency);

} // namespace vp::shell
