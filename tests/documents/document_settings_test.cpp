/*
 * Checks how stored settings and the signed-in user become the one record that documents are made
 * from. The first tests call the plain conversion function with a map of texts and an optional
 * user, and look at defaults, exact matching and pictures kept as Base64. The fixture then runs
 * the provider on a real database in a temporary folder and checks that the record follows both
 * sources. Database changes arrive through the event loop and have to be waited for, while a
 * change of user can be read at once.
 */
#include "documents/document_settings.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "shell/current_user.h"
#include "shell/settings_providers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;
using vp::test::await;
using vp::test::pumpUntil;

// Kept as decoded bytes, since that is what the record holds. Tests encode it again wherever a
// stored text is needed.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// The signature is passed on as stored text, so a test can hand in valid Base64, broken text, an
// empty text or none.
db::User userNamed(const std::string& name, std::optional<std::string> signature)
{
    db::User u;
    u.id = "u1";
    u.name = name;
    u.role = "cashier";
    u.signature = std::move(signature);
    return u;
}

TEST(ReadDocumentSettings, EmptySettingsAndNobodySignedInGiveEveryDefault)
{
    // An empty map means that no key was ever stored, which is not the same as a key stored with
    // an empty text; the next test covers that.
    const DocumentSettings s = readDocumentSettings({}, std::nullopt);
    EXPECT_EQ(s.shopName, "My Laundry");
    for (const auto* text : {&s.shopBranch, &s.shopAddress, &s.shopPhone, &s.shopEmail, &s.shopWebsite,
                             &s.shopSocial, &s.bankDetails})
        EXPECT_EQ(*text, "");
    EXPECT_EQ(s.receiptFooter, "Thank you for your patronage!");
    EXPECT_EQ(s.invoiceMessage,
              "Please check the items and notes above. Tell us before we start if anything is wrong.");
    EXPECT_TRUE(s.customerSignature);
    EXPECT_EQ(s.userName, std::nullopt);
    EXPECT_EQ(s.userSignature, std::nullopt);
    EXPECT_EQ(s.logo, std::nullopt);
    EXPECT_EQ(s.paper, Paper::roll80);
    EXPECT_EQ(s.receiptPrinter, std::nullopt);
    EXPECT_EQ(s.tagPrinter, std::nullopt);
}

TEST(ReadDocumentSettings, AStoredEmptyTextKeepsTheEmptyText)
{
    // For texts, a stored empty value wins over the default, so a shop can clear its footer or
    // message. For printers and the logo, empty means there is none.
    const DocumentSettings s = readDocumentSettings(
        {{"shop_name", ""}, {"receipt_footer", ""}, {"invoice_message", ""}, {"win_printer_receipts", ""},
         {"win_printer_tags", ""}, {"shop_logo", ""}},
        std::nullopt);
    EXPECT_EQ(s.shopName, "");
    EXPECT_EQ(s.receiptFooter, "");
    EXPECT_EQ(s.invoiceMessage, "");
    EXPECT_EQ(s.receiptPrinter, std::nullopt) << "an empty printer is no printer";
    EXPECT_EQ(s.tagPrinter, std::nullopt);
    EXPECT_EQ(s.logo, std::nullopt);
}

TEST(ReadDocumentSettings, EveryFieldFromItsKey)
{
    // The values differ from the defaults, including the paper and the flag, so a field that
    // ignored its key would show.
    const DocumentSettings s = readDocumentSettings(
        {{"shop_name", "Sparkle"}, {"shop_branch", "Lekki"}, {"shop_address", "1 Main St\nLagos"},
         {"shop_phone", "0803"}, {"shop_email", "a@b.c"}, {"shop_website", "sparkle.ng"}, {"shop_social", "@sparkle"},
         {"receipt_footer", "Bye"}, {"bank_details", " \n  GTB 0123\nSparkle Ltd \n\n"}, {"invoice_message", "Check"},
         {"customer_signature", "false"}, {"shop_logo", kPng.toBase64().toStdString()}, {"paper", "a4"},
         {"win_printer_receipts", "EPSON_TM"}, {"win_printer_tags", "Zebra"}},
        userNamed("Bisi", kPng.toBase64().toStdString()));
    EXPECT_EQ(s.shopName, "Sparkle");
    EXPECT_EQ(s.shopBranch, "Lekki");
    EXPECT_EQ(s.shopAddress, "1 Main St\nLagos");
    EXPECT_EQ(s.shopPhone, "0803");
    EXPECT_EQ(s.shopEmail, "a@b.c");
    EXPECT_EQ(s.shopWebsite, "sparkle.ng");
    EXPECT_EQ(s.shopSocial, "@sparkle");
    EXPECT_EQ(s.receiptFooter, "Bye");
    EXPECT_EQ(s.bankDetails, "GTB 0123\nSparkle Ltd") << "trimmed at both ends, inner line breaks kept";
    EXPECT_EQ(s.invoiceMessage, "Check");
    EXPECT_FALSE(s.customerSignature);
    EXPECT_EQ(s.userName, "Bisi");
    EXPECT_EQ(s.userSignature, kPng);
    EXPECT_EQ(s.logo, kPng);
    EXPECT_EQ(s.paper, Paper::a4);
    EXPECT_EQ(s.receiptPrinter, "EPSON_TM");
    EXPECT_EQ(s.tagPrinter, "Zebra");
}

