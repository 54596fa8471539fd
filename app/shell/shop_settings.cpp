/*
 * Translates between the shop's settings as stored text and the typed values its pages work with.
 * Readers look a key up in the settings map and fall back to a default when the row is missing or
 * does not parse. A form is filled through those readers, turned back into key and text pairs, and
 * saved as a whole after the owner check; a few keys bypass the form and are stored one at a time.
 */
#include "shell/shop_settings.h"

#include "shell/permissions.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace vp::shell {

namespace {

// A stored empty text comes back as an empty string, not as none, so callers can tell a cleared
// setting from one without a row.
std::optional<std::string> valueOf(const db::SettingsMap& settings, std::string_view key)
{
    const auto it = settings.find(std::string(key));
    if (it == settings.end())
        return std::nullopt;
    return it->second;
}

int wholeNumberOr(const db::SettingsMap& settings, std::string_view key, int fallback)
{
    const auto text = valueOf(settings, key);
    if (!text)
        return fallback;
    // Text that is present but no whole number, such as "" or "8.5", gives the fallback too. A
    // number that parses is taken without a range check.
    return parseWholeNumber(*text).value_or(fallback);
}

// Unicode white space at both ends goes, as people paste texts with no-break spaces too.
std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// Only these six ASCII characters count, so a number next to a no-break space does not parse,
// although trimmed() would strip that space.
bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

} // namespace

const std::array<ShopDetailField, 8>& shopDetailFields()
{
    static const std::array<ShopDetailField, 8> fields{{
        {"shop_name", "Shop name", InputKind::text},
        {"shop_branch", "Branch or tagline (optional), e.g. Ikeja branch", InputKind::text},
        {"shop_address", "Address", InputKind::streetAddress},
        {"shop_phone", "Phone", InputKind::phone},
        {"shop_email", "Email", InputKind::email},
        {"shop_website", "Website (optional)", InputKind::url},
        {"shop_social", "Social media (optional), e.g. IG @yourshop \u00B7 FB Your Shop Name", InputKind::text},
        {"receipt_footer", "Message at the bottom of receipts", InputKind::text},
    }};
    return fields;
}

std::string boolText(bool on)
{
    return on ? "true" : "false";
}

bool onUnlessFalse(const db::SettingsMap& settings, std::string_view key)
{
    // The comparison is exact, so "False", "0" and an empty text all count as on.
    return valueOf(settings, key) != std::optional<std::string>("false");
}

bool onlyWhenTrue(const db::SettingsMap& settings, std::string_view key)
{
    return valueOf(settings, key) == std::optional<std::string>("true");
}

