#pragma once

// The shop-wide settings of the Shop settings and Garment tags pages: their keys, how a stored
// text reads back (with the default for a missing or faulty one), and how they are written.
// Nothing typed here is checked: any text, an empty shop name and a closing hour before the
// opening hour are stored as they stand.

#include "database/settings_store.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::shell {

// What a refused change of these settings says.
inline constexpr const char* kChangeShopSettings = "change the shop settings";

// Which on-screen keyboard a field wants; it does not restrict what may be typed.
enum class InputKind { text, streetAddress, phone, email, url };

struct ShopDetailField {
    const char* key;
    const char* label;
    InputKind kind;
};

// The eight one-line fields at the top of the Shop settings page, in screen and save order.
const std::array<ShopDetailField, 8>& shopDetailFields();

inline constexpr const char* kDefaultInvoiceMessage =
    "Please check the items and notes above. Tell us before we start if anything is wrong.";
inline constexpr int kDefaultOpenHour = 8;
inline constexpr int kDefaultCloseHour = 19;
inline constexpr int kDefaultAutoLockMinutes = 10;
// The receipt paper assumed when none is stored or the stored name is unknown.
inline constexpr const char* kDefaultPaperName = "roll80";

// "true" / "false", the form every switch is stored in.
std::string boolText(bool on);

// A setting that is on unless it holds exactly "false" (missing counts as on).
bool onUnlessFalse(const db::SettingsMap& settings, std::string_view key);
// A setting that is off unless it holds exactly "true" (missing counts as off).
bool onlyWhenTrue(const db::SettingsMap& settings, std::string_view key);

// A decimal whole number with an optional sign, white space around it ignored; none for
// anything else ("8.5", "", "eight", a number beyond int).
std::optional<int> parseWholeNumber(std::string_view text);

// The readers, each with its default for a missing or faulty value.
int openHour(const db::SettingsMap& settings);
int closeHour(const db::SettingsMap& settings);
int autoLockMinutes(const db::SettingsMap& settings); // 0 means never
bool openOnSundays(const db::SettingsMap& settings);
bool showTips(const db::SettingsMap& settings);
bool customerSignature(const db::SettingsMap& settings);
bool dueReminders(const db::SettingsMap& settings);
bool packingCheck(const db::SettingsMap& settings);
// The stored invoice message, or the default text when the key has no row.
std::string invoiceMessage(const db::SettingsMap& settings);
// The stored paper name when it is one of paperChoices(), else kDefaultPaperName.
std::string receiptPaperName(const db::SettingsMap& settings);

struct PaperChoice {
    const char* name;  // stored under "paper"
    const char* label; // shown
};
// "58mm", "80mm", "A4", in that order.
const std::array<PaperChoice, 3>& paperChoices();

// The hours the opening-hours drop-downs offer: 5 to 23.
std::vector<int> openingHourChoices();
// The 12-hour label of an hour of the day: "5 AM", "12 PM", "5 PM", "11 PM".
std::string hourLabel(int hour);

struct AutoLockChoice {
    int minutes; // 0: never
    const char* label;
};
// "2 minutes", "5 minutes", "10 minutes", "30 minutes", "Never".
const std::array<AutoLockChoice, 5>& autoLockChoices();

// What the Shop settings page holds between opening and "Save settings".
struct ShopSettingsForm {
    std::array<std::string, 8> details; // in shopDetailFields() order
    std::string bankDetails;
    std::string invoiceMessage;
    std::optional<std::string> paper; // a paper name; none until the settings were read
    int openHour = kDefaultOpenHour;
    int closeHour = kDefaultCloseHour;
    int autoLockMinutes = kDefaultAutoLockMinutes;
    bool openSundays = false;
    bool showTips = true;
};

// The form as the page fills it from the stored settings.
ShopSettingsForm shopSettingsForm(const db::SettingsMap& settings);

// The keys and texts "Save settings" writes, in the order it writes them: the detail fields
// (trimmed), the paper when known, the hours, Sundays, auto-lock, tips, bank details and the
// invoice message (both trimmed).
std::vector<std::pair<std::string, std::string>> shopSettingsWrites(const ShopSettingsForm& form);

// "Save settings": the owner only, as the actor's stored row says. Every key is written in one
// transaction, so a failure leaves all of them as they were and throws.
void saveShopSettings(sql::Connection& c, const std::optional<db::User>& actor,
                      const ShopSettingsForm& form);

// The keys of these pages that are stored the moment their control changes: the paper, the
// signature and reminder switches, the packing check, and the country and currency.
bool isStoredAtOnce(std::string_view key);

// Stores one of the isStoredAtOnce keys for the owner. Throws std::invalid_argument for any
// other key, PermissionError unless the actor's stored row is an active owner.
void storeShopSetting(sql::Connection& c, const std::optional<db::User>& actor,
                      const std::string& key, const std::string& value);

} // namespace vp::shell
