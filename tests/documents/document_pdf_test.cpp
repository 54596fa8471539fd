/*
 * Builds invoices and receipts as PDF bytes from sample orders and shop settings, then reads them
 * back to check text, page sizes, margins, pictures and fonts. The fixture fixes the currency, the
 * country and the clock, because amounts and dates are compared as literal text. Most tests change
 * a few fields of the same walk-in order or plain shop, build the document and look at the words
 * the reader finds, either as one flat string or as boxes with positions. The last test leaves the
 * documents aside and feeds pictures straight to the decoder that bounds their size.
 */
#include "documents/document_pdf.h"

#include "documents/document_layout.h"
#include "documents/document_theme.h"
#include "documents/order_samples.h"
#include "documents/pdf_reader.h"
#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

// Failures show the text, not its code units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace vp;
using namespace vp::documents;

// Encodes in memory: the buffer writes into the local array, which must outlive it and is returned
// once the image is saved.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// Twice as wide as high, so that fitting it to a height gives a predictable size; the logo test
// relies on the height that this adds to the page.
QByteArray logoPng()
{
    QImage img(360, 180, QImage::Format_ARGB32);
    img.fill(QColor("#0E7C86"));
    return png(img);
}

// Dark strokes on a transparent ground, drawn much larger than a receipt is wide, so the layout
// has to scale it down and cope with an alpha channel.
QByteArray signaturePng()
{
    QImage img(1200, 400, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 12));
    QPainterPath path(QPointF(40, 300));
    path.cubicTo(240, 0, 400, 400, 600, 160);
    path.cubicTo(760, 0, 900, 360, 1160, 120);
    p.drawPath(path);
    return png(img);
}

// The currency and the country are global to the process, so they are set again for each test.
// Members are constructed before the constructor body runs, so the keep member exists before
// either value is changed.
class DocumentPdf : public ::testing::Test {
protected:
    DocumentPdf()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        shell::setCurrentCountry(shell::findCountry("NG"));
    }

    QByteArray build(const orders::OrderDetails& d, const DocumentSettings& s, bool receipt) const
    {
        return buildDocumentPdf(d, s, receipt, clock);
    }
    // The whole text of the document with every run of white space made one blank.
    QString flat(const orders::OrderDetails& d, const DocumentSettings& s, bool receipt) const
    {
        // Line breaks, columns and gaps all turn into single blanks here, so comparisons through
        // this helper prove the words and their order but not their placement. Tests that care
        // about position use the reader's word boxes instead.
        return test::PdfReader(build(d, s, receipt)).text().simplified();
    }

    test::KeepCurrencyAndCountry keep;
    ManualClock clock{test::documentsNowMs()};
};

const QString kMessage =
    QStringLiteral("Please check the items and notes above. Tell us before we start if anything is wrong.");
const QString kBring = QStringLiteral("Please bring this invoice when collecting your clothes.");
// Two parts drawn one after the other: the shop's own footer text, then a fixed line that stays
// even when the footer is empty.
const QString kTail = QStringLiteral("Thank you for your patronage! Powered by Vostrapine");
const QString kSignatureLine = QStringLiteral("Customer signature (clothes received in good condition)");

// ---- the blocks and their order ---------------------------------------------------------------

TEST_F(DocumentPdf, WalkInInvoiceOn58mmHasEveryBlockInOrder)
{
    // The whole text is compared, so an extra or missing block fails as well as a misplaced one.
    // Two shirts at ₦1,500 make ₦3,000, and the suit brings the total to ₦8,000; "Items 3" counts
    // pieces, not lines. With no discount and no payment, neither a subtotal nor a payment row
    // appears.
    const QString text = flat(test::walkInOrder(), test::plainShop(Paper::roll58), false);
    EXPECT_EQ(text, QStringLiteral("Sparkle Cleaners INVOICE Order #0012 Received Sat 6 Dec, 9:30 AM "
                                   "Ready by Mon 8 Dec, 5:00 PM Customer Ada Obi Phone 0803 123 4567 "
                                   "2 x Shirt ₦3,000 Wash & Iron · ₦1,500 · Tag 0012-1 "
                                   "1 x Suit ₦5,000 Dry Clean · ₦5,000 · Tag 0012-3 "
                                   "Items 3 TOTAL ₦8,000 BALANCE DUE ₦8,000 ") +
                        kMessage + " " + kBring + " " + kTail);
}

