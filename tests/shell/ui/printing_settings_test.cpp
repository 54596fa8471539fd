// The shop settings rows for the documents: the logo, this computer's receipt printer and the
// printer test page.

#include "database/settings_store.h"
#include "platform/print/pdf_raster.h"
#include "shell/settings_providers.h"
#include "shell/formatters.h"
#include "shell/shop_logo.h"
#include "shell/test_page.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/ui/printer_picker.h"
#include "shell/ui/settings_pages_support.h"
#include "shell/ui/shop_logo_row.h"
#include "shell/ui/shop_settings_screen.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/pdf_reading.h"
#include "support/picture_files.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace vp;
using shell::ui::PrinterPicker;
using shell::ui::ShopLogoRow;
using shell::ui::ShopSettingsScreen;
using test::pumpUntil;
using Answer = test::FakeFileDialogs::Answer;

QByteArray encoded(const QImage& image, const char* format)
{
    return test::encodedPicture(image, format);
}

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, QColor(200, 30, 30));
    return image;
}

// What a reader finds in a picture: the QR code's text and error correction level, or none.
std::optional<std::pair<std::string, std::string>> readQr(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return std::nullopt;
    const auto& bytes = result.bytes();
    const auto level = result.ecLevel(); // ASCII ("L", "M", ...)
    return std::make_pair(std::string(bytes.begin(), bytes.end()), std::string(level.begin(), level.end()));
}

// The first page of a PDF rendered at the resolution.
QImage firstPage(const QByteArray& pdf, double dpi)
{
    QImage page;
    renderPdfPages(pdf, dpi, RasterPages::firstOnly, false, [&](const QImage& image, QSizeF) { page = image; });
    return page;
}

class DocumentSettingsRows : public test::SettingsPageStack {
protected:
    void SetUp() override
    {
        fakes.install(app.container);
        showStack(1600);
        // A message must not time out while a busy machine is still drawing the page the
        // test waits for.
        kit::SnackBarHost::of(&nav)->setDuration(std::chrono::minutes(10));
    }

