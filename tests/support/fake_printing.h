#pragma once

// Printing that prints nothing: it records every job (the dialog ones and the direct ones, with
// the printer, the sheet and the PDF bytes) and answers as the test says. Pages are rasterised
// for real with Qt PDF unless the test hands its own pages.

#include "platform/print/pdf_raster.h"
#include "platform/printing.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::test {

class FakePrinting final : public Printing {
public:
    struct Job {
        bool direct = false; // false: through the print dialog
        std::string printerId;
        std::string printerName;
        std::string jobName;
        PageFormat format; // direct jobs only
        QByteArray pdf;
    };
    enum class Answer { takes, refuses, fails };

    std::vector<PrinterInfo> printers;
    bool listingFails = false;
    // What a direct print does; `failure` is the message of a failing one.
    Answer direct = Answer::takes;
    std::string failure = "The printer went away mid-job";
    // Why a refusing printer refuses, as the system says it.
    std::string refusal = "it is stopped";
    // Whether the person cancels the print dialog.
    bool dialogCancelled = false;
    std::vector<Job> jobs;
    int listings = 0;
    struct Rasterised {
        double dotsPerInch;
        RasterPages pages;
    };
    std::vector<Rasterised> rasterised;
    // Set: rasterising hands these pages instead of rendering the PDF.
    std::optional<std::vector<RasterPage>> pages;

    std::size_t directJobs() const { return count(true); }
    std::size_t dialogJobs() const { return count(false); }

    QFuture<std::vector<PrinterInfo>> listPrinters() override
    {
        ++listings;
        if (listingFails)
            return QtFuture::makeExceptionalFuture<std::vector<PrinterInfo>>(
                std::make_exception_ptr(std::runtime_error("The print system did not answer")));
        return QtFuture::makeReadyFuture(printers);
    }

    QFuture<bool> printWithDialog(const std::string& jobName, const QByteArray& pdf) override
    {
        jobs.push_back({false, {}, {}, jobName, {}, pdf});
        return QtFuture::makeReadyFuture(!dialogCancelled);
    }

    std::string refusalReason(const std::string&) override { return refusal; }

    QFuture<bool> printDirect(const std::string& printerId, const std::string& printerName, const std::string& jobName,
                              const PageFormat& format, const QByteArray& pdf) override
    {
        if (direct == Answer::fails)
            return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(std::runtime_error(failure)));
        if (direct == Answer::refuses)
            return QtFuture::makeReadyFuture(false);
        jobs.push_back({true, printerId, printerName, jobName, format, pdf});
        return QtFuture::makeReadyFuture(true);
    }

    void rasterize(const QByteArray& pdf, double dotsPerInch, RasterPages which,
                   const std::function<void(RasterPage)>& eachPage) override
    {
        rasterised.push_back({dotsPerInch, which});
        if (!pages) {
            rasterizePdf(pdf, dotsPerInch, which, eachPage);
            return;
        }
        for (const auto& page : *pages) {
            eachPage(page);
            if (which == RasterPages::firstOnly)
                break;
        }
    }

private:
    std::size_t count(bool isDirect) const
    {
        std::size_t n = 0;
        for (const auto& job : jobs)
            n += job.direct == isDirect ? 1 : 0;
        return n;
    }
};

} // namespace vp::test
