#pragma once

// How the shop tags clothes: the tag style, the tag size, the code to scan, which optional facts
// a tag prints and the short code of every service. Kept in shop-wide settings (synced between
// devices) and read into one record that nobody changes once made.

#include "database/settings_store.h"
#include "database/tables/services.h"
#include "documents/document_settings.h"
#include "platform/state/container.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::documents {

// The order is the enumeration's index.
enum class TagStyle {
    receipt,     // thermal roll or A4 sheets cut into pieces
    impact,      // ink ribbon on tag paper: text only
    label,       // labels or nylon tape on a label printer
    handwritten, // staff write the codes; nothing is printed
};

enum class TagSize {
    roll58,
    roll80,
    a4,
    impact76,
    impact58,
    label40x30,
    label50x30,
    label40x60,
    label50x70,
};

enum class TagCode {
    qr,
    dataMatrix,
    none,
};

// Every value in the enumeration's order.
const std::vector<TagStyle>& allTagStyles();
const std::vector<TagSize>& allTagSizes();
const std::vector<TagCode>& allTagCodes();

// The name a value is stored under in settings ("receipt", "label50x30", "dataMatrix").
std::string_view tagStyleName(TagStyle style);
std::string_view tagSizeName(TagSize size);
std::string_view tagCodeName(TagCode code);
// The enumeration's name, a point and the value's name: "TagStyle.receipt".
std::string tagStyleText(TagStyle style);
std::string tagSizeText(TagSize size);
std::string tagCodeText(TagCode code);

// What the owner reads when choosing.
std::string_view tagStyleTitle(TagStyle style);
std::string_view tagStyleDescription(TagStyle style);
std::string_view tagSizeTitle(TagSize size);
std::string_view tagCodeTitle(TagCode code);

// The paper of a size, in millimetres. A size without a height is an endless roll whose page is
// as long as its content. A4 is printed as a grid of cells with margins of its own, so its
// width, margin and height never make a page.
double tagWidthMm(TagSize size);
double tagMarginMm(TagSize size);
std::optional<double> tagHeightMm(TagSize size);

// The sizes a style offers, in the order the size list shows them; none for handwritten.
std::vector<TagSize> sizesForStyle(TagStyle style);
// The size a style uses until one of its own is chosen. For the receipt style it follows the
// receipt paper; handwritten gives roll58, which is never printed.
TagSize defaultTagSize(TagStyle style, Paper receiptPaper);

// The settings keys, all shop-wide.
inline constexpr const char* kTagStyleKey = "tag_style";
inline constexpr const char* kTagSizeKey = "tag_size";
inline constexpr const char* kTagCodeKey = "tag_code";
inline constexpr const char* kTagLogoKey = "tag_logo";
inline constexpr const char* kTagShopKey = "tag_shop";
inline constexpr const char* kTagCustomerKey = "tag_customer";
inline constexpr const char* kTagDueKey = "tag_due";
inline constexpr const char* kTagNotesKey = "tag_notes";

struct TagSettings {
    TagStyle style = TagStyle::receipt;
    // Always one of sizesForStyle(style); roll58 for handwritten.
    TagSize size = TagSize::roll80;
    // Always none for impact.
    TagCode code = TagCode::qr;
    bool printLogo = false;
    bool printShopName = true;
    bool printCustomerName = true;
    bool printReadyBy = true;
    bool printNotes = true;
    // Service id to the code printed on tags, for every service of the price list.
    std::map<std::string, std::string> serviceCodes;

    friend bool operator==(const TagSettings&, const TagSettings&) = default;
};

// The record for this settings map, receipt paper and price list. A name matches only when it
// is exactly a value's name; anything else (another case, a trailing blank) is no name and the
// default applies. A flag is on only for the exact text "true".
TagSettings readTagSettings(const db::SettingsMap& settings, Paper receiptPaper,
                            const std::vector<db::Service>& services);

// The record in force, made again whenever the settings map, the services or the document
// settings change; an empty map and an empty price list stand in while they load.
extern const state::Provider<TagSettings> tagSettingsProvider;

} // namespace vp::documents
