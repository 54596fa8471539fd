// "Add a device": the code as a symbol a phone can scan and as text to type, copied on request.

#include "sync/pairing_code.h"
#include "sync/ui/add_device_dialog.h"
#include "kit/qr_code_view.h"
#include "support/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <ZXing/ReadBarcode.h>

namespace vp::sync::ui {
namespace {

using test::pumpEvents;

// Reads the symbol back from the pixels the widget draws, so bad contrast in one theme or a wrong
// scale can show up as a failed read. Gives an empty string when ZXing finds no valid QR code,
// which then fails the comparison with the pairing text.
std::string scanned(QWidget* symbol)
{
    const QImage img = symbol->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // ImageView only points at the pixels, so img has to stay alive until ReadBarcode returns. The
    // row stride is passed on its own because QImage pads each line to a multiple of four bytes
    // and can be wider than the image.
    const ZXing::ImageView image(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum,
                                 static_cast<int>(img.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? std::string(result.bytes().begin(), result.bytes().end()) : std::string();
}

TEST(AddDeviceDialog, ShowsTheCodeToScanAndToTypeInBothThemes)
{
    test::inBothThemes([](bool dark) {
        test::DialogHost host;
        QDialog* dialog = openAddDeviceDialog(&host.window, "VP7K-2QXM");
        pumpEvents(20);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Add a device");
        EXPECT_EQ(dialog->findChild<QLabel*>("addDeviceText")->text().toStdString(),
                  "On the other device: More \u2192 Sync \u2192 \"Join a shop with a code\", then scan this or type "
                  "the code. It works once, for 15 minutes.");
        auto* symbol = dialog->findChild<kit::QrCodeView*>("pairingQr");
        EXPECT_EQ(symbol->size(), QSize(180, 180));
        // What a phone's camera reads joins: the pairing text, which the join accepts as it is.
        const std::string read = scanned(symbol);
        EXPECT_EQ(read, "VPPAIR:VP7K-2QXM");
        EXPECT_EQ(normalizePairingCode(read), "VP7K-2QXM");
        auto* code = dialog->findChild<QLabel*>("pairingCode");
        EXPECT_EQ(code->text(), "VP7K-2QXM");
        EXPECT_EQ(code->font().pointSizeF(), 30);
        EXPECT_EQ(code->font().weight(), QFont::Bold);
        EXPECT_TRUE(test::clippedTexts(dialog).empty()) << ::testing::PrintToString(test::clippedTexts(dialog));
        test::saveShot(dialog, dark ? "add_device_dark" : "add_device_light");
        dialog->close();
    });
}

TEST(AddDeviceDialog, CopyLeavesItOpenAndEnterOrEscapeCloses)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
        test::DialogHost host;
        // The earlier round leaves the same code in the clipboard, so other text is put there
        // first; otherwise the check below could pass without any copy.
        QApplication::clipboard()->setText("something else");
        // QPointer turns null if closing deletes the dialog, so the last check can accept a
        // deleted dialog as well as a hidden one without touching freed memory.
        QPointer<QDialog> dialog = openAddDeviceDialog(&host.window, "VP7K-2QXM");
        pumpEvents(20);
        auto* copy = dialog->findChild<QPushButton*>("copyCodeButton");
        copy->click();
        // The second click shows that copying again neither closes the dialog nor changes what is
        // copied.
        copy->click();
        pumpEvents(10);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(QApplication::clipboard()->text(), "VP7K-2QXM");
        // "Done" is the default: Enter anywhere in the dialog presses it.
        EXPECT_TRUE(dialog->findChild<QPushButton*>("doneButton")->isDefault());
        QTest::keyClick(dialog, static_cast<Qt::Key>(key));
        pumpEvents(20);
        EXPECT_TRUE(!dialog || !dialog->isVisible());
    }
}

} // namespace
} // namespace vp::sync::ui