    // Every message given so far and still on screen or waiting, oldest first.
    std::vector<std::string> messages()
    {
        auto* host = kit::SnackBarHost::of(&nav);
        std::vector<std::string> all;
        if (host->isShowing())
            all.push_back(host->currentText().toStdString());
        for (const auto& m : host->waiting())
            all.push_back(m.toStdString());
        return all;
    }
    void clearMessages()
    {
        auto* host = kit::SnackBarHost::of(&nav);
        while (host->isShowing())
            host->dismissCurrent();
    }
    std::string writeFile(const std::string& name, const QByteArray& bytes)
    {
        const std::string path = app.tmp.file(name);
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

// --- the logo row

TEST_F(DocumentSettingsRows, TheOwnerAddsChangesAndRemovesTheLogo)
{
    signInAs("owner");
    auto* page = openShopSettings();
    auto* row = find<ShopLogoRow>(page, "shopLogoRow");
    auto* pick = find<QPushButton>(row, "pickLogoButton");
    auto* remove = find<QPushButton>(row, "removeLogoButton");
    EXPECT_EQ(pick->text(), "Add logo");
    EXPECT_FALSE(remove->isVisible());

    fakes.dialogs.answers.push_back(Answer::choose(writeFile("logo.jpg", encoded(photo(2000, 1000), "JPEG"))));
    pick->click();
    ASSERT_TRUE(pumpUntil([&] { return !row->busy() && row->hasLogo(); }));
    ASSERT_EQ(fakes.dialogs.requests.size(), 1u);
    EXPECT_EQ(fakes.dialogs.requests[0].types,
              (std::vector<FileTypeGroup>{{"Images", {"png", "jpg", "jpeg"}}}));
    const auto logo = shell::pictureFromText(stored("shop_logo").value_or(""));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->size(), QSize(360, 180));
    EXPECT_EQ(messages(), std::vector<std::string>{"Logo saved. It prints on invoices and receipts."});
    EXPECT_EQ(pick->text(), "Change logo");
    EXPECT_TRUE(remove->isVisible());

    remove->click();
    ASSERT_TRUE(pumpUntil([&] { return stored("shop_logo") == ""; }));
    ASSERT_TRUE(pumpUntil([&] { return !row->hasLogo(); }));
    EXPECT_EQ(pick->text(), "Add logo");
    EXPECT_FALSE(remove->isVisible());
    // Removing asks nothing.
    EXPECT_EQ(fakes.dialogs.requests.size(), 1u);
}

TEST_F(DocumentSettingsRows, AFileThatIsNoPictureLeavesTheOldLogo)
{
    signInAs("owner");
    const std::string old = encoded(photo(360, 90), "PNG").toBase64().toStdString();
    put("shop_logo", old);
    auto* page = openShopSettings();
    auto* row = find<ShopLogoRow>(page, "shopLogoRow");
    auto* pick = find<QPushButton>(row, "pickLogoButton");
    EXPECT_EQ(pick->text(), "Change logo");

    const QByteArray png = encoded(photo(400, 300), "PNG");
    const std::string bigFile = app.tmp.file("big.png");
    {
        QFile file(QString::fromStdString(bigFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(100LL * 1024 * 1024));
    }
    const std::vector<std::pair<const char*, std::string>> cases{
        {"a text file named .png", writeFile("notes.png", "shopping list: soap, starch\n")},
        {"an empty file", writeFile("empty.png", {})},
        {"a picture cut off", writeFile("cut.png", png.left(png.size() / 2))},
        {"a PNG claiming 30000 × 30000", writeFile("huge.png", test::pngClaiming(30000, 30000))},
        {"a JPEG claiming 30000 × 30000", writeFile("huge.jpg", test::jpegClaiming(30000, 30000))},
        {"a file of 100 MB", bigFile},
        {"a file that is gone", app.tmp.file("gone.jpg")},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        clearMessages();
        fakes.dialogs.answers.push_back(Answer::choose(path));
        pick->click();
        ASSERT_TRUE(pumpUntil([&] { return !row->busy() && !messages().empty(); }));
        EXPECT_EQ(messages(), std::vector<std::string>{"That picture could not be opened. Try a PNG or JPG."});
        EXPECT_EQ(stored("shop_logo"), old);
    }

    // Cancelling changes nothing and says nothing.
    clearMessages();
    pick->click();
    ASSERT_TRUE(pumpUntil([&] { return !row->busy(); }));
    test::pumpEvents(50);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(stored("shop_logo"), old);
}

TEST_F(DocumentSettingsRows, OnlyTheOwnerChangesTheLogoAndASecondPressWaits)
{
    signInAs("manager");
    auto* page = openShopSettings();
    auto* row = find<ShopLogoRow>(page, "shopLogoRow");
    fakes.dialogs.holdUnanswered = true;
    row->pickShopLogo();
    row->pickShopLogo(); // while the dialog is still open
    EXPECT_EQ(fakes.dialogs.pendingCount(), 1u);
    fakes.dialogs.answerPending(Answer::choose(writeFile("logo.png", encoded(photo(100, 50), "PNG"))));
    ASSERT_TRUE(pumpUntil([&] { return !row->busy() && !messages().empty(); }));
    EXPECT_EQ(messages(), std::vector<std::string>{"Only the owner can change the shop settings."});
    EXPECT_EQ(stored("shop_logo"), std::nullopt);
}

TEST_F(DocumentSettingsRows, ADamagedLogoTextShowsTheIconAndCanBeRemoved)
{
    signInAs("owner");
    put("shop_logo", "###not base64###");
    auto* page = openShopSettings();
    auto* row = find<ShopLogoRow>(page, "shopLogoRow");
    EXPECT_TRUE(row->hasLogo());
    EXPECT_TRUE(find<QPushButton>(row, "removeLogoButton")->isVisible());
    find<QPushButton>(row, "removeLogoButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return stored("shop_logo") == ""; }));
}

// --- the receipt printer

TEST_F(DocumentSettingsRows, ThePickerOffersTheDialogFirstThenTheListedPrinters)
{
    signInAs("owner");
    {
        auto* page = openShopSettings();
        auto* box = find<QComboBox>(find<PrinterPicker>(page, "printerPicker_win_printer_receipts"), "printerBox");
        ASSERT_TRUE(pumpUntil([&] { return fakes.printing.listings > 0; }));
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(box->itemText(0), "Ask each time (print dialog)");
        nav.pop();
    }
    fakes.printing.printers = {
        {"Office_Laser", "Office laser", "HP LaserJet", "Back room", std::nullopt, true, true},
        {"XP80", "XP80", std::nullopt, std::nullopt, std::nullopt, false, true},
        {"Long", std::string(200, 'W'), std::nullopt, std::nullopt, std::nullopt, false, true},
    };
    put("win_printer_receipts", "Gone_Printer");
    auto* page = openShopSettings();
    auto* box = find<QComboBox>(find<PrinterPicker>(page, "printerPicker_win_printer_receipts"), "printerBox");
    ASSERT_TRUE(pumpUntil([&] { return box->count() == 4; }));
    EXPECT_EQ(box->itemText(0), "Ask each time (print dialog)");
    EXPECT_EQ(box->itemText(1), "Office laser");
    EXPECT_EQ(box->itemData(1).toString(), "Office_Laser");
    EXPECT_EQ(box->itemText(2), "XP80");
    EXPECT_TRUE(box->itemText(3).endsWith(QChar(0x2026)));
    EXPECT_LT(box->itemText(3).size(), 200);
    // A stored printer that is not listed shows as the dialog, and stays stored.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(stored("win_printer_receipts"), "Gone_Printer");

    box->setCurrentIndex(2);
    emit box->activated(2);
    ASSERT_TRUE(pumpUntil([&] { return stored("win_printer_receipts") == "XP80"; }));
    ASSERT_TRUE(pumpUntil([&] { return box->currentIndex() == 2; }));
    box->setCurrentIndex(0);
    emit box->activated(0);
    ASSERT_TRUE(pumpUntil([&] { return stored("win_printer_receipts") == ""; }));

    fakes.printing.listingFails = true;
    put("shop_name", "Fresh Fold"); // any change builds the picker again
    ASSERT_TRUE(pumpUntil([&] { return box->count() == 1; }));
}

// A queue's name is shown whole in the box, however narrow the window: the box's text field
// (the box less its side padding and arrow) holds the chosen name.
TEST_F(DocumentSettingsRows, ThePickerShowsTheChosenQueuesWholeName)
{
    signInAs("owner");
    fakes.printing.printers = {
        {"EPSON_TM_T20III_Front_Counter", "EPSON_TM_T20III_Front_Counter", std::nullopt, std::nullopt, std::nullopt,
         false, true},
    };
    put("win_printer_receipts", "EPSON_TM_T20III_Front_Counter");
    nav.resize(600, 600);
    auto* page = openShopSettings();
    auto* box = find<QComboBox>(find<PrinterPicker>(page, "printerPicker_win_printer_receipts"), "printerBox");
    ASSERT_TRUE(pumpUntil([&] { return box->currentIndex() == 1; }));
    test::pumpEvents(20);
    EXPECT_EQ(box->currentText(), "EPSON_TM_T20III_Front_Counter");
    const int textRoom = box->width() - 12 - 32;
    EXPECT_GE(textRoom, box->fontMetrics().horizontalAdvance(box->currentText())) << box->width();
}

// --- the test page

TEST_F(DocumentSettingsRows, TestPrintShowsForARollPaperWithAPrinterChosen)
{
    signInAs("owner");
    struct Case {
        const char* paper;
        const char* printer;
        bool shown;
    };
    const std::vector<Case> cases{
        {"roll80", "XP80", true}, {"roll58", "XP80", true}, {"a4", "XP80", false}, {"roll80", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.paper) + " / '" + c.printer + "'");
        put("paper", c.paper);
        put("win_printer_receipts", c.printer);
        auto* page = openShopSettings();
        EXPECT_TRUE(pumpUntil([&] { return find<QPushButton>(page, "testPrintButton")->isVisible() == c.shown; }));
        nav.pop();
    }
    // Choosing A4 on the page hides it at once.
    put("paper", "roll80");
    put("win_printer_receipts", "XP80");
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));
    find<QAbstractButton>(page, "paper_a4")->click();
    EXPECT_FALSE(button->isVisible());
    find<QAbstractButton>(page, "paper_roll58")->click();
    EXPECT_TRUE(button->isVisible());
}

