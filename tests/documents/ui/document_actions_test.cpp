#include "documents/ui/document_actions.h"

#include "documents/customer_messages.h"
#include "documents/document_names.h"
#include "documents/document_pdf.h"
#include "documents/order_samples.h"
#include "documents/ui/document_flows.h"
#include "platform/links.h"
#include "platform/print/pdf_raster.h"
#include "shell/country_currency.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/pdf_reading.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::documents::ui {
namespace {

using test::pumpUntil;
using Answer = test::FakeFileDialogs::Answer;

// Printing whose dialog cannot be shown and whose pages cannot be read.
class BrokenPrinting final : public Printing {
public:
    QFuture<std::vector<PrinterInfo>> listPrinters() override { return QtFuture::makeReadyFuture(std::vector<PrinterInfo>{}); }
    QFuture<bool> printWithDialog(const std::string&, const QByteArray&) override
    {
        // The failure travels inside the future instead of being thrown by the call, so it reaches
        // the caller only where the result is taken.
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(std::runtime_error("The print dialog could not be shown")));
    }
    QFuture<bool> printDirect(const std::string&, const std::string&, const std::string&, const PageFormat&,
                              const QByteArray&) override
    {
        // False stands for a printer that did not take the job, without any exception; it is a
        // different path from the failing dialog above.
        return QtFuture::makeReadyFuture(false);
    }
    void rasterize(const QByteArray&, double, RasterPages, const std::function<void(RasterPage)>&) override
    {
        // Thrown straight out of the call, since this method returns no future that could carry
        // it. The caller therefore has to catch around the call itself.
        throw std::runtime_error("The PDF could not be read");
    }
};

// A share that goes wrong after the file was handed over.
class BrokenShare final : public Share {
public:
    QFuture<bool> shareFile(const std::string&, const std::string&) override
    {
        // As with the print dialog above, the error is stored in the future, so the call itself
        // appears to succeed and only waiting for the result reveals the failure.
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(std::runtime_error("The share sheet closed unexpectedly")));
    }
};

// A counter window with an order of Ada's, the recording platform services and the problem log
// as it reaches the console. The services are put in place by install(), before anything reads
// them; a service left out is "not available on this computer", as in a program without it.
struct Counter {
    Counter()
    {
        // The currency is set before the order and settings are made, so everything built
        // afterwards sees the same one. The member keep already exists at this point, because
        // members are constructed before this body runs.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        details = test::walkInOrder();
        settings = test::plainShop(Paper::roll80);
        // Passing the window to the constructor installs the layout on it, which is what lets
        // row() and the last test add widgets through window.layout(). The window owns the layout
        // from then on.
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        window.resize(720, 240);
    }

    // Plain pointers that stay owned by the caller. A null one leaves its provider without an
    // override, which is how the failure test takes a service away.
    struct Services {
        Printing* printing;
        Share* share;
        FileDialogs* dialogs;
        UrlOpener* urls;
    };
    void install() { install({&fakes.printing, &fakes.share, &fakes.dialogs, &fakes.urls}); }
    void install(const Services& s)
    {
        auto& c = app.container;
        // The shared pointer gets a deleter that does nothing, because the object is a member of
        // this struct or a local of the test. A normal deleter would try to free memory that did
        // not come from new.
        if (s.printing)
            c.overrideWithValue(printingProvider, std::shared_ptr<Printing>(s.printing, [](Printing*) {}));
        if (s.share)
            c.overrideWithValue(shareProvider, std::shared_ptr<Share>(s.share, [](Share*) {}));
        if (s.dialogs)
            c.overrideWithValue(fileDialogsProvider, std::shared_ptr<FileDialogs>(s.dialogs, [](FileDialogs*) {}));
        if (s.urls)
            c.overrideWithValue(urlOpenerProvider, std::shared_ptr<UrlOpener>(s.urls, [](UrlOpener*) {}));
    }

    DocumentActions* row(bool receipt)
    {
        // The window is the parent and deletes the row with itself, so callers keep a plain
        // pointer and do not delete it. Each call adds a further row below the earlier ones, which
        // lets one counter compare rows built from different details.
        auto* r = new DocumentActions(app.container, details, settings, receipt, &window);
        window.layout()->addWidget(r);
        window.show();
        // Gives the window time to be shown and laid out, so that a following click lands on a
        // button that has its final place.
        test::pumpEvents(10);
        return r;
    }