TEST(ReadDocumentSettings, OnlyTheExactTextFalseClearsTheCustomerSignature)
{
    // The flag is on unless the text matches exactly: another letter case, a leading blank or an
    // empty text all leave it on.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"false", false}, {"False", true}, {"no", true}, {"", true}, {"true", true}, {" false", true}};
    for (const auto& [text, flag] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readDocumentSettings({{"customer_signature", text}}, std::nullopt).customerSignature, flag);
    }
}

TEST(PaperFromName, OnlyAnExactNameChoosesAPaper)
{
    // Matching is exact here too, so "A4" and "roll58 " with a trailing blank both fall back to
    // the 80 mm roll.
    const std::vector<std::pair<std::optional<std::string>, Paper>> cases = {
        {"roll58", Paper::roll58}, {"roll80", Paper::roll80}, {"a4", Paper::a4},     {"A4", Paper::roll80},
        {"roll58 ", Paper::roll80}, {"", Paper::roll80},       {std::nullopt, Paper::roll80}, {"letter", Paper::roll80},
    };
    for (const auto& [name, paper] : cases) {
        SCOPED_TRACE(name.value_or("(none)"));
        EXPECT_EQ(paperFromName(name), paper);
        // No name becomes a map without the key, so the fallback is also tested for a paper that
        // was never stored.
        EXPECT_EQ(readDocumentSettings(name ? db::SettingsMap{{"paper", *name}} : db::SettingsMap{}, std::nullopt).paper,
                  paper);
    }
    // This text form has a "Paper." prefix and so differs from the stored name, which is just
    // "a4".
    EXPECT_EQ(paperText(Paper::roll58), "Paper.roll58");
    EXPECT_EQ(paperText(Paper::a4), "Paper.a4");
}

TEST(ReadDocumentSettings, APictureTextThatIsNoBase64IsNoPicture)
{
    // Decoding has to be strict. Qt's default Base64 decoding skips characters outside the
    // alphabet and would return some bytes for such texts. The second text uses only valid
    // characters but has too much padding: 14 characters, not a multiple of four.
    const std::vector<std::string> texts = {"not base64 at all!", "iVBORw0KGgo===", "%%%%", "@@"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto s = readDocumentSettings({{"shop_logo", text}}, userNamed("Bisi", text));
        EXPECT_EQ(s.logo, std::nullopt);
        EXPECT_EQ(s.userSignature, std::nullopt);
        EXPECT_EQ(s.userName, "Bisi");
    }
    // An empty signature is no signature; the name stays.
    const auto s = readDocumentSettings({}, userNamed("Bisi", ""));
    EXPECT_EQ(s.userSignature, std::nullopt);
    EXPECT_EQ(s.userName, "Bisi");
}

class DocumentSettingsProvider : public ::testing::Test {
protected:
    DocumentSettingsProvider()
    {
        // The shared pointers have deleters that do nothing, because the fixture owns both objects
        // and the container must not free them.
        container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&tmp.paths(), [](const Paths*) {}));
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&clock, [](const Clock*) {}));
    }
    // Returns once the write is done, but the provider may still hold the old record then, so
    // callers pump until the change shows.
    void write(const std::string& key, const std::string& value)
    {
        auto& db = *container.read(db::databaseProvider);
        await(db.run([key, value](sql::Connection& c) { db::writeSetting(c, key, value); }));
    }

    test::TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    // Declared last so that it is destroyed first, while the folder and the clock it points to
    // still exist.
    state::Container container;
};

TEST_F(DocumentSettingsProvider, FollowsTheSettingsAndTheSignedInUser)
{
    std::vector<DocumentSettings> seen;
    auto sub = container.listen<DocumentSettings>(documentSettingsProvider,
                                                  [&](const DocumentSettings& s) { seen.push_back(s); });
    // While the map loads every default applies.
    EXPECT_EQ(container.read(documentSettingsProvider).receiptFooter, "Thank you for your patronage!");
    EXPECT_EQ(container.read(documentSettingsProvider).userName, std::nullopt);

    write("shop_name", "Sparkle");
    ASSERT_TRUE(pumpUntil([&] { return container.read(documentSettingsProvider).shopName == "Sparkle"; }));

    container.read(shell::currentUserProvider)->setSignedInUser(userNamed("Bisi", kPng.toBase64().toStdString()));
    // Read straight after the call without pumping: a change of user reaches the record at once.
    EXPECT_EQ(container.read(documentSettingsProvider).userName, "Bisi");
    EXPECT_EQ(container.read(documentSettingsProvider).userSignature, kPng);

    // A setting that no field reads still makes the record again, with the same values.
    const std::size_t before = seen.size();
    const DocumentSettings last = container.read(documentSettingsProvider);
    write("next_order_no", "99");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() > before; }));
    EXPECT_EQ(container.read(documentSettingsProvider), last);

    // Locking takes the user's name and signature off every document made afterwards.
    await(container.read(shell::currentUserProvider)->signOut());
    EXPECT_EQ(container.read(documentSettingsProvider).userName, std::nullopt);
    EXPECT_EQ(container.read(documentSettingsProvider).userSignature, std::nullopt);
    // Signing out clears only what came from the user; the shop's settings stay.
    EXPECT_EQ(container.read(documentSettingsProvider).shopName, "Sparkle");
}

} // namespace