TEST_F(DocumentPdf, FullHeadingFactsAndClosingBlocksInOrder)
{
    auto d = test::walkInOrder();
    d.order.orderType = "delivery";
    d.customer.address = "12 Admiralty Way";
    d.creatorName = "Bisi";
    // Each line of the notes that is not blank becomes its own bullet. The empty line between the
    // two must not leave a bullet without text, which the expected "• Fold only • Call first"
    // would reveal.
    d.order.notes = " Fold only \n\n  Call first ";
    d.packageLines = {"Family 20 #0009\n12 of 20 pieces left", "Solo 5\n2 left"};
    // One express line is enough to mark the whole order "(Express)" beside its number, while only
    // that line carries the word among the items.
    d.items[0].speed = "express";
    auto s = test::plainShop(Paper::a4);
    s.shopBranch = "Lekki";
    s.shopAddress = "1 Main St";
    s.shopPhone = "0803";
    s.shopEmail = "hi@sparkle.ng";
    s.shopWebsite = "sparkle.ng";
    s.shopSocial = "@sparkle";
    s.bankDetails = "  GTB 0123\n\n  Sparkle Ltd";
    s.userName = "Bisi Ade";
    s.invoiceMessage = "  Check it  ";
    const QString text = flat(d, s, false);
    EXPECT_EQ(text, QStringLiteral("Sparkle Cleaners Lekki 1 Main St 0803 · hi@sparkle.ng sparkle.ng @sparkle "
                                   "INVOICE Order #0012 (Express) Received Sat 6 Dec, 9:30 AM "
                                   "Ready by Mon 8 Dec, 5:00 PM Customer Ada Obi Phone 0803 123 4567 "
                                   "Order type Delivery Address: 12 Admiralty Way Attendant Bisi "
                                   "2 x Shirt ₦3,000 Wash & Iron · Express · ₦1,500 · Tag 0012-1 "
                                   "1 x Suit ₦5,000 Dry Clean · ₦5,000 · Tag 0012-3 "
                                   "Items 3 TOTAL ₦8,000 BALANCE DUE ₦8,000 "
                                   "PACKAGES Family 20 #0009 12 of 20 pieces left Solo 5 2 left "
                                   "Notes • Fold only • Call first Pay by transfer GTB 0123 Sparkle Ltd "
                                   "Check it ") +
                        kBring + " Issued by Bisi Ade " + kTail);
}

TEST_F(DocumentPdf, HeadingFollowsDocumentAndRevision)
{
    // A revision above zero changes the heading of the invoice only. The receipt keeps its plain
    // heading, and the title stored in the PDF's properties says "Invoice 0012" even for an
    // updated one.
    auto updated = test::walkInOrder();
    updated.order.revision = 1;
    const auto s = test::plainShop(Paper::roll80);
    EXPECT_TRUE(flat(test::walkInOrder(), s, false).startsWith("Sparkle Cleaners INVOICE Order"));
    EXPECT_TRUE(flat(updated, s, false).startsWith("Sparkle Cleaners UPDATED INVOICE Order"));
    EXPECT_TRUE(flat(updated, s, true).startsWith("Sparkle Cleaners RECEIPT Order"));
    EXPECT_EQ(test::PdfReader(build(updated, s, false)).info("Title"), "Invoice 0012");
    EXPECT_EQ(test::PdfReader(build(updated, s, true)).info("Title"), "Receipt 0012");
}