    // Goes through a real mouse event rather than trigger(), so a disabled button swallows the
    // press as it would for a user. A missing button ends only this helper, not the calling test,
    // though the test is still marked as failed.
    void press(DocumentActions* r, DocumentAction action)
    {
        QPushButton* b = r->button(action);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Waits until the action is no longer running and gives false when the limit runs out. An
    // action that has not started counts as settled at once, so the press has to come first.
    bool settles(DocumentActions* r, DocumentAction action)
    {
        return pumpUntil([&] { return !r->isRunning(action); }, 20000);
    }

    kit::SnackBarHost* snack() { return kit::SnackBarHost::of(&window); }
    std::string message() { return snack()->currentText().toStdString(); }
    bool showsMessage(const std::string& text)
    {
        return pumpUntil([&] { return message() == text; });
    }
    // Picks out captured console lines by their "[error]" tag. Lines logged under another tag,
    // such as the "[printer]" ones, count here only if they carry this tag too.
    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> out;
        for (const auto& line : test::ConsoleCapture::lines())
            if (line.find("[error]") != std::string::npos)
                out.push_back(line);
        return out;
    }
    // The expected name comes from the program's own function, so comparing with it shows only
    // that the flow uses that name. The print test also compares with a name written out in full,
    // to pin the spelling itself.
    std::string fileName(bool receipt) const { return documentFileName(details, settings, receipt); }
    std::string text(bool receipt) const { return documentMessage(details, settings, receipt, app.clock); }

    // Members are destroyed in reverse order, so the window goes first and takes its rows with it
    // while the services, settings and container still exist. Moving window further up would leave
    // rows alive after things they were built with.
    test::KeepCurrencyAndCountry keep;
    test::ConsoleCapture console;
    test::AppFixture app;
    test::FakePlatform fakes;
    orders::OrderDetails details;
    DocumentSettings settings;
    QWidget window;
};

std::vector<std::string> labels(DocumentActions* r)
{
    // The order of the result matters, since the tests compare whole lists. findChildren walks the
    // child list, which follows the order of creation unless a widget is raised or lowered.
    std::vector<std::string> out;
    for (auto* b : r->findChildren<QPushButton*>())
        out.push_back(b->text().toStdString());
    return out;
}

QByteArray readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty array, which QImage::fromData turns into a null
    // picture. A missing file therefore fails the picture checks without a separate test for
    // existence.
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DocumentActions, FourButtonsAndEmailLastForACustomerWithAnAddress)
{
    Counter counter;
    counter.install();
    const std::vector<std::string> four{"Print", "WhatsApp", "Share image", "Share PDF"};
    EXPECT_EQ(labels(counter.row(false)), four);
    // An address of spaces alone counts as no address, so the fifth button must not appear.
    counter.details.customer.email = "   ";
    EXPECT_EQ(labels(counter.row(true)), four);
    counter.details.customer.email = "ada@example.com";
    auto* withEmail = counter.row(true);
    auto expected = four;
    // Appending to the expected list checks the position as well as the presence: the e-mail
    // button comes after the other four.
    expected.push_back("Email");
    EXPECT_EQ(labels(withEmail), expected);
    for (auto* b : withEmail->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
        EXPECT_FALSE(b->objectName().isEmpty());
    }
    // This is the absent address, as opposed to the blank one above. Here button() must give null,
    // and trigger() must cope with that.
    counter.details.customer.email.reset();
    auto* without = counter.row(false);
    EXPECT_EQ(without->button(DocumentAction::email), nullptr);
    // A press of a button that is not there does nothing.
    without->trigger(DocumentAction::email);
    EXPECT_TRUE(counter.fakes.urls.opened.empty());
}