std::optional<int> parseWholeNumber(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // from_chars takes a minus but not a plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would lose its plus and be read as -5.
        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "8.5" gives 8 with end at the dot, so
    // the second test refuses it. An empty text or a number beyond int is caught by the error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int openHour(const db::SettingsMap& settings)
{
    return wholeNumberOr(settings, "open_hour", kDefaultOpenHour);
}

int closeHour(const db::SettingsMap& settings)
{
    return wholeNumberOr(settings, "close_hour", kDefaultCloseHour);
}

int autoLockMinutes(const db::SettingsMap& settings)
{
    return wholeNumberOr(settings, "auto_lock_minutes", kDefaultAutoLockMinutes);
}

bool openOnSundays(const db::SettingsMap& settings)
{
    return onlyWhenTrue(settings, "open_sundays");
}

bool showTips(const db::SettingsMap& settings)
{
    return onUnlessFalse(settings, "show_tips");
}

bool customerSignature(const db::SettingsMap& settings)
{
    return onUnlessFalse(settings, "customer_signature");
}

bool dueReminders(const db::SettingsMap& settings)
{
    return onUnlessFalse(settings, "due_reminders");
}

bool packingCheck(const db::SettingsMap& settings)
{
    return onlyWhenTrue(settings, "packing_check");
}

std::string invoiceMessage(const db::SettingsMap& settings)
{
    // Only a missing row gives the default: a message that was cleared is stored as "" and stays
    // empty.
    return valueOf(settings, "invoice_message").value_or(kDefaultInvoiceMessage);
}

const std::array<PaperChoice, 3>& paperChoices()
{
    static const std::array<PaperChoice, 3> choices{{
        {"roll58", "58mm"},
        {"roll80", "80mm"},
        {"a4", "A4"},
    }};
    return choices;
}

std::string receiptPaperName(const db::SettingsMap& settings)
{
    const auto stored = valueOf(settings, "paper");
    for (const auto& choice : paperChoices())
        if (stored == std::optional<std::string>(choice.name))
            return choice.name;
    return kDefaultPaperName;
}

std::vector<int> openingHourChoices()
{
    std::vector<int> hours;
    for (int h = 5; h <= 23; ++h)
        hours.push_back(h);
    return hours;
}

std::string hourLabel(int hour)
{
    // Midnight and noon need their own cases, as the general rules would give "0 AM" and "0 PM".
    // Within 0 to 23, an hour such as 17 becomes 17 - 12, "5 PM".
    if (hour == 0)
        return "12 AM";
    if (hour < 12)
        return std::to_string(hour) + " AM";
    if (hour == 12)
        return "12 PM";
    return std::to_string(hour - 12) + " PM";
}

const std::array<AutoLockChoice, 5>& autoLockChoices()
{
    static const std::array<AutoLockChoice, 5> choices{{
        {2, "2 minutes"},
        {5, "5 minutes"},
        {10, "10 minutes"},
        {30, "30 minutes"},
        {0, "Never"},
    }};
    return choices;
}

// Defaults filled in here are written back on save: with no open_hour row the form holds 8, and
// saving it stores "8". An unknown paper name is replaced by the default one in the same way.
ShopSettingsForm shopSettingsForm(const db::SettingsMap& settings)
{
    ShopSettingsForm form;
    const auto& fields = shopDetailFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        form.details[i] = valueOf(settings, fields[i].key).value_or("");
    form.paper = receiptPaperName(settings);
    form.openHour = openHour(settings);
    form.closeHour = closeHour(settings);
    form.openSundays = openOnSundays(settings);
    form.autoLockMinutes = autoLockMinutes(settings);
    form.showTips = showTips(settings);
    form.bankDetails = valueOf(settings, "bank_details").value_or("");
    form.invoiceMessage = invoiceMessage(settings);
    return form;
}

std::vector<std::pair<std::string, std::string>> shopSettingsWrites(const ShopSettingsForm& form)
{
    std::vector<std::pair<std::string, std::string>> writes;
    const auto& fields = shopDetailFields();
    // Details and fields are matched by index alone, so whatever fills the form must follow the
    // order of shopDetailFields(), or a text lands under another key.
    for (std::size_t i = 0; i < fields.size(); ++i)
        writes.emplace_back(fields[i].key, trimmed(form.details[i]));
    // A form not yet filled from the settings has no paper; leaving the key out keeps a guess from
    // replacing the shop's stored choice.
    if (form.paper)
        writes.emplace_back("paper", *form.paper);
    writes.emplace_back("open_hour", std::to_string(form.openHour));
    writes.emplace_back("close_hour", std::to_string(form.closeHour));
    writes.emplace_back("open_sundays", boolText(form.openSundays));
    writes.emplace_back("auto_lock_minutes", std::to_string(form.autoLockMinutes));
    writes.emplace_back("show_tips", boolText(form.showTips));
    writes.emplace_back("bank_details", trimmed(form.bankDetails));
    writes.emplace_back("invoice_message", trimmed(form.invoiceMessage));
    return writes;
}

void saveShopSettings(sql::Connection& c, const std::optional<db::User>& actor,
                      const ShopSettingsForm& form)
{
    requireOwner(c, actor, kChangeShopSettings);
    // All keys or none: a save cut off half way would leave the receipts with a mix of the old
    // and the new shop details.
    db::writeSettings(c, shopSettingsWrites(form));
}

bool isStoredAtOnce(std::string_view key)
{
    static constexpr std::array<std::string_view, 6> keys{
        "paper", "customer_signature", "due_reminders", "packing_check", "shop_country", "shop_currency",
    };
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void storeShopSetting(sql::Connection& c, const std::optional<db::User>& actor,
                      const std::string& key, const std::string& value)
{
    // Tested before the owner check, so a wrong key is reported as such whoever the actor is. The
    // value is not checked here: an unknown paper name is passed on for storing, and
    // receiptPaperName reads it as the default.
    if (!isStoredAtOnce(key))
        throw std::invalid_argument("\"" + key + "\" is not stored at once from the shop settings");
    requireOwner(c, actor, kChangeShopSettings);
    db::writeSetting(c, key, value);
}

} // namespace vp::shell
