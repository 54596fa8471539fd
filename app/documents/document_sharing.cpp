/*
 * Supplies the actions under a document with labels, texts, file names and PNG pictures. For saved
 * pictures, the PDF goes through documentPictures, which has each page turned into PNG bytes by
 * pageToPng; picturePaths makes one path per page, and writePictures needs both lists in the same
 * order and of equal length. The remaining functions choose paper and resolution or word what the
 * cashier and the customer read.
 */
#include "documents/document_sharing.h"

#include "documents/document_names.h"
#include "documents/plain_text.h"
#include "platform/links.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <stdexcept>

namespace vp::documents {

namespace {

bool endsWithPng(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    // Lower-cases a copy of the last four bytes, A to Z only, so the result does not depend on the
    // locale.
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".png";
}

std::string documentWord(bool receipt) { return receipt ? "receipt" : "invoice"; }

} // namespace

std::string_view documentActionLabel(DocumentAction action)
{
    switch (action) {
    case DocumentAction::print:
        return "Print";
    case DocumentAction::whatsApp:
        return "WhatsApp";
    case DocumentAction::shareImage:
        return "Share image";
    case DocumentAction::sharePdf:
        return "Share PDF";
    case DocumentAction::email:
        return "Email";
    }
    // Reached only by a value outside the enumeration, which gets an empty label.
    return {};
}

std::optional<std::string> customerEmail(const db::Customer& customer)
{
    if (!customer.email)
        return std::nullopt;
    std::string address = trimmed(*customer.email);
    if (address.empty())
        return std::nullopt;
    return address;
}

std::vector<DocumentAction> documentActionsFor(const db::Customer& customer)
{
    std::vector<DocumentAction> actions{DocumentAction::print, DocumentAction::whatsApp, DocumentAction::shareImage,
                                        DocumentAction::sharePdf};
    // Uses the same test that yields the address, so an address of blanks brings no Email button.
    if (customerEmail(customer))
        actions.push_back(DocumentAction::email);
    return actions;
}

std::string documentEmailSubject(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt)
{
    return std::string(receipt ? "Receipt" : "Invoice") + " #" + details.order.number + " from " + settings.shopName;
}

std::optional<RollPaper> documentPrintPaper(Paper paper)
{
    switch (paper) {
    case Paper::roll58:
        return RollPaper::roll58;
    case Paper::roll80:
        return RollPaper::roll80;
    case Paper::a4:
        break;
    }
    return std::nullopt;
}

double pictureDotsPerInch(Paper paper) { return paper == Paper::a4 ? 150.0 : 300.0; }

std::vector<FileTypeGroup> pictureFileTypes() { return {{"Picture (PNG)", {"png"}}}; }

std::string withPictureExtension(const std::string& path)
{
    // "a.PNG" stays as it is, while "a.jpg" becomes "a.jpg.png".
    return endsWithPng(path) ? path : path + ".png";
}

std::vector<std::string> picturePaths(const std::string& chosenPath, std::size_t pages)
{
    std::vector<std::string> paths;
    paths.reserve(pages);
    // "R.png" with three pages gives "R.png", "R (2).png" and "R (3).png".
    for (std::size_t i = 0; i < pages; ++i)
        paths.push_back(numberedPictureName(chosenPath, i));
    return paths;
}

std::string picturesSavedMessage(const std::string& chosenPath, std::size_t pages)
{
    std::string text = "Saved " + QFileInfo(QString::fromStdString(chosenPath)).fileName().toStdString();
    // The test also keeps pages - 1 from wrapping round when there are no pages.
    if (pages > 1)
        text += " and " + std::to_string(pages - 1) + " more";
    return text + ". Drag it into WhatsApp to send it.";
}

QByteArray pageToPng(const RasterPage& page)
{
    if (page.width <= 0 || page.height <= 0)
        throw std::invalid_argument("A page with no pixels cannot be saved as a picture");
    // Four bytes per pixel, widened before multiplying so that the product is not worked out in
    // int: a page 1240 pixels wide has rows of 4960 bytes.
    const qsizetype rowBytes = static_cast<qsizetype>(page.width) * 4;
    // QImage reads through a bare pointer and cannot check its length, so a short buffer must be
    // stopped here. Extra bytes do no harm.
    if (page.rgba.size() < rowBytes * page.height)
        throw std::invalid_argument("The page has fewer pixels than its size needs");
    // The image only borrows the bytes; the page outlives it here.
    const QImage pixels(reinterpret_cast<const uchar*>(page.rgba.constData()), page.width, page.height, rowBytes,
                        QImage::Format_RGBA8888);
    // RGB32 has no transparency, so the white fill shows wherever the page does not cover it.
    QImage canvas(page.width, page.height, QImage::Format_RGB32);
    // QImage reports a failed allocation by being null, and painting on it would do nothing.
    if (canvas.isNull())
        throw std::runtime_error("The page is too large to be saved as a picture");
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is saved; a painter must not still be
        // active on an image that is being read.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, pixels);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG"))
        throw std::runtime_error("The page could not be encoded as a PNG picture");
    return png;
}

std::vector<QByteArray> documentPictures(Printing& printing, const QByteArray& pdf, Paper paper)
{
    std::vector<QByteArray> pictures;
    // Each page is encoded inside the callback, so the list keeps compressed pictures rather than
    // raw pixels, in the order the pages are handed over.
    printing.rasterize(pdf, pictureDotsPerInch(paper), RasterPages::all,
                       [&](RasterPage page) { pictures.push_back(pageToPng(page)); });
    return pictures;
}

void writePictures(const std::vector<std::string>& paths, const std::vector<QByteArray>& pictures)
{
    // Checked before the first file is opened, so a mismatch writes nothing.
    if (paths.size() != pictures.size())
        throw std::invalid_argument("Every picture needs its own file name");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QString path = QString::fromStdString(paths[i]);
        QSaveFile file(path);
        // Reads the file's error at the moment it is called, so call it straight after the step
        // that failed and while the file object still exists.
        const auto failed = [&] {
            return std::runtime_error("Could not save " + QFileInfo(path).fileName().toStdString() + ": " +
                                      file.errorString().toStdString());
        };
        if (!file.open(QIODevice::WriteOnly))
            throw failed();
        // A short write counts as a failure. Leaving without commit discards the temporary file,
        // and an older file of that name stays untouched.
        if (file.write(pictures[i]) != pictures[i].size())
            throw failed();
        // The new content appears under the name only here, and a failed rename is reported like a
        // failed write.
        if (!file.commit())
            throw failed();
    }
}

