#pragma once

#include "platform/printing.h"

#include <functional>

class QPrinter;
class QWidget;

namespace vp {

// Printing through Qt Print Support (CUPS on Linux): the printers are the system's queues, named
// by queue name, and a job is the PDF's pages drawn on a QPrinter. Pages are drawn as pictures
// rendered by Qt PDF; a page that comes out purely black and white (a roll printer's picture)
// goes as a 1-bit picture. Each page fills its sheet's width, keeping its shape, from the top;
// a direct sheet wider than long is made square, since CUPS would turn it. The print dialog
// opens with open() over the widget `dialogParent` names at that moment.
class QtPrinting final : public Printing {
public:
    explicit QtPrinting(std::function<QWidget*()> dialogParent = {});

    QFuture<std::vector<PrinterInfo>> listPrinters() override;
    QFuture<bool> printWithDialog(const std::string& jobName, const QByteArray& pdf) override;
    QFuture<bool> printDirect(const std::string& printerId, const std::string& printerName,
                              const std::string& jobName, const PageFormat& format, const QByteArray& pdf) override;
    std::string refusalReason(const std::string& printerId) override;
    void rasterize(const QByteArray& pdf, double dotsPerInch, RasterPages pages,
                   const std::function<void(RasterPage)>& eachPage) override;

    // Draws every page of the PDF over the printer's full page, one sheet each; false when the
    // printer would not start or ended in an error.
    static bool paintPdf(QPrinter& printer, const QByteArray& pdf);

private:
    std::function<QWidget*()> dialogParent_;
};

} // namespace vp
