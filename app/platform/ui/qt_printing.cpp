#include "platform/ui/qt_printing.h"

#include "platform/print/pdf_raster.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPromise>

#include <algorithm>
#include <memory>
#include <string_view>

#ifdef VP_WITH_CUPS
#include <cups/cups.h>
#endif

namespace vp {

namespace {

std::optional<std::string> textOrNone(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

// A page of dots for a thermal roll is at most 80 mm wide; such printers print 8 dots a
// millimetre, and drawing the page dot for dot keeps its black and white exact. Anything wider
// is drawn at a resolution that keeps small text sharp.
constexpr double kRollDotsPerInch = 8 * 25.4;
constexpr double kSheetDotsPerInch = 300;
constexpr double kWidestRollPoints = 80 / 25.4 * 72 + 0.5;

bool onlyBlackAndWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (p != 0xff000000u && p != 0xffffffffu)
                return false;
        }
    }
    return true;
}

// A queue set to refuse jobs (cupsreject) drops what it is sent, and Qt reports nothing.
bool queueTakesJobs(const QString& queue)
{
#ifdef VP_WITH_CUPS
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool takes = !accepting || std::string_view(accepting) != "false";
    cupsFreeDests(1, dest);
    return takes;
#else
    (void)queue;
    return true;
#endif
}

QPageSize pageSizeOf(const PageFormat& format)
{
    const auto unit = format.unit == PageFormat::Unit::millimetre ? QPageSize::Millimeter : QPageSize::Point;
    return QPageSize(QSizeF(format.width, format.height), unit, QString(), QPageSize::ExactMatch);
}

} // namespace

QtPrinting::QtPrinting(std::function<QWidget*()> dialogParent) : dialogParent_(std::move(dialogParent)) {}

QFuture<std::vector<PrinterInfo>> QtPrinting::listPrinters()
{
    std::vector<PrinterInfo> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        PrinterInfo p;
        p.id = info.printerName().toStdString();
        p.name = info.description().isEmpty() ? p.id : info.description().toStdString();
        p.model = textOrNone(info.makeAndModel());
        p.location = textOrNone(info.location());
        p.comment = std::nullopt;
        p.isDefault = info.isDefault();
        p.available = info.state() != QPrinter::Error && queueTakesJobs(info.printerName());
        printers.push_back(std::move(p));
    }
    return QtFuture::makeReadyFuture(std::move(printers));
}

bool QtPrinting::paintPdf(QPrinter& printer, const QByteArray& pdf)
{
    QPainter painter;
    bool started = false;
    bool first = true;
    const QSizeF firstPage = [&] {
        QSizeF size;
        renderPdfPages(pdf, 1, RasterPages::firstOnly, false, [&](const QImage&, QSizeF points) { size = points; });
        return size;
    }();
    const bool roll = firstPage.width() <= kWidestRollPoints;
    const double dpi = roll ? kRollDotsPerInch : std::min<double>(kSheetDotsPerInch, printer.resolution());
    renderPdfPages(pdf, dpi, RasterPages::all, roll, [&](const QImage& rendered, QSizeF points) {
        if (!started) {
            if (!painter.begin(&printer))
                throw std::runtime_error("The printer did not start the job");
            started = true;
        } else if (!first && !printer.newPage()) {
            throw std::runtime_error("The printer did not take another page");
        }
        first = false;
        // Qt PDF leaves what the page does not paint transparent; on paper it is white.
        QImage page(rendered.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, rendered);
        if (onlyBlackAndWhite(page))
            page = page.convertToFormat(QImage::Format_Mono, QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                        Qt::ThresholdDither);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !roll);
        painter.setPen(Qt::black);
        // The PDF page holds its own margins: it fills the sheet's width, keeping its shape, from
        // the top (a sheet longer than the page is left blank below it).
        const QSizeF sheet = printer.paperRect(QPrinter::DevicePixel).size();
        QSizeF drawn = points.scaled(sheet, Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF((sheet.width() - drawn.width()) / 2, 0), drawn), page);
    });
    if (!started)
        return false;
    painter.end();
    return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

