#pragma once

// The shop facts every receipt, invoice, statement, tag and customer text needs, gathered from
// the settings map and the signed-in user into one record that nobody changes once made.

#include "database/settings_store.h"
#include "database/tables/users.h"
#include "platform/state/container.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

namespace vp::documents {

// The paper in the receipt printer; the order is the enumeration's index.
enum class Paper {
    roll58, // narrow thermal roll, laid out 57 mm wide, as tall as the content
    roll80, // 80 mm thermal roll, as tall as the content
    a4,
};

// "roll58", "roll80", "a4": what the setting `paper` stores.
std::string_view paperName(Paper paper);
// "Paper.roll80".
std::string paperText(Paper paper);
// The value whose name is exactly the text; roll80 for anything else, also for none.
Paper paperFromName(const std::optional<std::string>& name);

struct DocumentSettings {
    std::string shopName = "My Laundry";
    std::string shopBranch;
    std::string shopAddress; // may hold several lines
    std::string shopPhone;
    std::string shopEmail;
    std::string shopWebsite;
    std::string shopSocial;
    std::string receiptFooter = "Thank you for your patronage!";
    std::string bankDetails; // trimmed at both ends
    std::string invoiceMessage =
        "Please check the items and notes above. Tell us before we start if anything is wrong.";
    bool customerSignature = true;
    std::optional<std::string> userName;
    std::optional<QByteArray> userSignature; // PNG bytes
    std::optional<QByteArray> logo;          // PNG bytes
    Paper paper = Paper::roll80;
    std::optional<std::string> receiptPrinter;
    std::optional<std::string> tagPrinter;

    friend bool operator==(const DocumentSettings&, const DocumentSettings&) = default;
};

// The record for this settings map and signed-in user. A default stands in only for a key that
// is absent: a key holding "" keeps "". A picture text that is not valid Base64 (possible after
// a sync from another device) counts as no picture, so no document ever fails for it.
DocumentSettings readDocumentSettings(const db::SettingsMap& settings, const std::optional<db::User>& user);

// Standard Base64 (padding optional) to bytes; none for an empty text or one that is not
// valid Base64.
std::optional<QByteArray> pictureFromBase64(std::string_view text);

// The record in force, made again whenever the settings map or the signed-in user changes;
// every default applies while the map is still loading.
extern const state::Provider<DocumentSettings> documentSettingsProvider;

} // namespace vp::documents