// Runs one print per case and checks which way the job went. A chosen printer that takes the job
// gets it directly with a sheet format; with no printer chosen, or one that fails or refuses, the
// dialog gets the PDF.
TEST(DocumentActions, PrintsUnderTheFileNameOnTheRollOrAsLaidOutOnA4)
{
    struct Case {
        Paper paper;
        std::optional<std::string> printer;
        bool receipt;
        bool direct;
        PageFormat::Unit unit; // of a direct job's sheet
        double sheetWidth;     // of a direct job
        double pageWidthPt;    // of the document a dialog job gets
        test::FakePrinting::Answer answer = test::FakePrinting::Answer::takes;
        std::size_t printerLogLines = 0;
        std::string told = ""; // before the dialog, for a printer passed over
    };
    // A direct roll job is laid on a sheet narrower than the document: 48 mm for the 58 roll and
    // 72 mm for the 80 roll. A dialog job keeps the document's own width in points, so 80 * 72 /
    // 25.4 is about 226.8 and 57 * 72 / 25.4 about 161.6. Zero marks the width that a case does
    // not check.
    const std::vector<Case> cases{
        {Paper::roll80, std::nullopt, true, false, PageFormat::Unit::point, 0, 80 * 72 / 25.4},
        {Paper::roll58, std::string("Thermal"), true, true, PageFormat::Unit::millimetre, 48, 0},
        {Paper::roll80, std::string("Thermal"), false, true, PageFormat::Unit::millimetre, 72, 0},
        {Paper::a4, std::string("Office"), false, true, PageFormat::Unit::point, 595, 0},
        {Paper::a4, std::nullopt, false, false, PageFormat::Unit::point, 0, 595.28},
        // A printer that fails or refuses leaves the choice to the dialog: one job, no error
        // line, the failure in the log under "printer" by the print path, and the cashier told
        // which printer was passed over and why.
        {Paper::roll80, std::string("Gone"), true, false, PageFormat::Unit::point, 0, 80 * 72 / 25.4,
         test::FakePrinting::Answer::fails, 1,
         "The printer \"Gone\" did not print: The printer went away mid-job. Choose a printer to print on, or cancel."},
        {Paper::roll58, std::string("Paused"), true, false, PageFormat::Unit::point, 0, 57 * 72 / 25.4,
         test::FakePrinting::Answer::refuses, 0,
         "The printer \"Paused\" did not print: it is stopped. Choose a printer to print on, or cancel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(paperText(c.paper) + " " + c.printer.value_or("dialog"));
        Counter counter;
        counter.install();
        counter.settings.paper = c.paper;
        counter.settings.receiptPrinter = c.printer;
        counter.fakes.printing.direct = c.answer;
        auto* r = counter.row(c.receipt);
        counter.press(r, DocumentAction::print);
        ASSERT_TRUE(counter.settles(r, DocumentAction::print));
        const auto& jobs = counter.fakes.printing.jobs;
        // One job is expected even where the direct attempt went wrong, because the dialog job
        // that follows is then the only one recorded. Two would mean the receipt could come out
        // twice.
        ASSERT_EQ(jobs.size(), 1u);
        const auto& job = jobs[0];
        EXPECT_EQ(job.direct, c.direct);
        EXPECT_EQ(job.jobName, counter.fileName(c.receipt));
        EXPECT_EQ(job.jobName, c.receipt ? "Sparkle-Cleaners-Receipt-0012" : "Sparkle-Cleaners-Invoice-0012");
        if (c.direct) {
            EXPECT_EQ(job.printerId, *c.printer);
            EXPECT_EQ(job.format.unit, c.unit);
            EXPECT_NEAR(job.format.width, c.sheetWidth, 1.0);
        } else {
            const auto sizes = test::pdfPageSizes(job.pdf);
            ASSERT_EQ(sizes.size(), 1u);
            EXPECT_NEAR(sizes[0].width(), c.pageWidthPt, 1.0);
            EXPECT_TRUE(test::pdfText(job.pdf).contains(c.receipt ? "RECEIPT" : "INVOICE"));
        }
        EXPECT_TRUE(counter.errorLines().empty());
        if (c.told.empty())
            EXPECT_FALSE(counter.snack()->isShowing());
        else
            EXPECT_TRUE(counter.showsMessage(c.told)) << counter.message();
        const auto& console = test::ConsoleCapture::lines();
        // Separates the two ways a printer can let the cashier down: one that fails leaves a
        // single "[printer]" line, while one that refuses leaves none and is only reported in the
        // snack bar.
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(console.begin(), console.end(), [](const std::string& line) {
                      return line.find("[printer]") != std::string::npos;
                  })),
                  c.printerLogLines);
    }
}

TEST(DocumentActions, AfterPrintTheKeyboardIsBackOnPrintNotOnTheNextButton)
{
    struct Case {
        const char* what;
        std::optional<std::string> printer;
        test::FakePrinting::Answer answer;
    };
    const std::vector<Case> cases{
        {"straight to the printer", std::string("Thermal"), test::FakePrinting::Answer::takes},
        {"through the dialog", std::nullopt, test::FakePrinting::Answer::takes},
        {"a printer that refuses, then the dialog", std::string("Paused"), test::FakePrinting::Answer::refuses},
    };
    // As the program starts: the theme brings the keeper of the focus.
    kit::applyAppTheme(*qApp, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counter counter;
        counter.install();
        counter.settings.receiptPrinter = c.printer;
        counter.fakes.printing.direct = c.answer;
        auto* r = counter.row(true);
        // Qt reports a focus widget only for the active window, so without activation the check at
        // the end would see nothing, whatever the row did.
        counter.window.activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &counter.window; }));
        QPushButton* print = r->button(DocumentAction::print);
        ASSERT_NE(print, nullptr);
        print->setFocus(Qt::TabFocusReason);
        // Space presses the focused button, so this run starts from the keyboard. Qt moves the
        // focus on when a focused widget is disabled, and a dialog can take it too, so the row has
        // to bring it back once the run is over.
        QTest::keyClick(print, Qt::Key_Space);
        ASSERT_TRUE(counter.settles(r, DocumentAction::print));
        EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == print; }))
            << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        EXPECT_EQ(counter.fakes.printing.jobs.size(), 1u);
    }
}