TEST_F(DocumentPdf, ReceiptShowsHowTheClothesLeft)
{
    // Makes a fully paid order that left on 9 December, so the cases differ only in who took the
    // clothes and how.
    auto collected = [](std::optional<std::string> how, std::optional<std::string> name) {
        auto d = test::walkInOrder();
        d.order.paid = 8000;
        d.order.collectedAt = test::localTime(2025, 12, 9, 14, 15);
        d.order.collectedHow = std::move(how);
        d.order.collectedName = std::move(name);
        return d;
    };
    auto paidNotCollected = test::walkInOrder();
    paidNotCollected.order.paid = 8000;
    struct Case {
        const char* name;
        orders::OrderDetails details;
        QString facts;
    };
    // Each expected text runs from the received date up to the word "Customer", so nothing may
    // stand between the facts and the customer row. Once the clothes have left, the collected or
    // delivered time takes the place of the ready date, and without a name the "by" row is
    // dropped.
    const std::vector<Case> cases = {
        {"by someone else", collected("other", "Tunde"),
         "Received Sat 6 Dec, 9:30 AM Collected Tue 9 Dec, 2:15 PM Collected by Tunde (for customer) Customer"},
        {"delivered", collected("delivered", "Tunde"),
         "Received Sat 6 Dec, 9:30 AM Delivered Tue 9 Dec, 2:15 PM Delivered by Tunde Customer"},
        {"by the customer, no name", collected("customer", std::nullopt),
         "Received Sat 6 Dec, 9:30 AM Collected Tue 9 Dec, 2:15 PM Customer"},
        {"paid, not collected", paidNotCollected, "Received Sat 6 Dec, 9:30 AM Ready by Mon 8 Dec, 5:00 PM Customer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = flat(c.details, test::plainShop(Paper::roll80), true);
        EXPECT_TRUE(text.contains(c.facts)) << text.toStdString();
        // The signature line belongs to a receipt that has items, even when the clothes are paid
        // for but still in the shop. The reminder to bring the invoice is for invoices and must
        // not appear on any of these.
        EXPECT_TRUE(text.endsWith(kSignatureLine + " " + kTail)) << text.toStdString();
        EXPECT_FALSE(text.contains(kBring));
    }
    auto noSignature = test::plainShop(Paper::roll80);
    noSignature.customerSignature = false;
    EXPECT_FALSE(flat(collected("other", "Tunde"), noSignature, true).contains(kSignatureLine));
}

TEST_F(DocumentPdf, PackageSaleHasADateAndNoItemsMessageOrSignature)
{
    auto d = test::walkInOrder();
    d.items.clear();
    d.extraLines.push_back(test::extraLine("package", "Family 20", 25000));
    d.packageLines = {"Family 20\n20 pieces"};
    // Paid in full, so the last row reads "BALANCE ₦0" and not "BALANCE DUE". The subtotal equals
    // the total and gets no row of its own.
    d.order.subtotal = d.order.total = d.order.paid = 25000;
    // Both documents share this text except for the heading word that replaces %1. With no clothes
    // on the order, the ready date, the item count, the check message, the reminder and the
    // signature line are all left out.
    const QString expected = QStringLiteral("Sparkle Cleaners %1 Order #0012 Date Sat 6 Dec, 9:30 AM Customer Ada Obi "
                                            "Phone 0803 123 4567 Family 20 ₦25,000 TOTAL ₦25,000 BALANCE ₦0 "
                                            "PACKAGE Family 20 20 pieces ") +
                             kTail;
    EXPECT_EQ(flat(d, test::plainShop(Paper::roll80), false), expected.arg("INVOICE"));
    EXPECT_EQ(flat(d, test::plainShop(Paper::roll80), true), expected.arg("RECEIPT"));
}

TEST_F(DocumentPdf, WeighedLineRefundAndOverpayment)
{
    auto d = test::walkInOrder();
    // A weight replaces the quantity as the multiplier: 2.5 kg at ₦1,000 is ₦2,500, and with
    // ₦3,000 for the shirts the subtotal is ₦5,500. The weighed line still counts as one piece, so
    // the item count stays 3.
    d.items[1] = test::clothesLine("Duvet", "Wash", 1, 1000, "0012-3");
    d.items[1].weightKg = 2.5;
    d.items[1].notes = "Torn hem";
    d.order.subtotal = 5500;
    d.order.discount = 500;
    d.order.total = 5000;
    // Must agree with the payments below: 6,000 less the 500 refund is 5,500. Against a total of
    // 5,000 that leaves a balance of -₦500, shown with its sign and without the word "DUE".
    d.order.paid = 5500;
    d.payments.push_back(test::payment("cash", 6000, test::localTime(2025, 12, 6, 9, 31)));
    d.payments.push_back(test::payment("cash", -500, test::localTime(2025, 12, 7, 11)));
    // Only a negative amount is called a refund, so zero still reads "Paid". A method without a
    // label of its own is printed just as it is stored.
    d.payments.push_back(test::payment("voucher", 0, test::localTime(2025, 12, 7, 12)));
    const QString text = flat(d, test::plainShop(Paper::roll80), false);
    EXPECT_TRUE(text.contains("2.5 kg Duvet ₦2,500 Wash · ₦1,000/kg · Tag 0012-3 Note: Torn hem")) << text.toStdString();
    EXPECT_TRUE(text.contains("Items 3 Subtotal ₦5,500 Discount -₦500 TOTAL ₦5,000 "
                              "Paid (Cash) 6 Dec 2025 ₦6,000 Refund (Cash) 7 Dec 2025 -₦500 "
                              "Paid (voucher) 7 Dec 2025 ₦0 BALANCE -₦500"))
        << text.toStdString();
}

TEST_F(DocumentPdf, PackageLinesAndCoveredLines)
{
    auto d = test::walkInOrder();
    // The package id marks the line as covered: its amount column then says "Package", while the
    // detail row still shows the unit price of ₦0. An extra line covered by a package also gets
    // "from package" after its name.
    d.items[0].customerPackageId = "cp1";
    d.items[0].unitPrice = 0;
    d.extraLines.push_back(test::extraLine("pickup", "Pickup", 0, "cp1"));
    d.packageLines = {"Family 20\n18 of 20 pieces left"};
    const QString one = flat(d, test::plainShop(Paper::roll80), false);
    EXPECT_TRUE(one.contains("2 x Shirt Package Wash & Iron · ₦0 · Tag 0012-1")) << one.toStdString();
    EXPECT_TRUE(one.contains("Pickup · from package Package")) << one.toStdString();
    EXPECT_TRUE(one.contains(" PACKAGE Family 20 18 of 20 pieces left Please check")) << one.toStdString();
    // A second entry turns the block's heading from "PACKAGE" into "PACKAGES".
    d.packageLines.push_back("Solo 5\n5 left");
    const QString two = flat(d, test::plainShop(Paper::roll80), false);
    EXPECT_TRUE(two.contains(" PACKAGES Family 20 18 of 20 pieces left Solo 5 5 left Please check")) << two.toStdString();
}

TEST_F(DocumentPdf, BankDetailsOnAReceiptOnlyWhileOwed)
{
    auto s = test::plainShop(Paper::roll80);
    s.bankDetails = "GTB 0123";
    auto owing = test::walkInOrder();
    // One naira short of the ₦8,000 total, the smallest whole amount that still counts as owing.
    // The receipt then shows how to pay, and at exactly 8,000 it stops; an invoice shows the bank
    // details in both cases.
    owing.order.paid = 7999;
    auto paid = test::walkInOrder();
    paid.order.paid = 8000;
    EXPECT_TRUE(flat(owing, s, true).contains("Pay by transfer GTB 0123"));
    EXPECT_FALSE(flat(paid, s, true).contains("Pay by transfer"));
    EXPECT_TRUE(flat(paid, s, false).contains("Pay by transfer GTB 0123"));
    EXPECT_TRUE(flat(owing, s, false).contains("Pay by transfer GTB 0123"));
}

// ---- pages ------------------------------------------------------------------------------------

TEST_F(DocumentPdf, PageWidthsAndTextSizesOfTheThreePapers)
{
    struct Case {
        Paper paper;
        double width; // what the writer stores: whole points
        double base;
    };
    // At 72 points to the inch, 80 mm is 226.8 points, stored as 227, and the A4 width of 210 mm
    // is 595.3, stored as 595. The narrow roll's 162 matches a width of 57 mm, since 58 mm would
    // give 164. Rounding moves a width by at most half a point, hence the tolerance of 0.5 below.
    const std::vector<Case> cases = {{Paper::roll58, 162, 7.5}, {Paper::roll80, 227, 8.5}, {Paper::a4, 595, 11}};
    std::vector<double> ratios;
    for (const auto& c : cases) {
        SCOPED_TRACE(paperText(c.paper));
        test::PdfReader r(build(test::walkInOrder(), test::plainShop(c.paper), false));
        const auto [w, h] = r.pageSize();
        EXPECT_EQ(w, c.width);
        EXPECT_NEAR(w, pageFormat(c.paper).width, 0.5);
        if (c.paper == Paper::a4) {
            EXPECT_EQ(h, 842);
        }
        EXPECT_EQ(r.pages(), 1);
        // Glyph boxes grow with the size: the same word's height over the base size is the same
        // on every paper.
        for (const auto& word : r.words())
            if (word.text == "Customer") {
                // Only the first match counts, so each paper adds at most one ratio.
                ratios.push_back((word.yMax - word.yMin) / c.base);
                break;
            }
    }
    // Stops the test before the indexing below if the word was not found on one of the papers.
    ASSERT_EQ(ratios.size(), 3u);
    EXPECT_NEAR(ratios[0], ratios[2], 0.02);
    EXPECT_NEAR(ratios[1], ratios[2], 0.02);
}

// Makes n lines of one shirt each, tagged 0012-1 up to 0012-n, so a test can count the tags and
// check their order. The totals stay those of the sample order and do not add up to the lines.
orders::OrderDetails withLines(int n)
{
    auto d = test::walkInOrder();
    d.items.clear();
    for (int i = 1; i <= n; ++i)
        d.items.push_back(test::clothesLine("Shirt", "Wash & Iron", 1, 1500, "0012-" + std::to_string(i)));
    return d;
}

TEST_F(DocumentPdf, ARollPageIsAsTallAsItsContent)
{
    const auto s = test::plainShop(Paper::roll80);
    std::vector<double> heights;
    // The counts are equal steps apart, so the two height differences can be compared directly.
    // Even the longest list must stay on one page, because a roll grows with its content instead
    // of breaking.
    for (int n : {5, 25, 45}) {
        test::PdfReader r(build(withLines(n), s, false));
        EXPECT_EQ(r.pages(), 1);
        const auto [w, h] = r.pageSize();
        heights.push_back(h);
        // The last line ends one bottom margin (5 mm) above the page's end.
        const auto words = r.words();
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.back().text, "Vostrapine");
        // Measured from the bottom edge of the last word's box. Five millimetres are about 14.2
        // points, so the gap must lie between roughly 13 and 17; the slack covers the space
        // between the glyphs and the edge of their line.
        const double below = h - words.back().yMax;
        EXPECT_GT(below, 5 * kPointsPerMm - 1);
        EXPECT_LT(below, 5 * kPointsPerMm + 3);
        // And the first starts one top margin below the top.
        EXPECT_GT(words.front().yMin, 5 * kPointsPerMm - 1);
        EXPECT_LT(words.front().yMin, 5 * kPointsPerMm + 3);
    }
    // Twenty more lines add the same height each time.
    EXPECT_GT(heights[1], heights[0] + 20 * 15);
    EXPECT_NEAR(heights[2] - heights[1], heights[1] - heights[0], 2);
}

