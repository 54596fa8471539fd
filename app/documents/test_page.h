#pragma once

// The printer test page: a short roll page whose black bar shows whether the paper width is
// right, with a QR code that proves the printer draws fine detail.

#include "platform/print/roll_printing.h"

#include <QByteArray>

#include <string>

namespace vp::documents {

inline constexpr const char* kTestPageJobName = "Vostrapine test page";
// The tag code on the test page: its symbol reads "VP:0000-1", as a scanner types a tag.
inline constexpr const char* kTestPageTagCode = "0000-1";
// The bar is drawn between the page's 6 pt side margins, so on a right paper size it stops about
// 2 mm short of each edge; a person told "both edges" would wrongly switch the paper size.
inline constexpr const char* kTestPageSent =
    "Test page sent. The black bar should end about 2 mm from both edges of the print; if it is cut off "
    "or stops well short, try the other paper size.";
inline constexpr const char* kTestPageRefused =
    "The printer didn't take the test page. Check it is on, connected and has paper.";
inline constexpr const char* kPrintingTestPage = "Printing a test page\u2026";

// The shop name shown on the test page: the setting shop_name, "My Laundry" when absent.
std::string testPageShopName(const std::optional<std::string>& storedShopName);

// A one-page PDF titled "Test page", 57 mm wide for roll58 and 80 mm otherwise, exactly as tall
// as its content, in the faces of loadDocumentTheme: the shop name, "Printer test · 58mm/80mm",
// a total of 125.00 in the shop's currency, a black bar across the width, the QR code of
// kTestPageTagCode (error correction L) and a closing line. Needs a QGuiApplication (it lays out
// text).
QByteArray buildTestPagePdf(const std::string& shopName, RollPaper paper);

} // namespace vp::documents