TEST(DocumentActions, ACancelledPrintDialogSaysNotPrintedAfterNamingThePrinterPassedOver)
{
    struct Case {
        const char* what;
        std::optional<std::string> printer;
        test::FakePrinting::Answer answer;
        std::vector<std::string> told; // in order
    };
    const std::vector<Case> cases{
        {"no printer chosen", std::nullopt, test::FakePrinting::Answer::takes, {"Not printed."}},
        {"a stopped queue",
         std::string("Thermal"),
         test::FakePrinting::Answer::refuses,
         {"The printer \"Thermal\" did not print: it is stopped. Choose a printer to print on, or cancel.",
          "Not printed."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counter counter;
        counter.install();
        counter.settings.receiptPrinter = c.printer;
        counter.fakes.printing.direct = c.answer;
        counter.fakes.printing.dialogCancelled = true;
        auto* r = counter.row(true);
        counter.press(r, DocumentAction::print);
        ASSERT_TRUE(counter.settles(r, DocumentAction::print));
        std::vector<std::string> told;
        // Collects the message on show followed by those still queued, which gives the order in
        // which the cashier reads them. The list is rebuilt on each poll, since a message can move
        // from waiting to showing between two polls.
        ASSERT_TRUE(pumpUntil([&] {
            told.clear();
            if (counter.snack()->isShowing())
                told.push_back(counter.message());
            for (const auto& t : counter.snack()->waiting())
                told.push_back(t.toStdString());
            // Stops at the expected count or more, so that a surplus message already present ends
            // the wait too and then fails the exact comparison below.
            return told.size() >= c.told.size();
        }));
        EXPECT_EQ(told, c.told);
        // The cancelled dialog is still recorded as a dialog job, and it must be shown just once,
        // not again after the cancel.
        EXPECT_EQ(counter.fakes.printing.dialogJobs(), 1u);
    }
}

TEST(DocumentActions, SharesThePdfUnderTheFileNameFromAFolderRemovedAfterwards)
{
    for (const bool receipt : {false, true}) {
        SCOPED_TRACE(receipt ? "receipt" : "invoice");
        Counter counter;
        counter.install();
        auto* r = counter.row(receipt);
        counter.press(r, DocumentAction::sharePdf);
        ASSERT_TRUE(counter.settles(r, DocumentAction::sharePdf));
        const auto& shared = counter.fakes.share.shared;
        ASSERT_EQ(shared.size(), 1u);
        // Name, path and bytes are read from what the fake recorded at the time of the share. The
        // file itself can't be opened here, because it must be gone by now.
        EXPECT_EQ(shared[0].fileName, counter.fileName(receipt) + ".pdf");
        EXPECT_TRUE(test::pdfText(shared[0].bytes).contains(receipt ? "RECEIPT" : "INVOICE"));
        // Inside the program's private temporary folder, and gone once the share is over.
        EXPECT_EQ(shared[0].path.rfind(counter.app.tmp.paths().temporaryFolder(), 0), 0u) << shared[0].path;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(shared[0].path)));
        EXPECT_TRUE(counter.errorLines().empty());
    }
}

