/*
 * Turns the shop's stored tag settings into one TagSettings record and holds the fixed facts about
 * styles, sizes and codes that the record rests on. One table gives a size its stored name, title
 * and dimensions, and the size lookups index it by the enumeration value. readTagSettings settles
 * the style first, then the size and code that depend on it, then the flags and service codes.
 * tagSettingsProvider runs it on watched values, so a change brings a new record, not an edited
 * one.
 */
#include "documents/tag_settings.h"

#include "pricing/price_list_providers.h"
#include "pricing/service_tag_code.h"
#include "shell/settings_providers.h"

namespace vp::documents {

namespace {

struct SizeFacts {
    TagSize size;
    std::string_view name;
    std::string_view title;
    double widthMm;
    double marginMm;
    std::optional<double> heightMm;
};

// The 58 mm receipt roll is laid out 57 mm wide like the receipt page; the impact roll of the
// same title really is 58 mm.
const std::vector<SizeFacts>& sizeTable()
{
    // Rows must stand in the order of TagSize, because facts() takes the row by index: label50x30
    // is value 6 and so the seventh row. A value added to the enumeration needs its row at the
    // same place, or later sizes get another size's name and dimensions.
    static const std::vector<SizeFacts> table = {
        {TagSize::roll58, "roll58", "58 mm roll", 57, 4.5, std::nullopt},
        {TagSize::roll80, "roll80", "80 mm roll", 80, 4, std::nullopt},
        {TagSize::a4, "a4", "A4 sheet (cut out)", 210, 7, 297},
        {TagSize::impact76, "impact76", "76 mm roll", 76, 6.25, std::nullopt},
        {TagSize::impact58, "impact58", "58 mm roll", 58, 5, std::nullopt},
        {TagSize::label40x30, "label40x30", "40 \u00d7 30 mm label", 40, 1.5, 30},
        {TagSize::label50x30, "label50x30", "50 \u00d7 30 mm label", 50, 1.5, 30},
        {TagSize::label40x60, "label40x60", "40 \u00d7 60 mm label / tape", 40, 1.5, 60},
        {TagSize::label50x70, "label50x70", "50 \u00d7 70 mm label / tape", 50, 1.5, 70},
    };
    return table;
}

const SizeFacts& facts(TagSize size) { return sizeTable()[static_cast<std::size_t>(size)]; }

// Finds the value whose name equals the stored text, looking only through the values handed in. A
// shortened list therefore also turns down good names: "roll80" gives nothing when the values are
// those of the label style. A null pointer, meaning no stored setting, gives nothing as well, so
// callers need just one default.
template <class E>
std::optional<E> byName(const std::vector<E>& values, std::string_view (*name)(E), const std::string* stored)
{
    if (!stored)
        return std::nullopt;
    for (E v : values)
        if (*stored == name(v))
            return v;
    return std::nullopt;
}

// The pointer leads into the map itself, so it must not outlive the map. Null tells a missing key
// apart from a stored empty text.
const std::string* find(const db::SettingsMap& settings, const char* key)
{
    const auto it = settings.find(key);
    return it == settings.end() ? nullptr : &it->second;
}

// `absent` counts only when the key is missing. A stored "TRUE", "1" or empty text reads as off
// even where the default is on.
bool flag(const db::SettingsMap& settings, const char* key, bool absent)
{
    const std::string* v = find(settings, key);
    return v ? *v == "true" : absent;
}

} // namespace

const std::vector<TagStyle>& allTagStyles()
{
    static const std::vector<TagStyle> values = {TagStyle::receipt, TagStyle::impact, TagStyle::label,
                                                 TagStyle::handwritten};
    return values;
}

const std::vector<TagSize>& allTagSizes()
{
    static const std::vector<TagSize> values = [] {
        std::vector<TagSize> v;
        for (const auto& f : sizeTable())
            v.push_back(f.size);
        return v;
    }();
    return values;
}

const std::vector<TagCode>& allTagCodes()
{
    static const std::vector<TagCode> values = {TagCode::qr, TagCode::dataMatrix, TagCode::none};
    return values;
}

std::string_view tagStyleName(TagStyle style)
{
    switch (style) {
    case TagStyle::receipt:
        return "receipt";
    case TagStyle::impact:
        return "impact";
    case TagStyle::label:
        return "label";
    case TagStyle::handwritten:
        return "handwritten";
    }
    // Reached only by a number cast to TagStyle that is none of the four. The switch has no
    // default label, so a compiler can warn when a new value is left out.
    return "receipt";
}

std::string_view tagSizeName(TagSize size) { return facts(size).name; }

std::string_view tagCodeName(TagCode code)
{
    switch (code) {
    case TagCode::qr:
        return "qr";
    case TagCode::dataMatrix:
        return "dataMatrix";
    case TagCode::none:
        return "none";
    }
    return "qr";
}

std::string tagStyleText(TagStyle style) { return "TagStyle." + std::string(tagStyleName(style)); }
std::string tagSizeText(TagSize size) { return "TagSize." + std::string(tagSizeName(size)); }
std::string tagCodeText(TagCode code) { return "TagCode." + std::string(tagCodeName(code)); }

std::string_view tagStyleTitle(TagStyle style)
{
    switch (style) {
    case TagStyle::receipt:
        return "Receipt printer";
    case TagStyle::impact:
        return "Impact printer";
    case TagStyle::label:
        return "Label printer";
    case TagStyle::handwritten:
        return "Handwritten";
    }
    return "Receipt printer";
}

std::string_view tagStyleDescription(TagStyle style)
{
    switch (style) {
    case TagStyle::receipt:
        return "Thermal 58/80 mm roll or an A4 sheet. Tags with a code to scan.";
    case TagStyle::impact:
        return "Ink ribbon on tag paper: survives washing and pressing. Text only.";
    case TagStyle::label:
        return "Labels or nylon tape on a label printer (thermal transfer for washing).";
    case TagStyle::handwritten:
        return "Staff write each code (e.g. 0412-3) on their own tags with a permanent marker.";
    }
    return "";
}

std::string_view tagSizeTitle(TagSize size) { return facts(size).title; }

std::string_view tagCodeTitle(TagCode code)
{
    switch (code) {
    case TagCode::qr:
        return "QR code";
    case TagCode::dataMatrix:
        return "Data Matrix (smaller, good on tape)";
    case TagCode::none:
        return "No code (text only)";
    }
    return "QR code";
}

double tagWidthMm(TagSize size) { return facts(size).widthMm; }
double tagMarginMm(TagSize size) { return facts(size).marginMm; }
std::optional<double> tagHeightMm(TagSize size) { return facts(size).heightMm; }

// readTagSettings also uses this list as the filter for a stored size, so dropping a size here
// sends shops that stored it back to the style's default.
std::vector<TagSize> sizesForStyle(TagStyle style)
{
    switch (style) {
    case TagStyle::receipt:
        return {TagSize::roll58, TagSize::roll80, TagSize::a4};
    case TagStyle::impact:
        return {TagSize::impact76, TagSize::impact58};
    case TagStyle::label:
        return {TagSize::label40x30, TagSize::label50x30, TagSize::label40x60, TagSize::label50x70};
    case TagStyle::handwritten:
        return {};
    }
    return {};
}

// For the three printed styles the result must be in sizesForStyle(style), since readTagSettings
// takes it without checking.
TagSize defaultTagSize(TagStyle style, Paper receiptPaper)
{
    switch (style) {
    case TagStyle::receipt:
        switch (receiptPaper) {
        case Paper::roll58:
            return TagSize::roll58;
        case Paper::roll80:
            return TagSize::roll80;
        case Paper::a4:
            return TagSize::a4;
        }
        return TagSize::roll80;
    case TagStyle::impact:
        return TagSize::impact76;
    case TagStyle::label:
        return TagSize::label50x30;
    case TagStyle::handwritten:
        return TagSize::roll58;
    }
    return TagSize::roll58;
}

// The style is read first because the size and the code depend on it. With "label" stored as the
// style and "roll80" as the size, the name is not among the label sizes, so the size becomes
// label50x30. Nothing is written back to the settings.
TagSettings readTagSettings(const db::SettingsMap& settings, Paper receiptPaper,
                            const std::vector<db::Service>& services)
{
    TagSettings s;
    s.style = byName(allTagStyles(), &tagStyleName, find(settings, kTagStyleKey)).value_or(TagStyle::receipt);
    // A stored size of another style is kept for when that style comes back, but not used.
    s.size = byName(sizesForStyle(s.style), &tagSizeName, find(settings, kTagSizeKey))
                 .value_or(defaultTagSize(s.style, receiptPaper));
    // Impact printers print text only; a stored code comes back into force with another style.
    s.code = s.style == TagStyle::impact
                 ? TagCode::none
                 : byName(allTagCodes(), &tagCodeName, find(settings, kTagCodeKey)).value_or(TagCode::qr);
    // The defaults for missing keys repeat those of the TagSettings members: only the logo starts
    // off.
    s.printLogo = flag(settings, kTagLogoKey, false);
    s.printShopName = flag(settings, kTagShopKey, true);
    s.printCustomerName = flag(settings, kTagCustomerKey, true);
    s.printReadyBy = flag(settings, kTagDueKey, true);
    s.printNotes = flag(settings, kTagNotesKey, true);
    for (const db::Service& service : services)
        s.serviceCodes[service.id] = pricing::serviceTagCode(service.name, service.shortCode);
    return s;
}

const state::Provider<TagSettings> tagSettingsProvider([](state::Ref<TagSettings>& ref) {
    static const db::SettingsMap noSettings;
    static const std::vector<db::Service> noServices;
    // All three are watched before any of them is looked into, so the record is tied to each even
    // when it is made while settings or services are still loading.
    const auto& settings = ref.watch(shell::settingsProvider);
    const auto& services = ref.watch(pricing::servicesProvider);
    const DocumentSettings& documents = ref.watch(documentSettingsProvider);
    return readTagSettings(settings.hasValue() ? settings.value() : noSettings, documents.paper,
                           services.hasValue() ? services.value() : noServices);
});

} // namespace vp::documents
