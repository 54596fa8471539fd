/*
 * Exercises the three entry points that print garment tags: one prints an order held in memory,
 * one prints chosen lines of a stored order, one previews a recent order. A test builds a
 * TagCounter, which joins a database, a window and a recording print service, starts a run, pumps
 * the event loop until the returned future ends, and then reads the recorded jobs, the on-screen
 * message or the log. Jobs take one of two routes, direct to a named tag printer or through the
 * print dialog, and the settings in `shop` decide which. The fixture must outlive the run, because
 * the run uses its window and container.
 */
#include "documents/ui/tag_printing.h"

#include "database/settings_store.h"
#include "database/tables/customers.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "documents/document_layout.h"
#include "documents/order_samples.h"
#include "documents/tag_sheet.h"
#include "kit/snack_bar.h"
#include "platform/print/roll_printing.h"
#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/pdf_reading.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryFile>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::documents::ui {
namespace {

using test::pumpUntil;

// Printing whose print dialog cannot be shown.
class DialogFails final : public Printing {
public:
    QFuture<std::vector<PrinterInfo>> listPrinters() override { return QtFuture::makeReadyFuture(std::vector<PrinterInfo>{}); }
    QFuture<bool> printWithDialog(const std::string&, const QByteArray&) override
    {
        // The failure travels inside the returned future, so the caller meets it when it waits for
        // the result and not as a throw from this call.
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(std::runtime_error("The print dialog could not be shown")));
    }
    QFuture<bool> printDirect(const std::string&, const std::string&, const std::string&, const vp::PageFormat&,
                              const QByteArray&) override
    {
        return QtFuture::makeReadyFuture(false);
    }
    void rasterize(const QByteArray&, double, RasterPages, const std::function<void(RasterPage)>&) override {}
};

