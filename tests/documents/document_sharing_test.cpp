/*
 * Checks the helpers that print, save, share and e-mail an order's document, from choosing which
 * actions to offer to wording the messages about their result. Each test stands alone, and many
 * run a table of cases through one function, tracing the case so that a failure shows which row
 * broke. Orders and shop settings are built in memory by the sample helpers. Only the
 * picture-writing test touches the disk, inside a temporary folder, and the mail link goes to a
 * fake opener that records it.
 */
#include "documents/document_sharing.h"

#include "documents/order_samples.h"
#include "support/fake_url_opener.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;

// Joins the labels in list order, so one string comparison checks both which actions are offered
// and their order. The separator goes in front of each label but the first, and an empty list
// gives an empty string.
std::string labelsOf(const std::vector<DocumentAction>& actions)
{
    std::string out;
    for (const auto action : actions)
        out += (out.empty() ? "" : " | ") + std::string(documentActionLabel(action));
    return out;
}

TEST(DocumentActionsFor, EmailOnlyForACustomerWithAnAddress)
{
    struct Case {
        std::optional<std::string> email;
        std::string labels;
    };
    const std::string four = "Print | WhatsApp | Share image | Share PDF";
    // An absent address, an empty one and one made only of blanks all count as no address. Blanks
    // around a real address do not hide the e-mail action.
    const std::vector<Case> cases{
        {std::nullopt, four},
        {std::string(), four},
        {std::string(" \t\n"), four},
        {std::string("ada@example.com"), four + " | Email"},
        {std::string("  ada@example.com "), four + " | Email"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email.value_or("<none>"));
        db::Customer customer;
        customer.email = c.email;
        EXPECT_EQ(labelsOf(documentActionsFor(customer)), c.labels);
    }
    // The stored address may carry blanks, but the one handed out for mailing must not.
    db::Customer padded;
    padded.email = "  ada@example.com ";
    EXPECT_EQ(customerEmail(padded), "ada@example.com");
}

TEST(DocumentEmailSubject, KindNumberAndShop)
{
    auto details = test::walkInOrder();
    auto settings = test::plainShop(Paper::roll80);
    // The last argument picks the word: false gives "Invoice", true gives "Receipt". The "#" is
    // added by the function, as the sample order's number is plain "0012".
    EXPECT_EQ(documentEmailSubject(details, settings, false), "Invoice #0012 from Sparkle Cleaners");
    EXPECT_EQ(documentEmailSubject(details, settings, true), "Receipt #0012 from Sparkle Cleaners");
    // The subject is a text, not a file name: the shop name stays as typed.
    settings.shopName = "A & B / Cleaners";
    // Order numbers are text, so letters and leading zeros must come through unchanged.
    details.order.number = "B0007";
    EXPECT_EQ(documentEmailSubject(details, settings, true), "Receipt #B0007 from A & B / Cleaners");
}

