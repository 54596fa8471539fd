#pragma once

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp {

// A printer as the system lists it. `id` is what a print job names it by (the CUPS queue name
// on Linux); `name` is what a person reads, the id when the system gives none.
struct PrinterInfo {
    std::string id;
    std::string name;
    std::optional<std::string> model;
    std::optional<std::string> location;
    std::optional<std::string> comment;
    bool isDefault = false;
    bool available = true;

    bool operator==(const PrinterInfo&) const = default;
};

// The sheet a direct job is printed on: its size and margins, all in one unit.
struct PageFormat {
    enum class Unit { millimetre, point };
    double width = 0;
    double height = 0;
    Unit unit = Unit::point;
    double marginLeft = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;

    bool operator==(const PageFormat&) const = default;
};

// One rasterised page: its size in pixels and its pixels as bytes R, G, B, A, row after row
// (width × 4 bytes a row).
struct RasterPage {
    int width = 0;
    int height = 0;
    QByteArray rgba;
};

enum class RasterPages { all, firstOnly };

// The system's printers. Listing and printing are asynchronous and complete on the UI thread;
// rasterising is plain work that callers run off the UI thread.
class Printing {
public:
    virtual ~Printing() = default;

    // The installed printers in the system's order; fails when the system cannot be asked.
    virtual QFuture<std::vector<PrinterInfo>> listPrinters() = 0;
    // Shows the print dialog for the PDF; completes when the dialog has closed, with true when
    // the user printed and false when the dialog was cancelled.
    virtual QFuture<bool> printWithDialog(const std::string& jobName, const QByteArray& pdf) = 0;
    // Sends the PDF to the printer without asking, on a sheet of the given format. Completes
    // with true when the printer took the job and false when it is not installed or refuses
    // jobs; fails when the job could not be made.
    virtual QFuture<bool> printDirect(const std::string& printerId, const std::string& printerName,
                                      const std::string& jobName, const PageFormat& format, const QByteArray& pdf) = 0;
    // Why the printer does not take jobs now ("it is stopped", "it is not installed on this
    // computer", …), for a person to read after printDirect answered false; "" when the system
    // gives no reason.
    virtual std::string refusalReason(const std::string& printerId)
    {
        (void)printerId;
        return {};
    }
    // Renders the pages at the resolution, in order, handing each to `eachPage` before the next
    // is rendered. A PDF that cannot be read throws; an exception from `eachPage` stops the
    // pages and passes on.
    virtual void rasterize(const QByteArray& pdf, double dotsPerInch, RasterPages pages,
                           const std::function<void(RasterPage)>& eachPage) = 0;
};

} // namespace vp