TEST(DocumentActions, SavesEveryPageAsAPictureAndSaysWhere)
{
    // Three pages of 4 × 2 pixels: black on top, transparent below.
    RasterPage page{4, 2, QByteArray()};
    // Eight pixels of four bytes each: indexes 0 to 3 fill the first row with opaque black and 4
    // to 7 the second with full transparency. The explicit length 4 is needed because the literal
    // starts with zero bytes, where a plain C string would end at once.
    for (int i = 0; i < 8; ++i)
        page.rgba.append(i < 4 ? QByteArray("\x00\x00\x00\xff", 4) : QByteArray(4, '\0'));
    struct Case {
        const char* what;
        Paper paper;
        std::optional<std::vector<RasterPage>> pages; // none: the document itself
        std::string chosen;                           // in the test's folder; "" cancels
        std::vector<std::string> files;
        double dpi;
        std::optional<int> firstWidth;
        std::string message;
    };
    // Expected widths are the paper's width in inches times the resolution: 80 / 25.4 * 300 gives
    // 945 pixels for the roll and 595.28 / 72 * 150 gives 1240 for A4. With several pages the
    // first file keeps the name as typed, and later ones put a number after the stem and use a
    // lower-case extension, so SHOT.PNG is followed by SHOT (2).png.
    const std::vector<Case> cases{
        {"a roll receipt at 300 dpi, the extension added", Paper::roll80, std::nullopt, "ada", {"ada.png"}, 300,
         std::lround(80 / 25.4 * 300), "Saved ada.png. Drag it into WhatsApp to send it."},
        {"an A4 invoice at 150 dpi", Paper::a4, std::nullopt, "inv.png", {"inv.png"}, 150, std::lround(595.28 / 72 * 150),
         "Saved inv.png. Drag it into WhatsApp to send it."},
        {"three pages, the extension kept as typed", Paper::roll58, std::vector<RasterPage>{page, page, page},
         "SHOT.PNG", {"SHOT.PNG", "SHOT (2).png", "SHOT (3).png"}, 300, 4,
         "Saved SHOT.PNG and 2 more. Drag it into WhatsApp to send it."},
        {"cancelled: nothing written, nothing said", Paper::roll80, std::nullopt, "", {}, 300, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counter counter;
        counter.install();
        counter.settings.paper = c.paper;
        counter.fakes.printing.pages = c.pages;
        const std::string folder = counter.app.tmp.file("pictures");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        // The answer is queued before the press, so the dialog finds it waiting. An empty name in
        // the case stands for closing the dialog without choosing.
        counter.fakes.dialogs.answers.push_back(c.chosen.empty() ? Answer::cancel()
                                                                 : Answer::choose(folder + "/" + c.chosen));
        auto* r = counter.row(true);
        counter.press(r, DocumentAction::shareImage);
        ASSERT_TRUE(counter.settles(r, DocumentAction::shareImage));

        ASSERT_EQ(counter.fakes.dialogs.requests.size(), 1u);
        const auto& request = counter.fakes.dialogs.requests[0];
        EXPECT_EQ(request.suggestedName, counter.fileName(true) + ".png");
        EXPECT_EQ(request.types, (std::vector<FileTypeGroup>{{"Picture (PNG)", {"png"}}}));
        // Holds for the cancelled case as well: pages are rasterised there although no file is
        // written.
        ASSERT_FALSE(counter.fakes.printing.rasterised.empty());
        EXPECT_DOUBLE_EQ(counter.fakes.printing.rasterised[0].dotsPerInch, c.dpi);
        EXPECT_EQ(counter.fakes.printing.rasterised[0].pages, RasterPages::all);

        std::vector<std::string> written;
        for (const auto& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name))
            written.push_back(name.toStdString());
        // The folder listing comes sorted by name, so the expected names are sorted too. The page
        // order would not match: a space sorts before a full stop, which puts "SHOT (2).png" ahead
        // of "SHOT.PNG".
        auto expected = c.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        for (const auto& name : c.files) {
            // Naming the format makes Qt decode the bytes as PNG, so a file with the right name
            // but other contents gives a null picture.
            const QImage picture = QImage::fromData(readFile(folder + "/" + name), "PNG");
            ASSERT_FALSE(picture.isNull()) << name;
            // Within a pixel: the page's width in points is rounded where the PDF is written.
            if (c.firstWidth) {
                EXPECT_NEAR(picture.width(), *c.firstWidth, 1) << name;
            }
            if (c.pages) {
                EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::black));
                EXPECT_EQ(picture.pixelColor(0, 1), QColor(Qt::white)) << "transparent comes out white";
            }
        }
        if (c.message.empty()) {
            // Silence cannot be waited for, so events are pumped for a while to give an unwanted
            // message the chance to appear.
            test::pumpEvents(20);
            EXPECT_FALSE(counter.snack()->isShowing());
        } else {
            EXPECT_TRUE(counter.showsMessage(c.message)) << counter.message();
        }
        EXPECT_TRUE(counter.errorLines().empty());
    }
}

TEST(DocumentActions, SavingReplacesAPictureOfTheSameName)
{
    Counter counter;
    counter.install();
    const std::string path = counter.app.tmp.file("receipt.png");
    {
        // The file already there holds text that does not decode as PNG, so the check at the end
        // passes only if its contents were really replaced.
        QFile old(QString::fromStdString(path));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not the receipt");
    }
    counter.fakes.dialogs.answers.push_back(Answer::choose(path));
    auto* r = counter.row(true);
    counter.press(r, DocumentAction::shareImage);
    ASSERT_TRUE(counter.settles(r, DocumentAction::shareImage));
    EXPECT_FALSE(QImage::fromData(readFile(path), "PNG").isNull());
}