TEST_F(DocumentPdf, AnEmptyFooterKeepsItsLine)
{
    // The two shops differ only in the footer text, so equal page heights mean that the empty
    // footer still takes up a line.
    auto withFooter = test::plainShop(Paper::roll80);
    auto without = withFooter;
    without.receiptFooter = "";
    const auto a = test::PdfReader(build(test::walkInOrder(), withFooter, false)).pageSize();
    const auto b = test::PdfReader(build(test::walkInOrder(), without, false)).pageSize();
    EXPECT_NEAR(a.second, b.second, 1);
    EXPECT_TRUE(flat(test::walkInOrder(), without, false).endsWith(kBring + " Powered by Vostrapine"));
}

TEST_F(DocumentPdf, ALongA4InvoiceContinuesOnFurtherPagesWithNothingCutOff)
{
    const auto d = withLines(90);
    test::PdfReader r(build(d, test::plainShop(Paper::a4), false));
    ASSERT_GE(r.pages(), 3);
    for (int p = 1; p <= r.pages(); ++p) {
        const auto [w, h] = r.pageSize(p);
        EXPECT_EQ(w, 595);
        EXPECT_EQ(h, 842);
    }
    int tags = 0;
    for (const auto& word : r.words()) {
        // The order number in the heading is written "#0012" without a hyphen, so only the item
        // tags match this prefix.
        if (word.text.startsWith("0012-"))
            ++tags;
        // The A4 margin is 48 points on all four sides, and one point of slack allows for
        // rounding. Checking each word on each page catches a row that runs over the bottom edge
        // where a page breaks.
        EXPECT_GE(word.yMin, 48 - 1) << word.text.toStdString() << " on page " << word.page;
        EXPECT_LE(word.yMax, 842 - 48 + 1) << word.text.toStdString() << " on page " << word.page;
        EXPECT_GE(word.xMin, 48 - 1);
        EXPECT_LE(word.xMax, 595 - 48 + 1);
    }
    EXPECT_EQ(tags, 90);
    EXPECT_TRUE(r.text().simplified().endsWith(kTail));
    // Every line is there once, in order.
    const QString text = r.text().simplified();
    qsizetype at = 0;
    for (int i = 1; i <= 90; ++i) {
        // The blank after the number matters: without it, the search for tag 1 would also match
        // tag 10.
        const QString tag = QStringLiteral("Tag 0012-%1 ").arg(i);
        const auto found = text.indexOf(tag, at);
        // Searching starts after the previous match, so a tag out of order is not found. A miss
        // returns -1, which is below any start position and fails here.
        ASSERT_GE(found, at) << tag.toStdString();
        at = found + tag.size();
    }
}