TEST_F(DocumentSettingsRows, TestPrintGoesStraightToThePrinterAndSaysHowItWent)
{
    signInAs("owner");
    put("win_printer_receipts", "XP58");
    put("paper", "roll58");
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));

    struct Case {
        const char* what;
        test::FakePrinting::Answer answer;
        const char* outcome;
        std::size_t logLines;
    };
    std::optional<test::FakePrinting::Job> taken;
    const std::vector<Case> cases{
        {"taken", test::FakePrinting::Answer::takes,
         "Test page sent. The black bar should end about 2 mm from both edges of the print; if it is cut off or "
         "stops well short, try the other paper size.",
         0},
        {"refused", test::FakePrinting::Answer::refuses,
         "The printer didn't take the test page. Check it is on, connected and has paper.", 0},
        {"failed", test::FakePrinting::Answer::fails,
         "The printer didn't take the test page. Check it is on, connected and has paper.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearMessages();
        test::ConsoleCapture console;
        fakes.printing.jobs.clear();
        fakes.printing.direct = c.answer;
        button->click();
        button->click(); // a second press while the first is on its way
        ASSERT_TRUE(pumpUntil([&] { return !page->testPrinting(); }));
        EXPECT_EQ(messages(), (std::vector<std::string>{"Printing a test page\u2026", c.outcome}));
        const auto& lines = test::ConsoleCapture::lines();
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                      return l.find("[printer]") != std::string::npos;
                  })),
                  c.logLines);
        // Never the dialog, and one page for two presses.
        EXPECT_EQ(fakes.printing.dialogJobs(), 0u);
        EXPECT_EQ(fakes.printing.directJobs(), c.answer == test::FakePrinting::Answer::takes ? 1u : 0u);
        if (c.answer == test::FakePrinting::Answer::takes)
            taken = fakes.printing.jobs.at(0);
    }
    ASSERT_TRUE(taken);
    const auto& job = *taken;
    EXPECT_EQ(job.printerId, "XP58");
    EXPECT_EQ(job.jobName, "Vostrapine test page");
    EXPECT_DOUBLE_EQ(job.format.width, 48);
    const auto pictures = test::pdfPictures(job.pdf);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 384);
    EXPECT_EQ(pictures[0].bitsPerComponent, 1);
    // What the printer gets still carries the code.
    const auto code = readQr(firstPage(job.pdf, 203 * 2));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->first, "VP:0000-1");
}

