// The shop settings rows for the documents: the logo and this computer's receipt printer.

#include "database/settings_store.h"
#include "shell/settings_providers.h"
#include "shell/shop_logo.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/ui/printer_picker.h"
#include "shell/ui/settings_pages_support.h"
#include "shell/ui/shop_logo_row.h"
#include "shell/ui/shop_settings_screen.h"
#include "support/app_fixture.h"
#include "support/fake_platform.h"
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

// White with a red block over the top left quarter. The painter is a temporary, so painting has
// ended before the image is returned.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, QColor(200, 30, 30));
    return image;
}

// Common ground for the logo and printer rows. File dialogs and printing are fakes: a test lines
// up their answers beforehand and reads back what was asked of them.
class DocumentSettingsRows : public test::SettingsPageStack {
protected:
    void SetUp() override
    {
        // Done before a page is built, so the rows find the fakes when they look for these
        // services.
        fakes.install(app.container);
        showStack(1600);
        // A message must not time out while a busy machine is still drawing the page the
        // test waits for.
        kit::SnackBarHost::of(&nav)->setDuration(std::chrono::minutes(10));
    }

    // Returns the path of a new file in the test's temporary folder. The QFile closes as the
    // function ends, so the bytes are written out before a page reads them.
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

    // The answer has to be lined up before the click, because the fake dialog takes it from this
    // queue.
    fakes.dialogs.answers.push_back(Answer::choose(writeFile("logo.jpg", encoded(photo(2000, 1000), "JPEG"))));
    pick->click();
    // Not being busy would also hold after a refused picture, so the logo itself is waited for as
    // well.
    ASSERT_TRUE(pumpUntil([&] { return !row->busy() && row->hasLogo(); }));
    ASSERT_EQ(fakes.dialogs.requests.size(), 1u);
    EXPECT_EQ(fakes.dialogs.requests[0].types,
              (std::vector<FileTypeGroup>{{"Images", {"png", "jpg", "jpeg"}}}));
    const auto logo = shell::pictureFromText(stored("shop_logo").value_or(""));
    ASSERT_TRUE(logo);
    // The picture is scaled down with its proportions kept: 2000 wide becomes 360, and 1000 × 360
    // / 2000 gives a height of 180.
    EXPECT_EQ(logo->size(), QSize(360, 180));
    EXPECT_EQ(messages(), std::vector<std::string>{"Logo saved. It prints on invoices and receipts."});
    EXPECT_EQ(pick->text(), "Change logo");
    EXPECT_TRUE(remove->isVisible());

    remove->click();
    ASSERT_TRUE(pumpUntil([&] { return stored("shop_logo") == ""; }));
    // The row follows the stored value and may do so a little later, so it gets a wait of its own.
    ASSERT_TRUE(pumpUntil([&] { return !row->hasLogo(); }));
    EXPECT_EQ(pick->text(), "Add logo");
    EXPECT_FALSE(remove->isVisible());
    // Removing asks nothing.
    EXPECT_EQ(fakes.dialogs.requests.size(), 1u);
}

TEST_F(DocumentSettingsRows, AFileThatIsNoPictureLeavesTheOldLogo)
{
    signInAs("owner");
    // A logo is stored as the base64 text of a picture. Keeping that text lets each case show that
    // not one character of it has changed.
    const std::string old = encoded(photo(360, 90), "PNG").toBase64().toStdString();
    put("shop_logo", old);
    auto* page = openShopSettings();
    auto* row = find<ShopLogoRow>(page, "shopLogoRow");
    auto* pick = find<QPushButton>(row, "pickLogoButton");
    EXPECT_EQ(pick->text(), "Change logo");

    const QByteArray png = encoded(photo(400, 300), "PNG");
    const std::string bigFile = app.tmp.file("big.png");
    {
        // The inner block closes the file before the page opens it. resize() sets the length
        // without the test holding 100 MB in memory.
        QFile file(QString::fromStdString(bigFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(100LL * 1024 * 1024));
    }
    // Each file fails in its own way, and all end in the same message. At four bytes a pixel,
    // 30000 × 30000 would take 3.6 GB once decoded, although the files claiming that size are not
    // built from such a picture.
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
        // Without this, the wait below would end at once on the message of the case before.
        clearMessages();
        fakes.dialogs.answers.push_back(Answer::choose(path));
        pick->click();
        ASSERT_TRUE(pumpUntil([&] { return !row->busy() && !messages().empty(); }));
        EXPECT_EQ(messages(), std::vector<std::string>{"That picture could not be opened. Try a PNG or JPG."});
        EXPECT_EQ(stored("shop_logo"), old);
    }

    // Cancelling changes nothing and says nothing.
    clearMessages();
    // No answer is lined up here, and the fake takes that as cancelling.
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
    // Keeps a request without an answer open instead of cancelling it, so the second press falls
    // while the first dialog is still up.
    fakes.dialogs.holdUnanswered = true;
    row->pickShopLogo();
    row->pickShopLogo(); // while the dialog is still open
    EXPECT_EQ(fakes.dialogs.pendingCount(), 1u);
    // The held dialog is answered only now, which lets the first press run on to its end.
    fakes.dialogs.answerPending(Answer::choose(writeFile("logo.png", encoded(photo(100, 50), "PNG"))));
    ASSERT_TRUE(pumpUntil([&] { return !row->busy() && !messages().empty(); }));
    // The manager gets as far as choosing a good picture. The refusal comes after that, and
    // nothing is stored.
    EXPECT_EQ(messages(), std::vector<std::string>{"Only the owner can change the shop settings."});
    EXPECT_EQ(stored("shop_logo"), std::nullopt);
}

