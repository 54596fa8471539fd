/*
 * Holds the built-in currency and country rows, looks them up by code and keeps one of each in
 * force for the whole process. Stored settings go through applyCurrencyAndCountry to the two
 * finders, and the rows they return are published to snapshots that currentCurrency and
 * currentCountry copy from. A thread-local pointer can put another currency in front of the
 * published one for a single thread; the country has no such override.
 */
#include "shell/country_currency.h"

#include "platform/atomic_snapshot.h"

namespace vp::shell {

const std::vector<Currency>& currencies()
{
    // Built once, on the first call, which C++ makes safe between threads. The table never changes
    // afterwards, so callers may keep references to its rows. NGN has to stay first: front() is
    // both the fallback and the currency in force at the start.
    static const std::vector<Currency> table = {
        {"NGN", "₦", "Nigerian naira", 0},
        {"GHS", "GH₵", "Ghanaian cedi", 2},
        {"USD", "$", "US dollar", 2},
        {"GBP", "£", "British pound", 2},
        {"EUR", "€", "Euro", 2},
        {"JPY", "¥", "Japanese yen", 0},
        {"CNY", "¥", "Chinese yuan", 2},
        {"INR", "₹", "Indian rupee", 0},
        {"CAD", "$", "Canadian dollar", 2},
        {"AUD", "$", "Australian dollar", 2},
        {"KES", "KSh", "Kenyan shilling", 0},
        {"UGX", "USh", "Ugandan shilling", 0},
        {"TZS", "TSh", "Tanzanian shilling", 0},
        {"RWF", "FRw", "Rwandan franc", 0},
        {"ZMW", "K", "Zambian kwacha", 2},
        {"ZAR", "R", "South African rand", 2},
    };
    return table;
}

const std::vector<Country>& countries()
{
    // The lengths leave out the trunk zero: Nigeria's 10 digits become 11 once formatPhone has put
    // the 0 in front. The US and Canada share dial code 1, so only the two-letter code identifies
    // a row.
    static const std::vector<Country> table = {
        {"NG", "Nigeria", "234", {10}, true, "NGN", "0800 000 0000"},
        {"GH", "Ghana", "233", {9}, true, "GHS", "020 000 0000"},
        {"KE", "Kenya", "254", {9}, true, "KES", "0700 000 000"},
        {"UG", "Uganda", "256", {9}, true, "UGX", "0700 000 000"},
        {"TZ", "Tanzania", "255", {9}, true, "TZS", "0700 000 000"},
        {"RW", "Rwanda", "250", {9}, true, "RWF", "0700 000 000"},
        {"ZM", "Zambia", "260", {9}, true, "ZMW", "0900 000 000"},
        {"ZA", "South Africa", "27", {9}, true, "ZAR", "080 000 0000"},
        {"GB", "United Kingdom", "44", {10}, true, "GBP", "07700 900123"},
        {"IE", "Ireland", "353", {7, 8, 9}, true, "EUR", "080 000 0000"},
        {"US", "United States", "1", {10}, false, "USD", "(212) 555-0123"},
        {"CA", "Canada", "1", {10}, false, "CAD", "(416) 555-0123"},
        {"DE", "Germany", "49", {7, 8, 9, 10, 11}, true, "EUR", "0150 00000000"},
        {"FR", "France", "33", {9}, true, "EUR", "06 00 00 00 00"},
        {"NL", "Netherlands", "31", {9}, true, "EUR", "06 00000000"},
        {"ES", "Spain", "34", {9}, false, "EUR", "600 00 00 00"},
        {"IT", "Italy", "39", {6, 7, 8, 9, 10, 11}, false, "EUR", "300 000 0000"},
        {"IN", "India", "91", {10}, true, "INR", "090000 00000"},
        {"CN", "China", "86", {10, 11}, true, "CNY", "130 0000 0000"},
        {"JP", "Japan", "81", {9, 10}, true, "JPY", "090 0000 0000"},
        {"AU", "Australia", "61", {9}, true, "AUD", "0400 000 000"},
        // Any other country: numbers only in international form, no lengths, no currency.
        {"XX", "Other country", "", {}, false, std::nullopt, "+44 7700 900123"},
    };
    return table;
}

const Currency& findCurrency(const std::optional<std::string>& code)
{
    const auto& table = currencies();
    if (code) {
        for (const auto& c : table)
            if (c.code == *code)
                return c;
    }
    // Reached both without a code and with one that no row has, so the reference is always valid.
    // "ghs" in small letters ends here too and gives naira, not cedi.
    return table.front();
}

const Country& findCountry(const std::optional<std::string>& code)
{
    const auto& table = countries();
    if (code) {
        for (const auto& c : table)
            if (c.code == *code)
                return c;
    }
    return table.front();
}

namespace {

AtomicSnapshot<Currency>& currencyInForce()
{
    // A static inside a function is set up at first use, after currencies() has built its table,
    // so start-up order between source files cannot matter.
    static AtomicSnapshot<Currency> value(currencies().front());
    return value;
}

AtomicSnapshot<Country>& countryInForce()
{
    static AtomicSnapshot<Country> value(countries().front());
    return value;
}

// The innermost CurrencyOverride of this thread, if any.
thread_local const Currency* t_currencyOverride = nullptr;

std::optional<std::string> lookup(const std::map<std::string, std::string>& m, const std::string& key)
{
    const auto it = m.find(key);
    if (it == m.end())
        return std::nullopt;
    return it->second;
}

} // namespace

Currency currentCurrency()
{
    // The override comes first and belongs to this thread alone. Returning a copy lets the caller
    // keep the value after the override ends or new settings are published.
    if (t_currencyOverride)
        return *t_currencyOverride;
    return *currencyInForce().load();
}

Country currentCountry() { return *countryInForce().load(); }

void setCurrentCurrency(const Currency& currency) { currencyInForce().publish(currency); }

void setCurrentCountry(const Country& country) { countryInForce().publish(country); }

void applyCurrencyAndCountry(const std::map<std::string, std::string>& settings)
{
    // The country's own currencyCode is not consulted here; the two settings are independent. They
    // are published one after the other, so a reader in between can get the new currency with the
    // old country.
    setCurrentCurrency(findCurrency(lookup(settings, "shop_currency")));
    setCurrentCountry(findCountry(lookup(settings, "shop_country")));
}

// Keeps its own copy, so the argument may be a temporary. The previous pointer is saved before the
// body replaces it.
CurrencyOverride::CurrencyOverride(const Currency& currency) : currency_(currency), previous_(t_currencyOverride)
{
    t_currencyOverride = &currency_;
}

// Nested overrides must end in reverse order, on the thread that made them. With USD inside GHS,
// the inner end brings back GHS and the outer one the shop's currency.
CurrencyOverride::~CurrencyOverride() { t_currencyOverride = previous_; }

std::string currencyLabel(const Currency& currency)
{
    return currency.symbol + "  " + currency.name + " (" + currency.code + ")";
}

} // namespace vp::shell
