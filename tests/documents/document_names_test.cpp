/*
 * Checks how a shop name and an order number become a document's file name, and how one picture
 * name becomes a series of names, one for each page. The tests pass literal inputs to three free
 * functions and compare the whole result, so a change to a separator, the length limit or the
 * fallback word shows up here.
 */
#include "documents/document_names.h"

#include "documents/order_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;

TEST(FileSlug, KeepsLettersDigitsAndSingleHyphens)
{
    struct Case {
        std::string text;
        std::string slug;
    };
    // A run of other characters becomes one hyphen, and none stays at either end; "é" counts as
    // such a character, so "Café Bleu" gives "Caf-Bleu". Trimming comes before the cut to 40: 39
    // letters, a hyphen and "c" make 41 characters, and the cut drops only the "c".
    const std::vector<Case> cases = {
        {"  A & B Cleaners, Branch 2  ", "A-B-Cleaners-Branch-2"},
        {"Café Bleu", "Caf-Bleu"},
        {"&&& !!!", "Vostrapine"},
        {"", "Vostrapine"},
        {"   ", "Vostrapine"},
        {std::string(60, 'a'), std::string(40, 'a')},
        // The cut may end in a hyphen.
        {std::string(39, 'b') + " c", std::string(39, 'b') + "-"},
        {"../../etc/passwd", "etc-passwd"},
        {"Mama's \"Best\" Wash/Dry\\Iron", "Mama-s-Best-Wash-Dry-Iron"},
        {"مغسلة النور", "Vostrapine"},
        {"Bubbles 🫧 Laundry", "Bubbles-Laundry"},
        {"line\nbreak\ttab", "line-break-tab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fileSlug(c.text), c.slug);
    }
}

TEST(DocumentFileName, ShopSlugKindAndNumber)
{
    auto details = test::walkInOrder();
    auto settings = test::plainShop(Paper::roll80);
    settings.shopName = "A & B Cleaners, Branch 2";
    EXPECT_EQ(documentFileName(details, settings, false), "A-B-Cleaners-Branch-2-Invoice-0012");
    EXPECT_EQ(documentFileName(details, settings, true), "A-B-Cleaners-Branch-2-Receipt-0012");
    settings.shopName = "";
    EXPECT_EQ(documentFileName(details, settings, true), "Vostrapine-Receipt-0012");
    // An order prefix typed with a slash never becomes a folder.
    details.order.number = "INV/0012";
    EXPECT_EQ(documentFileName(details, settings, false), "Vostrapine-Invoice-INV-0012");
}

TEST(NumberedPictureName, FirstPageKeepsTheNameLaterOnesCountBeforeTheExtension)
{
    struct Case {
        std::string name;
        std::size_t index;
        std::string result;
    };
    // The index counts from zero and the printed number from one, so index 9 gives "(10)". The
    // extension is matched in any letter case but written back as ".png", and only the last one is
    // taken off.
    const std::vector<Case> cases = {
        {"Shop-Invoice-0012.png", 0, "Shop-Invoice-0012.png"},
        {"Shop-Invoice-0012.png", 1, "Shop-Invoice-0012 (2).png"},
        {"Shop-Invoice-0012.png", 2, "Shop-Invoice-0012 (3).png"},
        {"/home/ada/Receipt.PNG", 1, "/home/ada/Receipt (2).png"},
        {"scan.Png", 9, "scan (10).png"},
        {"a.png.png", 1, "a.png (2).png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " #" + std::to_string(c.index));
        EXPECT_EQ(numberedPictureName(c.name, c.index), c.result);
    }
}

} // namespace