TEST_F(DocumentPdf, ARowTallerThanASheetFlowsOnInsteadOfBeingCut)
{
    auto d = test::walkInOrder();
    // A single field with 3,000 words makes one row higher than a whole sheet. Moving it to a new
    // page cannot make it fit, so the layout has to split it; counting the words afterwards shows
    // that none was lost or printed twice at a break.
    d.customer.name.clear();
    for (int i = 0; i < 3000; ++i)
        d.customer.name += "Ada ";
    test::PdfReader r(build(d, test::plainShop(Paper::a4), false));
    ASSERT_GE(r.pages(), 3);
    int names = 0;
    for (const auto& word : r.words()) {
        names += word.text == "Ada";
        EXPECT_GE(word.yMin, 48 - 1) << word.text.toStdString() << " on page " << word.page;
        EXPECT_LE(word.yMax, 842 - 48 + 1) << word.text.toStdString() << " on page " << word.page;
    }
    EXPECT_EQ(names, 3000);
    EXPECT_TRUE(r.text().simplified().endsWith(kTail));
}

// ---- pictures, fonts and names from users -------------------------------------------------------

TEST_F(DocumentPdf, LogoAndSignatureAreDrawnAndBrokenPicturesLeftOut)
{
    auto s = test::plainShop(Paper::roll80);
    s.userName = "Bisi";
    s.logo = logoPng();
    s.userSignature = signaturePng();
    test::PdfReader both(build(test::walkInOrder(), s, false));
    EXPECT_EQ(both.images(), 2);
    EXPECT_TRUE(both.text().simplified().contains("Issued by Bisi"));

    auto broken = s;
    broken.logo = QByteArray("this is not a picture");
    // A PNG's signature and header chunk fill the first 33 bytes, so these 40 still state a size
    // but hold no pixels. A picture must therefore be decoded, not just recognised, before room is
    // made for it.
    broken.userSignature = logoPng().left(40); // cut off
    test::PdfReader none(build(test::walkInOrder(), broken, false));
    EXPECT_EQ(none.images(), 0);
    // The signature picture and the name are independent: a broken picture leaves the name in
    // place.
    EXPECT_TRUE(none.text().simplified().contains("Issued by Bisi"));

    // Text that is no Base64 never reaches the layout as a picture.
    const auto fromSettings =
        readDocumentSettings({{"shop_logo", "%%% not base64"}, {"paper", "roll58"}}, std::nullopt);
    test::PdfReader fromText(build(test::walkInOrder(), fromSettings, false));
    EXPECT_EQ(fromText.images(), 0);
    // The settings hold no shop name, so the default one heads the page.
    EXPECT_TRUE(fromText.text().simplified().startsWith("My Laundry INVOICE"));
}

