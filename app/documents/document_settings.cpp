/*
 * Turns the stored settings map and the signed-in user into one DocumentSettings record. The small
 * lookups decide what an absent or empty key means, and paper names and Base64 pictures have their
 * own converters, which fall back instead of throwing. The provider at the end feeds
 * readDocumentSettings from the two watched sources and so rebuilds the record when either
 * changes.
 */
#include "documents/document_settings.h"

#include "documents/plain_text.h"
#include "shell/current_user.h"
#include "shell/settings_providers.h"

#include <array>

namespace vp::documents {

namespace {

// paperFromName searches this list, so a paper missing here would be read back as roll80.
constexpr std::array<Paper, 3> kPapers = {Paper::roll58, Paper::roll80, Paper::a4};

// The pointer leads into the map itself and holds only while the map lives unchanged; null means
// the key is absent.
const std::string* find(const db::SettingsMap& settings, const char* key)
{
    const auto it = settings.find(key);
    return it == settings.end() ? nullptr : &it->second;
}

std::string textOr(const db::SettingsMap& settings, const char* key, std::string fallback)
{
    const std::string* v = find(settings, key);
    return v ? *v : std::move(fallback);
}

// Unlike textOr, this treats a key holding "" the same as an absent one.
std::optional<std::string> nonEmpty(const db::SettingsMap& settings, const char* key)
{
    const std::string* v = find(settings, key);
    if (!v || v->empty())
        return std::nullopt;
    return *v;
}

} // namespace

std::string_view paperName(Paper paper)
{
    switch (paper) {
    case Paper::roll58:
        return "roll58";
    case Paper::roll80:
        return "roll80";
    case Paper::a4:
        return "a4";
    }
    // Reached only by a value outside the enumeration; it matches the default of paperFromName.
    return "roll80";
}

std::string paperText(Paper paper) { return "Paper." + std::string(paperName(paper)); }

Paper paperFromName(const std::optional<std::string>& name)
{
    // The comparison is exact, so "A4" does not match "a4" and gives roll80.
    if (name)
        for (Paper p : kPapers)
            if (*name == paperName(p))
                return p;
    return Paper::roll80;
}

std::optional<QByteArray> pictureFromBase64(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Without the abort option Qt would skip invalid characters and return bytes for a damaged
    // text.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

DocumentSettings readDocumentSettings(const db::SettingsMap& settings, const std::optional<db::User>& user)
{
    const DocumentSettings defaults;
    DocumentSettings s;
    s.shopName = textOr(settings, "shop_name", defaults.shopName);
    s.shopBranch = textOr(settings, "shop_branch", "");
    s.shopAddress = textOr(settings, "shop_address", "");
    s.shopPhone = textOr(settings, "shop_phone", "");
    s.shopEmail = textOr(settings, "shop_email", "");
    s.shopWebsite = textOr(settings, "shop_website", "");
    s.shopSocial = textOr(settings, "shop_social", "");
    s.receiptFooter = textOr(settings, "receipt_footer", defaults.receiptFooter);
    // Trimming makes a value of blanks empty, and the receipt layout then leaves out the transfer
    // block.
    s.bankDetails = trimmed(textOr(settings, "bank_details", ""));
    s.invoiceMessage = textOr(settings, "invoice_message", defaults.invoiceMessage);
    const std::string* signature = find(settings, "customer_signature");
    // Only the exact text "false" turns the signature line off; an absent key or any other text
    // leaves it on.
    s.customerSignature = !(signature && *signature == "false");
    if (user) {
        s.userName = user->name;
        // Signatures are stored as PNG only; anything else (a damaged value from another
        // device) prints no picture rather than whatever a decoder makes of it.
        if (user->signature)
            if (auto bytes = pictureFromBase64(*user->signature); bytes && bytes->startsWith("\x89PNG\r\n\x1a\n"))
                s.userSignature = std::move(bytes);
    }
    if (const std::string* logo = find(settings, "shop_logo"))
        s.logo = pictureFromBase64(*logo);
    const std::string* paper = find(settings, "paper");
    s.paper = paperFromName(paper ? std::optional<std::string>(*paper) : std::nullopt);
    s.receiptPrinter = nonEmpty(settings, "win_printer_receipts");
    s.tagPrinter = nonEmpty(settings, "win_printer_tags");
    return s;
}

const state::Provider<DocumentSettings> documentSettingsProvider([](state::Ref<DocumentSettings>& ref) {
    static const db::SettingsMap empty;
    const auto& settings = ref.watch(shell::settingsProvider);
    const auto& user = ref.watch(shell::currentUserProvider)->state();
    // While the map is loading, the user's name and signature are still filled in beside the
    // defaults.
    return readDocumentSettings(settings.hasValue() ? settings.value() : empty, user);
});

} // namespace vp::documents