// Reads the PDF back as text by handing a temporary file to the external pdftotext program, whose
// "-" argument sends the result to standard output. A failed write gives an empty string, and so
// does a program that cannot start, so checks that look for a text then fail.
QString pdfText(const QByteArray& pdf)
{
    QTemporaryFile file;
    // The flush matters because another process opens the file by name and would miss bytes still
    // held in this one's buffer.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    QProcess p;
    p.start("pdftotext", {"-layout", file.fileName(), "-"});
    // Waits at most 20 seconds. The temporary file is removed when `file` goes out of scope, so
    // the reading has to end inside this function.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QByteArray& pdf) { return static_cast<int>(test::pdfPageSizes(pdf).size()); }

// Ada's order of two shirts and a suit: three pieces.
orders::OrderDetails threePieces()
{
    // The sample order supplies the rest; only the first line's tag range is replaced, so that its
    // two shirts carry the numbers 1 and 2.
    orders::OrderDetails d = test::walkInOrder();
    d.items[0].tagNo = "0012-1 to 2";
    return d;
}

// Builds settings that fit together from the size alone. For example, roll58 gives the receipt
// style with a QR code, label50x30 the label style with a QR code, and impact76 the impact style
// without a code.
TagSettings tagsOn(TagSize size)
{
    TagSettings s;
    // Sizes not named here fall through to the label style, so a new roll or sheet size has to be
    // added to this choice.
    s.style = size == TagSize::impact76 || size == TagSize::impact58 ? TagStyle::impact
              : size == TagSize::roll58 || size == TagSize::roll80 || size == TagSize::a4
                  ? TagStyle::receipt
                  : TagStyle::label;
    s.size = size;
    s.code = s.style == TagStyle::impact ? TagCode::none : TagCode::qr;
    return s;
}

// A counter window over a real database with the recording printing service.
struct TagCounter {
    // The members already exist when this body runs, so `keep` is in place before the currency
    // changes. No printer is set in `shop` here; a test that wants the direct route names one
    // itself.
    TagCounter()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        fakes.install(app.container);
        window.resize(600, 300);
        window.show();
        shop = test::plainShop(Paper::roll80);
    }

    // Adds a new row at each call, so two stored orders belong to two separate customer rows,
    // although the name and phone are the same.
    std::string storeCustomer()
    {
        return app.query<std::string>([](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348012345678");
            return c.insertReturning(cu).id;
        });
    }

    struct Line {
        std::string name;
        std::int64_t qty;
        std::string tagNo;
    };
    // An order numbered `number` received at `receivedAtSeconds`, with its lines.
    std::string storeOrder(const std::string& number, const std::vector<Line>& lines, std::int64_t receivedAtSeconds,
                           const std::string& status = "received")
    {
        const std::string customer = storeCustomer();
        return app.query<std::string>([=](sql::Connection& c) {
            // The date and both 3000 figures are fixed and do not follow the lines. Tests vary the
            // number, the received time, the status and the lines.
            auto o = db::OrdersCompanion::insert(number, customer, sql::DateTime::fromSeconds(1'765'286'400), 3000,
                                                 3000);
            o.receivedAt = sql::DateTime::fromSeconds(receivedAtSeconds);
            o.status = status;
            const auto order = c.insertReturning(o).id;
            for (const auto& l : lines)
                c.insert(db::OrderItemsCompanion::insert(order, l.name, "Wash & Iron", l.qty, 1500, l.tagNo));
            return order;
        });
    }

    // Adds lines to an order that is already stored. The ids come back in the order of `lines`, so
    // a caller can match added[0] to its first line or pass the whole list on to the print.
    std::vector<std::string> addLines(const std::string& orderId, const std::vector<Line>& lines)
    {
        return app.query<std::vector<std::string>>([=](sql::Connection& c) {
            std::vector<std::string> ids;
            for (const auto& l : lines)
                ids.push_back(c.insertReturning(db::OrderItemsCompanion::insert(orderId, l.name, "Wash & Iron", l.qty,
                                                                                 1500, l.tagNo))
                                  .id);
            return ids;
        });
    }

    // Marks the line as deleted and leaves its row in the table, so its id still exists but should
    // no longer yield tags.
    void removeLine(const std::string& itemId)
    {
        app.query<int>([=](sql::Connection& c) {
            db::OrderItemsCompanion gone;
            gone.deletedAt = sql::DateTime::fromSeconds(1'765'100'000);
            c.update(gone, "id = ?", {itemId});
            return 0;
        });
    }

    orders::OrderDetails details(const std::string& orderId)
    {
        return *app.query<std::optional<orders::OrderDetails>>(
            [=](sql::Connection& c) { return orders::loadOrderDetails(c, orderId); });
    }

    // Writes straight to the database. The providers that hold settings may show the new value
    // later, so a test has to wait for them before it prints.
    void setting(const std::string& key, const std::string& value)
    {
        app.query<int>([=](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }

    // Pumps events while waiting, because a blocked thread could not run the steps queued on it.
    // True means that the run ended within 30 seconds, not that it printed: a future holding an
    // exception counts as finished too.
    bool done(QFuture<void> f) { return pumpUntil([&] { return f.isFinished(); }, 30000); }

    std::string message() { return kit::SnackBarHost::of(&window)->currentText().toStdString(); }
    // Waits for the exact text, since the message may appear a little after the run's future has
    // finished.
    bool showsMessage(const std::string& text)
    {
        return pumpUntil([&] { return message() == text; });
    }
    // Matches the tag with its brackets, so "error" finds lines with [error] but not lines that
    // merely use the word in their text.
    std::vector<std::string> logLines(const std::string& tag) const
    {
        std::vector<std::string> out;
        for (const auto& line : test::ConsoleCapture::lines())
            if (line.find("[" + tag + "]") != std::string::npos)
                out.push_back(line);
        return out;
    }

    // The order of these members matters. They are destroyed in reverse, so the window goes before
    // the fakes and the app it was used with, and `keep`, built first, goes last.
    test::KeepCurrencyAndCountry keep;
    test::ConsoleCapture console;
    test::AppFixture app;
    test::FakePlatform fakes;
    DocumentSettings shop;
    QWidget window;
};

TEST(TagPrinting, SevenLabelsGoToTheTagPrinterAsOneJobNamedByTheOrder)
{
    TagCounter counter;
    // Both printers are set, so a mix-up between them would show in the job's printer id.
    counter.shop.tagPrinter = "Zebra_ZD421";
    counter.shop.receiptPrinter = "EPSON_TM";
    const auto details = threePieces();
    orders::OrderDetails seven = details;
    // Quantities and tag ranges must agree: four pieces take 1 to 4, and the next three take 5 to
    // 7, which makes seven.
    seven.items[0].qty = 4;
    seven.items[0].tagNo = "0012-1 to 4";
    seven.items[1].qty = 3;
    seven.items[1].tagNo = "0012-5 to 7";
    ASSERT_TRUE(counter.done(printTags(&counter.window, counter.app.container, seven, counter.shop,
                                       tagsOn(TagSize::label50x30))));
    ASSERT_EQ(counter.fakes.printing.jobs.size(), 1u);
    const auto& job = counter.fakes.printing.jobs[0];
    EXPECT_TRUE(job.direct);
    EXPECT_EQ(job.printerId, "Zebra_ZD421") << "the tag printer, not the receipt printer";
    EXPECT_EQ(job.jobName, "Tags-0012");
    EXPECT_EQ(pdfPages(job.pdf), 7);
    // Looks for "1/7" up to "7/7" across the whole PDF. Together with the count of seven pages
    // this shows that no piece is missing.
    for (int piece = 1; piece <= 7; ++piece)
        EXPECT_TRUE(pdfText(job.pdf).contains(QString("%1/7").arg(piece))) << piece;
    EXPECT_FALSE(isPrintingTags(seven.order.id));
}

TEST(TagPrinting, OnlyTheReceiptRollsAreSentAsPicturesOfDots)
{
    struct Case {
        TagSize size;
        bool rasterised;
        double sheetWidth; // of the direct job, in its unit
    };
    const std::vector<Case> cases = {
        {TagSize::roll58, true, 48},           // 384 dots at 8 a millimetre
        {TagSize::roll80, true, 72},           // 576 dots
        {TagSize::impact76, false, 215},       // 76 mm in whole points, as the page is
        {TagSize::impact58, false, 164},
        {TagSize::label40x60, false, 113},
        {TagSize::a4, false, 595},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tagSizeText(c.size));
        // A fresh counter for each case keeps the recorded lists empty at the start, so jobs[0]
        // and the first raster belong to this size.
        TagCounter counter;
        counter.shop.tagPrinter = "Tags";
        ASSERT_TRUE(counter.done(
            printTags(&counter.window, counter.app.container, threePieces(), counter.shop, tagsOn(c.size))));
        ASSERT_EQ(counter.fakes.printing.directJobs(), 1u);
        // Holds for both kinds of paper: sheets that are sent unchanged also ask for a raster,
        // though a much coarser one.
        ASSERT_FALSE(counter.fakes.printing.rasterised.empty());
        const auto& raster = counter.fakes.printing.rasterised.front();
        const auto& job = counter.fakes.printing.jobs[0];
        if (c.rasterised) {
            // Only the two receipt rolls reach this branch, so whatever is not roll58 is roll80.
            const RollPaper roll = c.size == TagSize::roll58 ? RollPaper::roll58 : RollPaper::roll80;
            EXPECT_NEAR(raster.dotsPerInch, rollRasterDpi(roll), 1e-9);
            EXPECT_EQ(raster.pages, RasterPages::all);
            EXPECT_NEAR(job.format.width, c.sheetWidth, 0.01);
            EXPECT_EQ(job.format.unit, vp::PageFormat::Unit::millimetre);
            EXPECT_EQ(pdfPages(job.pdf), 1) << "every tag in one picture of the roll";
        } else {
            // At 72 dots per inch one dot equals one point, so a picture of the first page has the
            // page's size in points.
            EXPECT_NEAR(raster.dotsPerInch, 72, 1e-9);
            EXPECT_EQ(raster.pages, RasterPages::firstOnly);
            // The tolerance of one point covers the rounding to whole points: 58 mm is 58 × 72 /
            // 25.4 = 164.4 and is expected as 164, and 210 mm is 595.3 and is expected as 595.
            EXPECT_NEAR(job.format.width, c.sheetWidth, 1.0);
            // Three tags fit together on one A4 page, while labels and impact paper use a page for
            // each tag.
            EXPECT_EQ(pdfPages(job.pdf), c.size == TagSize::a4 ? 1 : 3) << "the sheet as it is";
        }
    }
}

// A missing tag printer means the dialog, even when a receipt printer is known; the receipt
// printer is not used as a substitute.
TEST(TagPrinting, WithoutATagPrinterTheDialogOpensAtOnce)
{
    TagCounter counter;
    counter.shop.receiptPrinter = "EPSON_TM"; // not for tags
    ASSERT_TRUE(counter.done(printTags(&counter.window, counter.app.container, threePieces(), counter.shop,
                                       tagsOn(TagSize::roll80))));
    ASSERT_EQ(counter.fakes.printing.jobs.size(), 1u);
    EXPECT_FALSE(counter.fakes.printing.jobs[0].direct);
    EXPECT_EQ(counter.fakes.printing.jobs[0].jobName, "Tags-0012");
    EXPECT_TRUE(counter.fakes.printing.rasterised.empty()) << "no direct attempt";
    EXPECT_TRUE(counter.logLines("printer").empty());
    // The dialog gets the roll document with its three pages, unlike the direct route, where the
    // same roll becomes a single picture.
    EXPECT_EQ(pdfPages(counter.fakes.printing.jobs[0].pdf), 3);
}

TEST(TagPrinting, NoTagsBuildAndPrintNothingAndSaySo)
{
    struct Case {
        std::string what;
        orders::OrderDetails details;
        // No value stands for all tags of the order, while an empty list asks for none. The second
        // case depends on that difference.
        std::optional<std::vector<orders::GarmentTag>> tags;
    };
    // Without items, the package sale is all that is left of the order, and it has no pieces to
    // tag.
    orders::OrderDetails packageOnly = test::walkInOrder();
    packageOnly.items.clear();
    packageOnly.extraLines.push_back(test::extraLine("package_sale", "Family", 20000));
    const std::vector<Case> cases = {
        {"an order without clothes", packageOnly, std::nullopt},
        {"an empty list of an order with clothes", test::walkInOrder(), std::vector<orders::GarmentTag>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TagCounter counter;
        counter.shop.tagPrinter = "Tags";
        ASSERT_TRUE(counter.done(printTags(&counter.window, counter.app.container, c.details, counter.shop,
                                           tagsOn(TagSize::label50x30), c.tags)));
        EXPECT_TRUE(counter.fakes.printing.jobs.empty());
        EXPECT_TRUE(counter.fakes.printing.rasterised.empty());
        EXPECT_TRUE(counter.showsMessage(std::string(kNoClothesToTag)));
    }
}

// Starts three runs before the event loop turns, so they overlap. The second repeats the first and
// must end without a job, while the third differs in its set of tags.
TEST(TagPrinting, ASecondPressWhileItsPrintRunsPrintsNothingMore)
{
    TagCounter counter;
    counter.shop.tagPrinter = "Tags";
    const auto details = threePieces();
    auto first = printTags(&counter.window, counter.app.container, details, counter.shop, tagsOn(TagSize::label50x30));
    // The order is marked as printing by the time the call returns, before any event is pumped;
    // otherwise a quick second press could slip through.
    EXPECT_TRUE(isPrintingTags(details.order.id));
    EXPECT_FALSE(isPrintingTags("another-order"));
    auto second = printTags(&counter.window, counter.app.container, details, counter.shop, tagsOn(TagSize::label50x30));
    // Another set of the same order (one item's tags) is a print of its own.
    auto tags = orders::assignTagCodes(details);
    auto third = printTags(&counter.window, counter.app.container, details, counter.shop, tagsOn(TagSize::label50x30),
                           std::vector<orders::GarmentTag>{tags.back()});
    ASSERT_TRUE(counter.done(first));
    ASSERT_TRUE(counter.done(second));
    ASSERT_TRUE(counter.done(third));
    ASSERT_EQ(counter.fakes.printing.jobs.size(), 2u);
    // Three pages from the full set and one from the single tag make four. The sum is compared
    // because the two jobs may finish in either order.
    EXPECT_EQ(pdfPages(counter.fakes.printing.jobs[0].pdf) + pdfPages(counter.fakes.printing.jobs[1].pdf), 4);
    EXPECT_FALSE(isPrintingTags(details.order.id));

    // Once done, the same button prints again.
    ASSERT_TRUE(counter.done(
        printTags(&counter.window, counter.app.container, details, counter.shop, tagsOn(TagSize::label50x30))));
    EXPECT_EQ(counter.fakes.printing.jobs.size(), 3u);
}

TEST(TagPrinting, AClosedScreenPrintsNothing)
{
    TagCounter counter;
    counter.shop.tagPrinter = "Tags";
    auto* screen = new QWidget(&counter.window);
    auto run = printTags(screen, counter.app.container, test::walkInOrder(), counter.shop, tagsOn(TagSize::roll80));
    // Deleted before any event is pumped, so the run finds its screen gone when it continues. Its
    // future must still finish, or a caller would wait for ever.
    delete screen;
    ASSERT_TRUE(counter.done(run));
    EXPECT_TRUE(counter.fakes.printing.jobs.empty());
    EXPECT_TRUE(counter.fakes.printing.rasterised.empty());
}

TEST(TagPrinting, AFailedSheetOrPrintIsToldAndLogged)
{
    struct Case {
        std::string what;
        std::string orderNumber;
        bool dialogFails;
        std::string reason;
    };
    const std::vector<Case> cases = {
        // A number far too long for any symbol: the sheet cannot be made.
        {"a sheet that cannot be built", std::string(8000, '7'), false, "could not be made into a symbol"},
        {"a print dialog that fails", "0012", true, "The print dialog could not be shown"},
    };
    // No tag printer is set here, so the second case goes through the dialog, which is the call
    // that fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TagCounter counter;
        DialogFails broken;
        // The pointer's deleter does nothing because `broken` lives on the stack. The override
        // must be in place before the print asks for the service.
        if (c.dialogFails)
            counter.app.container.overrideWithValue(printingProvider,
                                                    std::shared_ptr<Printing>(&broken, [](Printing*) {}));
        orders::OrderDetails details = test::walkInOrder();
        details.order.number = c.orderNumber;
        // Clears the tag numbers that belong to the sample's own order number, which the case has
        // just replaced.
        for (auto& item : details.items)
            item.tagNo = "";
        ASSERT_TRUE(counter.done(
            printTags(&counter.window, counter.app.container, details, counter.shop, tagsOn(TagSize::label50x30))));
        EXPECT_TRUE(counter.fakes.printing.jobs.empty());
        // The failure reaches the user as a message with a fixed start followed by the reason, so
        // both parts are checked.
        ASSERT_TRUE(pumpUntil([&] { return counter.message().starts_with("The tags couldn't be printed: "); }))
            << counter.message();
        EXPECT_NE(counter.message().find(c.reason), std::string::npos) << counter.message();
        const auto errors = counter.logLines("error");
        // Exactly one error line: the same failure must not be logged again on its way up.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.reason), std::string::npos);
        EXPECT_FALSE(isPrintingTags(details.order.id)) << "a failed print does not block the next";
    }
}

TEST(TagPrinting, TheTagsOfAddedLinesAreTheirPiecesOfTheWholeOrder)
{
    TagCounter counter;
    counter.shop.tagPrinter = "Tags";
    // The stored lines hold 1 + 3 pieces and the added ones 1 + 2, so the order has seven. The
    // gown is piece 5 and the curtains are 6 and 7.
    const auto order = counter.storeOrder("0040", {{"Shirt", 1, "0040-1"}, {"Trousers", 3, "0040-2 to 4"}}, 1'765'000'000);
    const auto added = counter.addLines(order, {{"Gown", 1, "0040-5"}, {"Curtain", 2, "0040-6 to 7"}});
    ASSERT_TRUE(counter.done(printTagsForItems(&counter.window, counter.app.container, order, counter.shop,
                                               tagsOn(TagSize::label50x30), added)));
    ASSERT_EQ(counter.fakes.printing.jobs.size(), 1u);
    const auto& job = counter.fakes.printing.jobs[0];
    EXPECT_EQ(job.jobName, "Tags-0040");
    EXPECT_EQ(pdfPages(job.pdf), 3);
    const QString text = pdfText(job.pdf);
    for (const char* piece : {"5/7", "6/7", "7/7"})
        EXPECT_TRUE(text.contains(piece)) << piece;
    // Samples from the earlier lines: the shirt is piece 1 and the last pair of trousers piece 4,
    // and neither may be printed again.
    for (const char* piece : {"1/7", "4/7"})
        EXPECT_FALSE(text.contains(piece)) << piece;
    EXPECT_TRUE(text.indexOf("Gown") < text.indexOf("Curtain")) << "in piece order";
}

// Separates the outcomes without a print: removed lines bring a message, while an unknown order or
// a closed screen ends silently.
TEST(TagPrinting, LinesOrAnOrderGoneMeanwhilePrintNothing)
{
    struct Case {
        std::string what;
        bool removeLines, unknownOrder, closeScreen;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"the added lines were removed", true, false, false, std::string(kNoClothesToTag)},
        {"the order is not there", false, true, false, std::nullopt},
        {"the screen was closed", false, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TagCounter counter;
        counter.shop.tagPrinter = "Tags";
        const auto order = counter.storeOrder("0040", {{"Shirt", 2, "0040-1 to 2"}}, 1'765'000'000);
        const auto added = counter.addLines(order, {{"Gown", 1, "0040-3"}});
        // The id stays in `added`, so the print is asked for a line that was deleted before it
        // started.
        if (c.removeLines)
            counter.removeLine(added[0]);
        // A child of the window serves as the screen, so it can be deleted while the window stays
        // and its message can still be read.
        auto* screen = new QWidget(&counter.window);
        auto run = printTagsForItems(screen, counter.app.container, c.unknownOrder ? "no-such-order" : order,
                                     counter.shop, tagsOn(TagSize::label50x30), added);
        if (c.closeScreen)
            delete screen;
        ASSERT_TRUE(counter.done(run));
        // Gives a late message or job time to appear; without this pause the checks for silence
        // could pass too early.
        test::pumpEvents(50);
        EXPECT_TRUE(counter.fakes.printing.jobs.empty());
        if (c.message) {
            EXPECT_TRUE(counter.showsMessage(*c.message));
        } else {
            EXPECT_EQ(counter.message(), "");
        }
    }
}

// The preview picks the most recently received order that has pieces and is not cancelled, and
// prints at most two of its tags: five pieces give two pages, one piece gives one.
TEST(TagPreview, TheNewestOrderWithClothesInThePrintDialog)
{
    struct Case {
        std::string what;
        std::vector<std::tuple<std::string, int, std::string, std::int64_t>> orders; // number, pieces, status, received
        std::optional<std::string> previewed;                                        // none: the message
        int pages;
    };
    const std::vector<Case> cases = {
        {"no order at all", {}, std::nullopt, 0},
        {"only cancelled orders", {{"0001", 3, "cancelled", 1'765'000'000}}, std::nullopt, 0},
        {"an order of one piece", {{"0001", 1, "received", 1'765'000'000}}, "0001", 1},
        {"the newest of two", {{"0001", 1, "received", 1'765'000'000}, {"0002", 5, "ready", 1'765'100'000}}, "0002", 2},
        {"a newer cancelled one is passed over",
         {{"0001", 3, "received", 1'765'000'000}, {"0002", 5, "cancelled", 1'765'100'000}},
         "0001",
         2},
        {"a newer order without clothes is passed over",
         {{"0001", 2, "received", 1'765'000'000}, {"0002", 0, "received", 1'765'100'000}},
         "0001",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TagCounter counter;
        // A tag printer is chosen; the preview still goes through the dialog.
        counter.setting("win_printer_tags", "Zebra_ZD421");
        counter.setting("tag_style", "label");
        for (const auto& [number, pieces, status, received] : c.orders) {
            std::vector<TagCounter::Line> lines;
            // Zero pieces stores an order with no lines at all, which is how a case describes an
            // order without clothes.
            if (pieces > 0)
                lines.push_back({"Shirt", pieces, number + "-1 to " + std::to_string(pieces)});
            counter.storeOrder(number, lines, received, status);
        }
        // Both settings were written to the database, so this waits until the providers show them.
        // A preview started sooner could run with the old style or with no tag printer.
        ASSERT_TRUE(pumpUntil([&] {
            return counter.app.container.read(documentSettingsProvider).tagPrinter == "Zebra_ZD421" &&
                   counter.app.container.read(tagSettingsProvider).style == TagStyle::label;
        }));
        ASSERT_TRUE(counter.done(previewTags(&counter.window, counter.app.container)));
        if (!c.previewed) {
            EXPECT_TRUE(counter.fakes.printing.jobs.empty());
            EXPECT_TRUE(counter.showsMessage(std::string(kMakeAnOrderFirst)));
            // There is no job to examine in these cases, and reading jobs[0] below would go past
            // the end of an empty list.
            continue;
        }
        ASSERT_EQ(counter.fakes.printing.jobs.size(), 1u);
        const auto& job = counter.fakes.printing.jobs[0];
        EXPECT_FALSE(job.direct);
        EXPECT_EQ(job.jobName, "Tag preview");
        EXPECT_EQ(pdfPages(job.pdf), c.pages);
        const auto sizes = test::pdfPageSizes(job.pdf);
        // A width of 50 mm is about 141.7 points, and half a point is allowed for rounding.
        EXPECT_NEAR(sizes[0].width(), 50 * kPointsPerMm, 0.5) << "the label size in force";
        // The first tag number shows which order was chosen, for example "0002-1" when the newer
        // of two is expected.
        EXPECT_TRUE(pdfText(job.pdf).contains(QString::fromStdString(*c.previewed + "-1")));
    }
}

TEST(TagPreview, AClosedScreenOpensNoDialog)
{
    TagCounter counter;
    counter.storeOrder("0001", {{"Shirt", 2, "0001-1 to 2"}}, 1'765'000'000);
    auto* screen = new QWidget(&counter.window);
    // The order is stored and could be previewed, so the closed screen is the reason that no job
    // appears.
    auto run = previewTags(screen, counter.app.container);
    delete screen;
    ASSERT_TRUE(counter.done(run));
    EXPECT_TRUE(counter.fakes.printing.jobs.empty());
}

} // namespace
} // namespace vp::documents::ui