TEST_F(DocumentSettingsRows, AfterTestPrintTheKeyboardIsBackOnTheButton)
{
    // As the program starts: the theme brings the keeper of the focus.
    kit::applyAppTheme(*qApp, false);
    signInAs("owner");
    put("win_printer_receipts", "XP80");
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));
    nav.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &nav; }));
    for (const auto answer : {test::FakePrinting::Answer::takes, test::FakePrinting::Answer::refuses}) {
        SCOPED_TRACE(answer == test::FakePrinting::Answer::takes ? "taken" : "refused");
        test::ConsoleCapture console;
        fakes.printing.direct = answer;
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        // As the cashier presses it, from the keyboard.
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(pumpUntil([&] { return !page->testPrinting(); }));
        EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == button; }))
            << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        test::pumpEvents(20);
        EXPECT_EQ(QApplication::focusWidget(), button) << "and stays there";
    }
}

TEST_F(DocumentSettingsRows, LeavingBeforeThePrinterAnswersShowsNoOutcome)
{
    signInAs("owner");
    put("win_printer_receipts", "XP80");
    test::ConsoleCapture console;
    fakes.printing.direct = test::FakePrinting::Answer::fails;
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));
    button->click();
    nav.pop(); // the page goes while the page is rasterised
    clearMessages();
    const auto& lines = test::ConsoleCapture::lines();
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("[printer]") != std::string::npos; });
    }));
    test::pumpEvents(50);
    EXPECT_TRUE(messages().empty());
}