TEST_F(DocumentSettingsRows, ADamagedLogoTextShowsTheIconAndCanBeRemoved)
{
    signInAs("owner");
    put("shop_logo", "###not base64###");
    auto* page = openShopSettings();
    auto* row = find<ShopLogoRow>(page, "shopLogoRow");
    // True although the text cannot be decoded: it tells that something is stored, not that it is
    // a picture. The remove button depends on this, as it is the way to get rid of such a text.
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
        // The box would hold one entry before the printers arrive too, so the count means
        // something only after they have been asked for.
        ASSERT_TRUE(pumpUntil([&] { return fakes.printing.listings > 0; }));
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(box->itemText(0), "Ask each time (print dialog)");
        // Closes this page so that the next one is built with the printers and the stored choice
        // set below.
        nav.pop();
    }
    // One queue whose shown name differs from its id, one where both are the same, and one with a
    // name of 200 letters that has to be shortened.
    fakes.printing.printers = {
        {"Office_Laser", "Office laser", "HP LaserJet", "Back room", std::nullopt, true, true},
        {"XP80", "XP80", std::nullopt, std::nullopt, std::nullopt, false, true},
        {"Long", std::string(200, 'W'), std::nullopt, std::nullopt, std::nullopt, false, true},
    };
    put("win_printer_receipts", "Gone_Printer");
    auto* page = openShopSettings();
    auto* box = find<QComboBox>(find<PrinterPicker>(page, "printerPicker_win_printer_receipts"), "printerBox");
    // The dialog entry and three printers make four.
    ASSERT_TRUE(pumpUntil([&] { return box->count() == 4; }));
    EXPECT_EQ(box->itemText(0), "Ask each time (print dialog)");
    EXPECT_EQ(box->itemText(1), "Office laser");
    // The entry shows the readable name and carries the queue's id as its data.
    EXPECT_EQ(box->itemData(1).toString(), "Office_Laser");
    EXPECT_EQ(box->itemText(2), "XP80");
    // 0x2026 is the ellipsis character, so the long name was cut and marked as cut.
    EXPECT_TRUE(box->itemText(3).endsWith(QChar(0x2026)));
    EXPECT_LT(box->itemText(3).size(), 200);
    // A stored printer that is not listed shows as the dialog, and stays stored.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(stored("win_printer_receipts"), "Gone_Printer");

    // Setting the index in code does not send activated(), which Qt keeps for a choice made by the
    // user, so the test sends it itself.
    box->setCurrentIndex(2);
    emit box->activated(2);
    ASSERT_TRUE(pumpUntil([&] { return stored("win_printer_receipts") == "XP80"; }));
    ASSERT_TRUE(pumpUntil([&] { return box->currentIndex() == 2; }));
    box->setCurrentIndex(0);
    emit box->activated(0);
    ASSERT_TRUE(pumpUntil([&] { return stored("win_printer_receipts") == ""; }));

    // When the printers cannot be listed, the box falls back to the dialog entry alone.
    fakes.printing.listingFails = true;
    put("shop_name", "Fresh Fold"); // any change builds the picker again
    // The same box pointer is still in use, so the picker must refill its box and not replace it.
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
    // Index 1 is the first printer after the dialog entry. Reaching it shows that the list has
    // arrived and the stored id was found in it.
    ASSERT_TRUE(pumpUntil([&] { return box->currentIndex() == 1; }));
    test::pumpEvents(20);
    EXPECT_EQ(box->currentText(), "EPSON_TM_T20III_Front_Counter");
    // A box 300 wide leaves 300 - 12 - 32 = 256 for the text. Both numbers are fixed here, so a
    // change to the box's padding or arrow has to be made here as well.
    const int textRoom = box->width() - 12 - 32;
    EXPECT_GE(textRoom, box->fontMetrics().horizontalAdvance(box->currentText())) << box->width();
}

} // namespace
