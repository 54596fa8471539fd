#pragma once

// What the row of actions under a receipt or an invoice needs besides the document itself:
// which buttons it shows, the e-mail subject, the paper and resolution of each way out, the
// pictures a document is saved as, and what the cashier is told.

#include "documents/document_settings.h"
#include "orders/order_details.h"
#include "platform/file_dialogs.h"
#include "platform/print/roll_printing.h"
#include "platform/printing.h"
#include "platform/url_opener.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::documents {

// The buttons under a document, in the order they stand.
enum class DocumentAction { print, whatsApp, shareImage, sharePdf, email };

// "Print", "WhatsApp", "Share image", "Share PDF", "Email".
std::string_view documentActionLabel(DocumentAction action);

// The customer's e-mail address with the blanks around it dropped; none when there is none,
// also for one that is only blanks.
std::optional<std::string> customerEmail(const db::Customer& customer);

// Print, WhatsApp, Share image, Share PDF, and Email last when the customer has an address.
std::vector<DocumentAction> documentActionsFor(const db::Customer& customer);

// "Receipt #0012 from Sparkle Cleaners" or "Invoice #0012 from Sparkle Cleaners".
std::string documentEmailSubject(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt);

// The roll a document is printed on: none on A4, which then prints as it is laid out.
std::optional<RollPaper> documentPrintPaper(Paper paper);

// Pictures of a document: 150 dots per inch on A4, 300 on either roll.
double pictureDotsPerInch(Paper paper);

// The one type the save dialog offers for pictures: "Picture (PNG)", "png".
std::vector<FileTypeGroup> pictureFileTypes();

// The path with ".png" added unless it already ends in it, in any letter case.
std::string withPictureExtension(const std::string& path);

// Where the pages go: the chosen path for the first, numberedPictureName of it for the rest.
std::vector<std::string> picturePaths(const std::string& chosenPath, std::size_t pages);

// "Saved Shop-Receipt-0012.png. Drag it into WhatsApp to send it.", with " and 2 more" after
// the name when there were three pages. The folder is left out.
std::string picturesSavedMessage(const std::string& chosenPath, std::size_t pages);

// One rasterised page as PNG bytes, on opaque white, so what the page leaves transparent comes
// out white. Throws std::invalid_argument for a page with no pixels or fewer bytes than its
// size needs, std::runtime_error when it cannot be encoded.
QByteArray pageToPng(const RasterPage& page);

// Every page of the PDF as PNG bytes, in page order, at pictureDotsPerInch of the paper.
// Plain work: run it off the UI thread. Failures of the rasteriser pass on.
std::vector<QByteArray> documentPictures(Printing& printing, const QByteArray& pdf, Paper paper);

// Writes each picture to its path, replacing a file of that name. Each file is written under a
// temporary name and renamed into place, so a file cut off half-way never stands under the
// name. Throws std::runtime_error naming the file that could not be written; the files before
// it stay written.
void writePictures(const std::vector<std::string>& paths, const std::vector<QByteArray>& pictures);

// What the cashier is told when an action failed, with the reason the error gave:
// "The receipt couldn't be printed: The printer went away."
std::string documentActionFailure(DocumentAction action, bool receipt, std::string_view why);

// Opens an e-mail to the address with the subject and body, through the system's mail program.
// Throws UrlRefused when the link cannot be opened (an address that makes no e-mail link).
void emailDocument(UrlOpener& opener, std::string_view address, std::string_view subject, std::string_view body);

} // namespace vp::documents