TEST(DocumentPaper, RollsPrintAsRollsAndPicturesAreSharperOnThem)
{
    struct Case {
        Paper paper;
        std::optional<RollPaper> print;
        double dpi;
    };
    // A4 has no roll counterpart, so its print paper is nullopt rather than some default roll.
    const std::vector<Case> cases{
        {Paper::roll58, RollPaper::roll58, 300},
        {Paper::roll80, RollPaper::roll80, 300},
        {Paper::a4, std::nullopt, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(paperText(c.paper));
        EXPECT_EQ(documentPrintPaper(c.paper), c.print);
        EXPECT_EQ(pictureDotsPerInch(c.paper), c.dpi);
    }
}

TEST(PictureNames, TheExtensionIsAddedOnceAndPagesAreNumberedBeforeIt)
{
    struct Case {
        std::string chosen;
        std::string path;
    };
    // The extension is matched without regard to case and only at the end of the file name.
    // Another extension is kept and added to, a folder called "pictures.png" does not count, and a
    // bare "png" has no dot and so is no extension.
    const std::vector<Case> cases{
        {"/home/ada/Sparkle-Receipt-0012", "/home/ada/Sparkle-Receipt-0012.png"},
        {"/home/ada/Sparkle-Receipt-0012.png", "/home/ada/Sparkle-Receipt-0012.png"},
        {"/home/ada/RECEIPT.PNG", "/home/ada/RECEIPT.PNG"},
        {"/home/ada/receipt.Png", "/home/ada/receipt.Png"},
        {"/home/ada/receipt.jpg", "/home/ada/receipt.jpg.png"},
        {"/home/ada/pictures.png/receipt", "/home/ada/pictures.png/receipt.png"},
        {"png", "png.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(withPictureExtension(c.chosen), c.path);
    }
    // The first page keeps the chosen path exactly, capitals included. Later pages lose the old
    // extension, take their number from 2 on, and end in a lower-case ".png".
    EXPECT_EQ(picturePaths("/tmp/RECEIPT.PNG", 3),
              (std::vector<std::string>{"/tmp/RECEIPT.PNG", "/tmp/RECEIPT (2).png", "/tmp/RECEIPT (3).png"}));
    EXPECT_EQ(picturePaths("/tmp/a.png", 1), std::vector<std::string>{"/tmp/a.png"});
    EXPECT_TRUE(picturePaths("/tmp/a.png", 0).empty());
    EXPECT_EQ(pictureFileTypes(), (std::vector<FileTypeGroup>{{"Picture (PNG)", {"png"}}}));
}

TEST(PicturesSavedMessage, NameWithoutFolderAndTheFurtherPages)
{
    struct Case {
        std::string path;
        std::size_t pages;
        std::string message;
    };
    // The count covers only the pages after the named one, so 3 pages read "and 2 more" and a
    // single page has no count at all.
    const std::vector<Case> cases{
        {"/home/ada/Sparkle-Receipt-0012.png", 1, "Saved Sparkle-Receipt-0012.png. Drag it into WhatsApp to send it."},
        {"/home/ada/Invoice.PNG", 2, "Saved Invoice.PNG and 1 more. Drag it into WhatsApp to send it."},
        {"/home/ada/Invoice.png", 3, "Saved Invoice.png and 2 more. Drag it into WhatsApp to send it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(picturesSavedMessage(c.path, c.pages), c.message);
    }
}

TEST(DocumentActionFailure, SaysWhatFailedAndWhy)
{
    struct Case {
        DocumentAction action;
        bool receipt;
        std::string why;
        std::string message;
    };
    // A full stop is added only where the reason has no closing mark: "No fonts." and "Disk full!"
    // stay as they are. A blank reason is replaced by "Try again.". The WhatsApp and e-mail
    // messages do not mention whether it was a receipt or an invoice.
    const std::vector<Case> cases{
        {DocumentAction::print, true, "The print dialog could not be shown",
         "The receipt couldn't be printed: The print dialog could not be shown."},
        {DocumentAction::print, false, "No fonts.", "The invoice couldn't be printed: No fonts."},
        {DocumentAction::shareImage, true, "Could not save a.png: Permission denied",
         "The receipt couldn't be saved as pictures: Could not save a.png: Permission denied."},
        {DocumentAction::sharePdf, false, "Disk full!", "The invoice couldn't be shared as a PDF: Disk full!"},
        {DocumentAction::whatsApp, true, "Opening links is not available on this computer",
         "WhatsApp couldn't be opened: Opening links is not available on this computer."},
        {DocumentAction::email, false, "  ", "The e-mail couldn't be opened. Try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(documentActionFailure(c.action, c.receipt, c.why), c.message);
    }
}

// A page holds four bytes per pixel, red, green, blue and alpha, so 2 × 1 pixels take 8 bytes. The
// length is passed explicitly because the zero bytes would otherwise end the literal early.
TEST(PageToPng, TransparentPartsComeOutWhiteAndTheSizeStays)
{
    // Two pixels: opaque red, then fully transparent black.
    RasterPage page{2, 1, QByteArray("\xff\x00\x00\xff\x00\x00\x00\x00", 8)};
    const QByteArray png = pageToPng(page);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(255, 255, 255));
    // The alpha channel has to be gone from the picture, not merely filled with opaque values.
    EXPECT_FALSE(image.hasAlphaChannel());

    // 2 × 2 pixels need 16 bytes and only 8 are given. The 0 × 0 page below has a matching byte
    // count of zero, yet is refused too.
    EXPECT_THROW(pageToPng(RasterPage{2, 2, QByteArray(8, '\0')}), std::invalid_argument);
    EXPECT_THROW(pageToPng(RasterPage{0, 0, {}}), std::invalid_argument);
}

TEST(WritePictures, ReplacesFilesAndNamesTheOneThatFailed)
{
    test::TempDir tmp;
    {
        // The inner block closes the file before it is replaced. Its old text is longer than
        // "two", so a write that did not cut the file would leave a tail behind.
        QFile old(QString::fromStdString(tmp.file("a (2).png")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older picture that is longer than the new one");
    }
    // Paths and contents are matched by position.
    writePictures({tmp.file("a.png"), tmp.file("a (2).png")}, {QByteArray("one"), QByteArray("two")});
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, QByteArray>>{{"a.png", "one"},
                                                                                      {"a (2).png", "two"}}) {
        QFile f(QString::fromStdString(tmp.file(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), bytes) << name;
    }
    try {
        // The folder "missing" does not exist, so the second write fails. The error names the file
        // without its folder.
        writePictures({tmp.file("b.png"), tmp.file("missing/b (2).png")}, {QByteArray("1"), QByteArray("2")});
        FAIL() << "a file in a missing folder was written";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Could not save b (2).png"), std::string::npos) << e.what();
    }
    // Pictures written before the failure stay on disk; nothing is rolled back.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(tmp.file("b.png"))));
}

TEST(EmailDocument, OpensAMailtoLinkWithSubjectAndBodyAsComponents)
{
    test::FakeUrlOpener urls;
    emailDocument(urls, "ada@example.com", "Receipt #0012 from A & B",
                  "Hello Ada,\n\nTotal: 8,000 & more");
    // Stops here if nothing was opened, since the next check reads the first entry.
    ASSERT_EQ(urls.opened.size(), 1u);
    // Inside a value "&" must become %26 and "#" %23, or the subject would end early at a new
    // field or a fragment. Line breaks travel as %0A.
    EXPECT_EQ(urls.opened[0].toString(QUrl::FullyEncoded).toStdString(),
              "mailto:ada@example.com?subject=Receipt%20%230012%20from%20A%20%26%20B"
              "&body=Hello%20Ada%2C%0A%0ATotal%3A%208%2C000%20%26%20more");
}

} // namespace