TEST(DocumentActions, WhatsAppAndEmailCarryTheCustomerTextEncoded)
{
    for (const bool receipt : {true, false}) {
        SCOPED_TRACE(receipt ? "receipt" : "invoice");
        Counter counter;
        counter.install();
        // The spaces around the address must be gone from the mailto link, and the ampersand in
        // the notes must be encoded as %26. Left bare, it would end the body parameter and cut the
        // message short.
        counter.details.customer.email = " ada@example.com ";
        counter.details.order.notes = "Starch & fold";
        auto* r = counter.row(receipt);
        counter.press(r, DocumentAction::whatsApp);
        counter.press(r, DocumentAction::email);
        const auto& opened = counter.fakes.urls.opened;
        // Nothing is pumped between the presses and this check, so each link has to be opened by
        // the time its press returns.
        ASSERT_EQ(opened.size(), 2u);
        const std::string body = encodeUriComponent(counter.text(receipt));
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded).toStdString(), "https://wa.me/2348031234567?text=" + body);
        EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded).toStdString(),
                  std::string("mailto:ada@example.com?subject=") +
                      (receipt ? "Receipt" : "Invoice") + "%20%230012%20from%20Sparkle%20Cleaners&body=" + body);
        // The whole text, over its lines, travels in the link.
        const std::string opening = receipt ? "Hello%20Ada%2C%0A%0AThank%20you%20for%20collecting%20your%20order%20%230012"
                                            : "Hello%20Ada%2C%0A%0AWe%20have%20received%20your%20laundry";
        EXPECT_EQ(body.rfind(opening, 0), 0u) << body;
        EXPECT_NE(body.find("Starch%20%26%20fold"), std::string::npos) << body;
    }
}