TEST_F(DocumentPdf, ALogoIsFittedToItsHeight)
{
    auto s = test::plainShop(Paper::roll80);
    s.logo = logoPng();
    const double withLogo = test::PdfReader(build(test::walkInOrder(), s, false)).pageSize().second;
    const double without = test::PdfReader(build(test::walkInOrder(), test::plainShop(Paper::roll80), false)).pageSize().second;
    // On a roll the logo is 48 points high with 4 points of space below it, and the page grows by
    // just that much. Page heights are stored in whole points, hence the tolerance.
    EXPECT_NEAR(withLogo - without, 48 + 4, 1.5);
    s.paper = Paper::a4;
    auto a4 = test::PdfReader(build(test::walkInOrder(), s, false)).words();
    // On A4 the heading starts below a 64 pt logo and 4 pt of space.
    ASSERT_FALSE(a4.empty());
    // The 48 here is the top margin of the A4 page, not the logo height used on the rolls; the
    // first word is expected at 48 + 64 + 4 = 116 points.
    EXPECT_NEAR(a4.front().yMin, 48 + 64 + 4, 3);
}

TEST_F(DocumentPdf, FontsAreEmbedded)
{
    auto d = test::walkInOrder();
    test::PdfReader r(build(d, test::plainShop(Paper::roll80), true));
    const auto fonts = r.fonts();
    ASSERT_EQ(fonts.size(), 2u);
    for (const auto& f : fonts) {
        // Compared by ending, because an embedded subset carries a tag of letters and a plus sign
        // in front of the font's name.
        EXPECT_TRUE(f.name.endsWith("NotoSans-Regular") || f.name.endsWith("NotoSans-Bold")) << f.name.toStdString();
        EXPECT_TRUE(f.embedded) << f.name.toStdString();
    }
}