TEST(TestPagePdf, ARollPageAsTallAsItsContentWithAReadableCode)
{
    struct Case {
        RollPaper paper;
        double widthPt;
        const char* label;
    };
    for (const auto& c : {Case{RollPaper::roll58, 57 * 72 / 25.4, "Printer test \u00b7 58mm"},
                          Case{RollPaper::roll80, 80 * 72 / 25.4, "Printer test \u00b7 80mm"}}) {
        SCOPED_TRACE(c.label);
        const QByteArray pdf = shell::buildTestPagePdf("Clean Corner", c.paper);
        const auto sizes = test::pdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), c.widthPt, 1);
        // 6 + name + label + 6 + total + 6 + 4 + 6 + 60 + 4 + footer + 10: well under a hand's length.
        EXPECT_GT(sizes[0].height(), 6 + 6 + 6 + 4 + 6 + 60 + 4 + 10 + 30);
        EXPECT_LT(sizes[0].height(), 200);
        const QString text = test::pdfText(pdf);
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0].trimmed(), "Clean Corner");
        EXPECT_EQ(lines[1].trimmed(), QString::fromUtf8(c.label));
        EXPECT_EQ(lines[2].trimmed(), QString::fromStdString("Total: " + shell::formatMoney(12500)));
        EXPECT_TRUE(text.contains("If this looks right, you are ready."));
        EXPECT_TRUE(text.indexOf("Total") < text.indexOf("If this looks right"));
        const auto code = readQr(firstPage(pdf, 200));
        ASSERT_TRUE(code);
        EXPECT_EQ(code->first, "VP:0000-1");
        EXPECT_EQ(code->second, "L");
        // The fonts travel with the page, so any printer shows the same letters.
        const auto fonts = test::pdfFonts(pdf);
        ASSERT_FALSE(fonts.empty());
        for (const auto& font : fonts)
            EXPECT_TRUE(font.embedded) << font.name;
    }
}

// The message after a test print says where the bar should end; it must end there on the page
// itself, or a shop with the right paper is sent to try the wrong one.
TEST(TestPagePdf, TheSentMessageSaysWhereTheBarEndsAsThePageDrawsIt)
{
    const std::string sent = shell::kTestPageSent;
    const auto about = sent.find("about ");
    ASSERT_NE(about, std::string::npos) << sent;
    const double saidMm = std::stod(sent.substr(about + 6));
    EXPECT_NE(sent.find(" mm from both edges"), std::string::npos) << sent;
    for (const RollPaper paper : {RollPaper::roll58, RollPaper::roll80}) {
        const double dpi = 288;
        const QImage page = firstPage(shell::buildTestPagePdf("Clean Corner", paper), dpi);
        // The bar is the first row that is black across the middle of the page.
        int barRow = -1;
        for (int y = 0; y < page.height() && barRow < 0; ++y) {
            bool black = true;
            for (int x = page.width() / 3; x < 2 * page.width() / 3 && black; ++x)
                black = page.pixelColor(x, y).alpha() > 0 && page.pixelColor(x, y).lightness() < 40;
            if (black)
                barRow = y;
        }
        ASSERT_GE(barRow, 0);
        // Qt PDF leaves what the page does not paint transparent: that is paper too.
        const auto blank = [&](int x) {
            const QColor pixel = page.pixelColor(x, barRow);
            return pixel.alpha() == 0 || pixel.lightness() >= 128;
        };
        int left = 0;
        while (left < page.width() && blank(left))
            ++left;
        int right = page.width() - 1;
        while (right > 0 && blank(right))
            --right;
        const double leftMm = left / dpi * 25.4;
        const double rightMm = (page.width() - 1 - right) / dpi * 25.4;
        EXPECT_NEAR(leftMm, saidMm, 0.5);
        EXPECT_NEAR(rightMm, saidMm, 0.5);
    }
}

TEST(TestPagePdf, TheShopNameAsStoredAndLongNamesStayOnThePage)
{
    EXPECT_EQ(shell::testPageShopName(std::nullopt), "My Laundry");
    EXPECT_EQ(shell::testPageShopName(std::string()), "");
    EXPECT_EQ(shell::testPageShopName(std::string("Fresh Fold")), "Fresh Fold");

    const QByteArray empty = shell::buildTestPagePdf("", RollPaper::roll80);
    EXPECT_TRUE(test::pdfText(empty).trimmed().startsWith("Printer test"));

    // A name of one long word wraps inside the margins rather than running off the page.
    const std::string longName(120, 'M');
    const QByteArray pdf = shell::buildTestPagePdf(longName, RollPaper::roll58);
    const QString text = test::pdfText(pdf);
    EXPECT_EQ(text.count('M'), 120);
    const QImage page = firstPage(pdf, 72);
    for (int y = 0; y < page.height(); ++y) {
        // The margins (6 pt a side) stay blank (transparent or white), apart from nothing: even
        // the bar spans only between them.
        for (const int x : {1, page.width() - 2}) {
            const QColor pixel = page.pixelColor(x, y);
            ASSERT_TRUE(pixel.alpha() == 0 || pixel.lightness() == 255) << x << "," << y;
        }
    }
}

} // namespace