TEST(DocumentActions, AFailureIsLoggedOnceAndToldToTheCashier)
{
    BrokenPrinting brokenPrinting;
    BrokenShare brokenShare;
    struct Case {
        const char* what;
        DocumentAction action;
        bool printing, brokenPrinting, brokenShare, urls;
        std::optional<Answer> dialog;
        std::string message; // the start of it
    };
    // Each case breaks or removes one service and gives the message expected from it. Where
    // printing is false the broken flag has no effect, since no printing service is installed at
    // all.
    const std::vector<Case> cases{
        {"the print dialog fails", DocumentAction::print, true, true, false, true, std::nullopt,
         "The receipt couldn't be printed: The print dialog could not be shown."},
        {"no printing on this computer", DocumentAction::print, false, false, false, true, std::nullopt,
         "The receipt couldn't be printed: Printing is not available on this computer."},
        {"the pages cannot be rendered", DocumentAction::shareImage, true, true, false, true, std::nullopt,
         "The receipt couldn't be saved as pictures: The PDF could not be read."},
        {"the save dialog fails", DocumentAction::shareImage, true, false, false, true,
         Answer::fail("The save dialog could not be shown"),
         "The receipt couldn't be saved as pictures: The save dialog could not be shown."},
        {"the folder is gone", DocumentAction::shareImage, true, false, false, true, Answer::choose("/nonexistent/x"),
         "The receipt couldn't be saved as pictures: Could not save x.png: "},
        {"the share fails", DocumentAction::sharePdf, true, false, true, true, std::nullopt,
         "The receipt couldn't be shared as a PDF: The share sheet closed unexpectedly."},
        {"no link opener for WhatsApp", DocumentAction::whatsApp, true, false, false, false, std::nullopt,
         "WhatsApp couldn't be opened: Opening links is not available on this computer."},
        {"no link opener for e-mail", DocumentAction::email, true, false, false, false, std::nullopt,
         "The e-mail couldn't be opened: Opening links is not available on this computer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counter counter;
        counter.details.customer.email = "ada@example.com";
        if (c.dialog)
            counter.fakes.dialogs.answers.push_back(*c.dialog);
        // The cast gives both arms of the conditional a common type; pointers to two unrelated
        // derived classes would not compile here.
        Printing* printing = c.brokenPrinting ? static_cast<Printing*>(&brokenPrinting) : &counter.fakes.printing;
        Share* share = c.brokenShare ? static_cast<Share*>(&brokenShare) : &counter.fakes.share;
        counter.install({c.printing ? printing : nullptr, share, &counter.fakes.dialogs,
                         c.urls ? &counter.fakes.urls : nullptr});
        auto* r = counter.row(true);
        counter.press(r, c.action);
        ASSERT_TRUE(counter.settles(r, c.action));
        // Only the beginning is compared, because the folder case ends in a reason supplied by the
        // system, which can differ between computers.
        ASSERT_TRUE(pumpUntil([&] { return counter.message().rfind(c.message, 0) == 0; })) << counter.message();
        // Leaves time for a second log line to turn up, so that the count of one below means
        // logged once and not merely logged so far.
        test::pumpEvents(20);
        const auto lines = counter.errorLines();
        ASSERT_EQ(lines.size(), 1u);
        // The log keeps the reason the cashier was told.
        const std::string why = c.message.substr(c.message.find(": ") + 2);
        // The reason is what follows the first colon and space, without its last character. From
        // "The receipt couldn't be printed: The print dialog could not be shown." the log must
        // contain "The print dialog could not be shown", with or without the full stop.
        EXPECT_NE(lines[0].find(why.substr(0, why.size() - 1)), std::string::npos) << lines[0];
        EXPECT_TRUE(counter.fakes.printing.jobs.empty());
        // The button is ready for another try.
        EXPECT_TRUE(r->button(c.action)->isEnabled());
    }
}

TEST(DocumentActions, APressWhileItsOwnRunIsGoingIsIgnored)
{
    Counter counter;
    counter.install();
    // With no answer queued, the save dialog stays open until answerPending() is called, which
    // keeps the picture run going for as long as the test needs.
    counter.fakes.dialogs.holdUnanswered = true;
    auto* r = counter.row(true);

    // A double click, as the system delivers it, prints one receipt; so does a further press
    // that reaches the row while the first run is still going.
    QPushButton* print = r->button(DocumentAction::print);
    QTest::mousePress(print, Qt::LeftButton);
    QTest::mouseRelease(print, Qt::LeftButton);
    // No events are pumped after the release, so the running state has to be set within the click
    // itself. Set any later, a quick second click could start a second run.
    ASSERT_TRUE(r->isRunning(DocumentAction::print));
    QTest::mouseDClick(print, Qt::LeftButton);
    QTest::mouseRelease(print, Qt::LeftButton);
    // Calls the row directly, past the button, so a disabled button alone is not enough: trigger()
    // has to refuse a second run by itself.
    r->trigger(DocumentAction::print);
    ASSERT_TRUE(counter.settles(r, DocumentAction::print));
    test::pumpEvents(50);
    EXPECT_EQ(counter.fakes.printing.jobs.size(), 1u);

    // The pictures wait for the save dialog: further presses ask nothing more...
    counter.press(r, DocumentAction::shareImage);
    ASSERT_TRUE(pumpUntil([&] { return counter.fakes.dialogs.pendingCount() == 1; }, 20000));
    EXPECT_FALSE(r->button(DocumentAction::shareImage)->isEnabled());
    r->trigger(DocumentAction::shareImage);
    counter.press(r, DocumentAction::shareImage);
    test::pumpEvents(50);
    EXPECT_EQ(counter.fakes.dialogs.requests.size(), 1u);
    // ...while the other buttons still work.
    counter.press(r, DocumentAction::print);
    ASSERT_TRUE(counter.settles(r, DocumentAction::print));
    // The count goes from one to two while the pictures still wait, which shows that the running
    // state is held per action and not for the whole row.
    EXPECT_EQ(counter.fakes.printing.jobs.size(), 2u);

    // Once the dialog closes, the button takes presses again.
    counter.fakes.dialogs.answerPending(Answer::cancel());
    ASSERT_TRUE(counter.settles(r, DocumentAction::shareImage));
    EXPECT_TRUE(r->button(DocumentAction::shareImage)->isEnabled());
    counter.press(r, DocumentAction::shareImage);
    ASSERT_TRUE(pumpUntil([&] { return counter.fakes.dialogs.requests.size() == 2; }, 20000));
    counter.fakes.dialogs.answerPending(Answer::cancel());
    ASSERT_TRUE(counter.settles(r, DocumentAction::shareImage));
}

TEST(DocumentActions, AScreenClosedMeanwhileGetsNoPrintButStillThePictures)
{
    Counter counter;
    counter.install();
    const std::string path = counter.app.tmp.file("late.png");
    counter.fakes.dialogs.answers.push_back(Answer::choose(path));
    auto* screen = new QWidget(&counter.window);
    // Both flows are started and the screen is deleted before the test pumps any events. Each one
    // has to notice that its widget is gone when it carries on, rather than use the pointer it was
    // given.
    auto printed = printDocument(screen, counter.app.container, counter.details, counter.settings, true);
    auto saved = saveDocumentPictures(screen, counter.app.container, counter.details, counter.settings, true);
    delete screen;
    test::await(printed, 20000);
    test::await(saved, 20000);
    // Printing is dropped along with the screen, while the pictures are still written to the
    // chosen path. Neither outcome counts as an error, and no message appears.
    EXPECT_TRUE(counter.fakes.printing.jobs.empty());
    EXPECT_FALSE(QImage::fromData(readFile(path), "PNG").isNull());
    test::pumpEvents(20);
    EXPECT_FALSE(counter.snack()->isShowing());
    EXPECT_TRUE(counter.errorLines().empty());
}

TEST(DocumentActions, WrapsOverLinesWithEightPixelsBetweenUnderTheReceipt)
{
    // Measured in the program's own look: the theme's button padding decides the widths.
    kit::applyAppTheme(*qApp, false);
    Counter counter;
    counter.install();
    counter.details.customer.email = "ada@example.com";
    // The receipt as the order screens show it, with its actions under it.
    const QByteArray pdf = buildDocumentPdf(counter.details, counter.settings, true, counter.app.clock);
    QImage page;
    // Paper is white: what the page leaves unpainted shows white, also on a dark window.
    renderPdfPages(pdf, 96, RasterPages::firstOnly, false, [&](const QImage& image, QSizeF) {
        // This format has no alpha channel, so the white fill shows wherever the page image is
        // transparent. The temporary painter ends with its own statement, before the image is used
        // again.
        page = QImage(image.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, image);
    });
    ASSERT_FALSE(page.isNull());
    auto* picture = new QLabel(&counter.window);
    picture->setPixmap(QPixmap::fromImage(page));
    counter.window.layout()->addWidget(picture);
    auto* r = counter.row(true);
    // The layout has margins of 16 pixels, so 32 covers both sides. The height adds 48 to leave
    // room for the gap between the picture and the row as well.
    counter.window.resize(std::max(page.width(), r->sizeHint().width()) + 32,
                          page.height() + r->sizeHint().height() + 48);
    test::pumpEvents(20);

    const auto buttons = r->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 5);
    const auto tops = [&] {
        std::vector<int> ys;
        for (auto* b : buttons)
            ys.push_back(b->geometry().top());
        return ys;
    };
    // Wide enough: one line, 8 px apart, every label whole.
    r->resize(r->sizeHint().width() + 40, r->heightForWidth(r->sizeHint().width() + 40));
    test::pumpEvents(10);
    for (int i = 1; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->geometry().top(), buttons[0]->geometry().top());
        // QRect::right() is the last pixel inside the button, one less than left plus width. A
        // button at 0 that is 100 wide ends at 99, so the next one starts at 99 + 1 + 8 = 108.
        EXPECT_EQ(buttons[i]->geometry().left(), buttons[i - 1]->geometry().right() + 1 + 8);
        EXPECT_GE(buttons[i]->width(), buttons[i]->sizeHint().width());
    }
    EXPECT_GT(r->geometry().top(), picture->geometry().bottom());
    if (const char* shots = std::getenv("VP_SCREENSHOT_DIR")) {
        counter.window.grab().save(QString::fromUtf8(shots) + "/document-actions-under-receipt.png");
        kit::applyAppTheme(*qApp, true);
        test::pumpEvents(10);
        counter.window.grab().save(QString::fromUtf8(shots) + "/document-actions-under-receipt-dark.png");
        // The theme applies to the whole application, so the light one is put back before the
        // narrow layout is measured.
        kit::applyAppTheme(*qApp, false);
        test::pumpEvents(10);
    }

    // Narrow: further lines, 8 px under the one before, nothing beyond the row's width.
    const int narrow = buttons[0]->sizeHint().width() + buttons[1]->sizeHint().width() + 8 + 4;
    const int height = r->heightForWidth(narrow);
    r->resize(narrow, height);
    test::pumpEvents(10);
    auto ys = tops();
    // Several buttons share a line and so a top edge. Sorting brings equal values together, as
    // std::unique needs, and what remains is one entry for each line.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    ASSERT_GE(ys.size(), 3u);
    EXPECT_EQ(ys[1], ys[0] + buttons[0]->height() + 8);
    for (auto* b : buttons)
        EXPECT_LE(b->geometry().right(), narrow - 1) << b->text().toStdString();
    // The height promised by heightForWidth() must end exactly at the bottom of the last line; a
    // smaller value would cut buttons off and a larger one would leave a gap.
    EXPECT_EQ(height, ys.back() + buttons[0]->height());
    if (const char* shots = std::getenv("VP_SCREENSHOT_DIR"))
        r->grab().save(QString::fromUtf8(shots) + "/document-actions-narrow.png");
}

} // namespace
} // namespace vp::documents::ui