TEST_F(DocumentPdf, NamesFromUsersStayInsideTheMargins)
{
    auto d = test::walkInOrder();
    d.customer.name = "O'Brien \"The Boss\" / Ada\\Obi";
    // A run without a blank offers no place to wrap, so it has to be broken inside the word. The
    // letter is one that the rest of the document does not use, which lets the test count it
    // afterwards.
    d.items[0].itemName = std::string(120, 'Q');
    d.items[0].notes = "Line one\nLine two\nLine three\n" + std::string(200, 'z');
    d.items[1].itemName = "عباية سوداء طويلة";
    d.order.notes = "🧺 Handle with care 👕👖\n\n" + std::string(80, '#');
    auto s = test::plainShop(Paper::roll58);
    s.shopName = "מכבסת השמש " + std::string(60, 'S');
    s.shopAddress = "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6";
    s.receiptFooter = std::string(150, '=');
    for (Paper paper : {Paper::roll58, Paper::roll80, Paper::a4}) {
        SCOPED_TRACE(paperText(paper));
        // The same long and mixed-script texts are laid out at all three widths, so the paper
        // chosen above is replaced on each pass.
        s.paper = paper;
        const PageFormat f = pageFormat(paper);
        test::PdfReader r(build(d, s, false));
        const auto [w, h] = r.pageSize();
        for (const auto& word : r.words()) {
            EXPECT_GE(word.xMin, f.sideMargin - 1) << word.text.toStdString();
            EXPECT_LE(word.xMax, w - f.sideMargin + 1) << word.text.toStdString();
        }
        const QString text = r.text();
        EXPECT_TRUE(text.contains("O'Brien")) << text.toStdString();
        EXPECT_TRUE(text.contains("Line three"));
        EXPECT_EQ(text.count(QLatin1Char('Q')), 120) << "a long word wraps; nothing of it is dropped";
        EXPECT_EQ(text.count(QLatin1Char('z')), 200);
        // Arabic, Hebrew and emoji may bring in further fonts, and those must be embedded too, or
        // the text would depend on the fonts of the machine that opens the file.
        for (const auto& font : r.fonts())
            EXPECT_TRUE(font.embedded) << font.name.toStdString();
    }
}