QFuture<bool> QtPrinting::printWithDialog(const std::string& jobName, const QByteArray& pdf)
{
    struct Pending {
        QPromise<bool> promise;
        bool done = false;
        void finish(bool printed)
        {
            if (done)
                return;
            done = true;
            promise.addResult(printed);
            promise.finish();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<bool> future = pending->promise.future();

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QString::fromStdString(jobName));
    printer->setFullPage(true);
    // The dialog starts on the document's own sheet.
    try {
        renderPdfPages(pdf, 1, RasterPages::firstOnly, false, [&](const QImage&, QSizeF points) {
            printer->setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
        });
    } catch (...) {
        return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    QWidget* parent = dialogParent_ ? dialogParent_() : nullptr;
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setWindowTitle(QString::fromStdString(jobName));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, printer, pdf, pending](int result) {
        bool printed = false;
        if (result == QDialog::Accepted) {
            try {
                printed = paintPdf(*printer, pdf);
            } catch (...) {
                pending->done = true;
                pending->promise.setException(std::current_exception());
                pending->promise.finish();
            }
        }
        pending->finish(printed);
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [pending] { pending->finish(false); });
    dialog->open();
    return future;
}

QFuture<bool> QtPrinting::printDirect(const std::string& printerId, const std::string& /*printerName*/,
                                      const std::string& jobName, const PageFormat& format, const QByteArray& pdf)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printerId));
    // A queue that is gone, stopped or refusing jobs takes nothing: the caller offers the dialog
    // instead, and nothing is left waiting in it to come out later as well.
    if (info.isNull() || info.state() == QPrinter::Error || !queueTakesJobs(info.printerName()))
        return QtFuture::makeReadyFuture(false);
    PageFormat sheet = format;
    // CUPS takes a sheet wider than it is long for a turned one and turns the page to fit it,
    // which on a roll prints it sideways: such a sheet is made square, the page at its top and
    // blank paper below.
    if (sheet.height < sheet.width)
        sheet.height = sheet.width;
    try {
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QString::fromStdString(jobName));
        printer.setFullPage(true);
        if (!printer.setPageLayout(QPageLayout(pageSizeOf(sheet), QPageLayout::Portrait,
                                               QMarginsF(format.marginLeft, format.marginTop, format.marginRight,
                                                         format.marginBottom),
                                               format.unit == PageFormat::Unit::millimetre ? QPageLayout::Millimeter
                                                                                           : QPageLayout::Point)))
            return QtFuture::makeReadyFuture(false);
        return QtFuture::makeReadyFuture(paintPdf(printer, pdf));
    } catch (...) {
        return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
}

std::string QtPrinting::refusalReason(const std::string& printerId)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printerId));
    if (info.isNull())
        return "it is not installed on this computer";
#ifdef VP_WITH_CUPS
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerId.c_str(), nullptr)) {
        const auto option = [dest](const char* name) {
            const char* value = cupsGetOption(name, dest->num_options, dest->options);
            return std::string(value ? value : "");
        };
        const std::string accepting = option("printer-is-accepting-jobs");
        const std::string state = option("printer-state");
        const std::string note = option("printer-state-message");
        cupsFreeDests(1, dest);
        std::string reason;
        // IPP printer-state 5 is "stopped".
        if (state == "5")
            reason = "it is stopped";
        if (accepting == "false")
            reason += reason.empty() ? "it is refusing jobs" : " and refusing jobs";
        if (!reason.empty())
            return note.empty() ? reason : reason + " (" + note + ")";
    }
#endif
    if (info.state() == QPrinter::Error)
        return "it reports an error";
    return {};
}

void QtPrinting::rasterize(const QByteArray& pdf, double dotsPerInch, RasterPages pages,
                           const std::function<void(RasterPage)>& eachPage)
{
    rasterizePdf(pdf, dotsPerInch, pages, eachPage);
}

} // namespace vp