std::string documentActionFailure(DocumentAction action, bool receipt, std::string_view why)
{
    std::string text;
    switch (action) {
    case DocumentAction::print:
        text = "The " + documentWord(receipt) + " couldn't be printed";
        break;
    case DocumentAction::shareImage:
        text = "The " + documentWord(receipt) + " couldn't be saved as pictures";
        break;
    case DocumentAction::sharePdf:
        text = "The " + documentWord(receipt) + " couldn't be shared as a PDF";
        break;
    case DocumentAction::whatsApp:
        text = "WhatsApp couldn't be opened";
        break;
    case DocumentAction::email:
        text = "The e-mail couldn't be opened";
        break;
    }
    // Trimming first lets a reason of blanks count as none, and keeps a trailing line break from
    // hiding the final punctuation mark.
    const std::string reason = trimmed(std::string(why));
    if (reason.empty())
        return text + ". Try again.";
    text += ": " + reason;
    // The reason is not empty here, so this is its last character: "The printer went away" gains a
    // full stop, "Is it on?" does not.
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?')
        text += '.';
    return text;
}

void emailDocument(UrlOpener& opener, std::string_view address, std::string_view subject, std::string_view body)
{
    opener.open(mailtoUrl(address, subject, body));
}

} // namespace vp::documents