TEST_F(DocumentPdf, BuildsOffTheUiThreadAndTheThemeLoadsOnce)
{
    const DocumentTheme* first = &loadDocumentTheme();
    // Comparing addresses shows that a second call returns the same theme object instead of
    // loading another.
    EXPECT_EQ(&loadDocumentTheme(), first);
    // The clock is passed as a shared pointer, so the work on the other thread can keep it alive
    // without relying on the fixture's own clock. Both stand at the same moment, so the text must
    // equal that of a direct build.
    auto future = buildDocumentPdfAsync(test::walkInOrder(), test::plainShop(Paper::roll80), true,
                                        std::make_shared<ManualClock>(test::documentsNowMs()));
    const QByteArray pdf = test::await(future);
    EXPECT_TRUE(test::PdfReader(pdf).text().simplified().startsWith("Sparkle Cleaners RECEIPT"));
    EXPECT_EQ(test::PdfReader(pdf).text(),
              test::PdfReader(build(test::walkInOrder(), test::plainShop(Paper::roll80), true)).text());
}

TEST(DocumentPicture, ReadsPicturesBoundedAndRefusesTheRest)
{
    QImage wide(4000, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const auto scaled = documentPicture(png(wide));
    ASSERT_TRUE(scaled.has_value());
    // The longer side is limited to 2,000 pixels and the shape is kept: 4000 × 100 is halved to
    // 2000 × 50. The smaller picture below is under the limit and keeps both its size and its
    // transparency.
    EXPECT_EQ(scaled->size(), QSize(2000, 50)) << "read scaled down, never at full size";

    QImage small(360, 180, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    const auto kept = documentPicture(png(small));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->size(), QSize(360, 180));
    EXPECT_TRUE(kept->hasAlphaChannel());

    // A header that claims 30000 × 30000 pixels with the data of a small picture behind it.
    QByteArray huge = png(small);
    // In a PNG, bytes 16 to 19 hold the width and 20 to 23 the height, highest byte first; 0x7530
    // is 30000.
    huge[16] = 0, huge[17] = 0, huge[18] = char(0x75), huge[19] = char(0x30);
    huge[20] = 0, huge[21] = 0, huge[22] = char(0x75), huge[23] = char(0x30);
    // The header chunk's checksum covers its four type letters and 13 data bytes, 17 in all from
    // offset 12, and is stored at offset 29. It has to be made again, or the reader would refuse
    // the header for its checksum and the claimed size would never come into play.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    {
        QByteArray copy = huge;
        QBuffer b(&copy);
        b.open(QIODevice::ReadOnly);
        ASSERT_EQ(QImageReader(&b).size(), QSize(30000, 30000)) << "the header must be readable";
    }
    const std::vector<std::pair<const char*, QByteArray>> broken = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello, this is not a picture")},
        {"cut off", png(small).left(60)},
        {"huge and cut off", huge},
    };
    for (const auto& [name, bytes] : broken) {
        SCOPED_TRACE(name);
        // Each failure gives an empty optional, which is what lets a document leave the picture
        // out and still be built.
        EXPECT_FALSE(documentPicture(bytes).has_value());
    }
}

} // namespace
