#include "platform/ui/qt_printing.h"

#include "platform/print/pdf_raster.h"
#include "platform/print/roll_printing.h"
#include "support/pdf_reading.h"
#include "support/temp_dir.h"
#include "support/test_pdfs.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace vp {
namespace {

using test::pumpUntil;

// The real service. Printing for real needs a CUPS queue that writes its jobs as PDF files
// (printer-driver-cups-pdf): VP_CUPS_PDF_QUEUE names the queue and VP_CUPS_PDF_OUT the folder
// its files land in. Without them those tests skip.
class QtPrintingTest : public ::testing::Test {
protected:
    std::shared_ptr<QtPrinting> printing =
        std::make_shared<QtPrinting>([this] { return parent.get(); });
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
};

struct PdfQueue {
    std::string queue;
    QString out;
};

std::optional<PdfQueue> pdfQueue()
{
    const char* queue = std::getenv("VP_CUPS_PDF_QUEUE");
    const char* out = std::getenv("VP_CUPS_PDF_OUT");
    if (!queue || !*queue || !out || !*out)
        return std::nullopt;
    return PdfQueue{queue, QString::fromUtf8(out)};
}

std::set<QString> pdfFiles(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    return {names.begin(), names.end()};
}

// cups-pdf names its files after the job, and a second job of the same name replaces the first.
std::string uniqueJobName(const std::string& name)
{
    static int count = 0;
    return name + " " + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(++count);
}

// The PDF that the queue wrote for the next job, waiting until it is complete.
QByteArray nextPrintedPdf(const QString& folder, const std::set<QString>& before)
{
    QString found;
    pumpUntil(
        [&] {
            for (const auto& name : pdfFiles(folder))
                if (!before.count(name))
                    found = name;
            return !found.isEmpty();
        },
        30000);
    if (found.isEmpty())
        return {};
    QByteArray bytes;
    // cups-pdf writes the file in place: wait for it to end as a PDF ends.
    pumpUntil(
        [&] {
            QFile file(folder + "/" + found);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            bytes = file.readAll();
            return bytes.trimmed().endsWith("%%EOF");
        },
        10000);
    return bytes;
}

TEST_F(QtPrintingTest, APrinterThatIsNotInstalledTakesNothing)
{
    PageFormat format;
    format.width = 72;
    format.height = 50;
    format.unit = PageFormat::Unit::millimetre;
    EXPECT_FALSE(test::await(printing->printDirect("No_Such_Queue_Here", "No_Such_Queue_Here", "Receipt", format,
                                                   test::barPagesPdf(80, 60, 1))));
    // The person is told why, not only that it fell back.
    EXPECT_EQ(printing->refusalReason("No_Such_Queue_Here"), "it is not installed on this computer");
}

// VP_CUPS_STOPPED_QUEUE names a queue stopped with cupsdisable or refusing jobs (cupsreject):
// it takes nothing, so the caller
// offers the dialog, and no job is left waiting to come out twice.
TEST_F(QtPrintingTest, AStoppedQueueTakesNothing)
{
    const char* stopped = std::getenv("VP_CUPS_STOPPED_QUEUE");
    if (!stopped || !*stopped)
        GTEST_SKIP() << "No stopped queue named in VP_CUPS_STOPPED_QUEUE";
    bool listedAsUnavailable = false;
    for (const auto& p : test::await(printing->listPrinters()))
        listedAsUnavailable = listedAsUnavailable || (p.id == stopped && !p.available);
    EXPECT_TRUE(listedAsUnavailable);
    EXPECT_FALSE(test::await(
        printPdfDirect(printing, test::barPagesPdf(80, 60, 1), stopped, uniqueJobName("Stopped"), RollPaper::roll80),
        30000));
    const std::string reason = printing->refusalReason(stopped);
    EXPECT_TRUE(reason.rfind("it is stopped", 0) == 0 || reason.rfind("it is refusing jobs", 0) == 0) << reason;
}

TEST_F(QtPrintingTest, TheDialogOpensWithoutBlockingAndCompletesWhenClosed)
{
    auto done = printing->printWithDialog("Invoice 5", test::barPagesPdf(210, 297, 1));
    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        dialog = parent->findChild<QPrintDialog*>("printDialog");
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(done.isFinished());
    dialog->reject();
    EXPECT_TRUE(pumpUntil([&] { return done.isFinished(); }));
    EXPECT_FALSE(done.result()) << "a cancelled dialog printed nothing";
}

TEST_F(QtPrintingTest, RasterisesWithQtPdf)
{
    std::vector<RasterPage> pages;
    printing->rasterize(test::barPagesPdf(80, 60, 2), 72, RasterPages::all,
                        [&](RasterPage p) { pages.push_back(std::move(p)); });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NEAR(pages[0].width, 80 / 25.4 * 72, 1);
    EXPECT_EQ(pages[0].rgba.size(), pages[0].width * pages[0].height * 4);
}

TEST_F(QtPrintingTest, ARealQueueGetsARollPictureAndAnA4Sheet)
{
    const auto target = pdfQueue();
    if (!target)
        GTEST_SKIP() << "No cups-pdf queue named in VP_CUPS_PDF_QUEUE and VP_CUPS_PDF_OUT";
    bool listed = false;
    for (const auto& p : test::await(printing->listPrinters()))
        listed = listed || p.id == target->queue;
    ASSERT_TRUE(listed) << target->queue;

    // A receipt whose last line is 150 mm down, a slip shorter than the roll is wide, and one
    // whose page ends part-way into a dot, which the renderer leaves unpainted (17 mm).
    for (const double barMm : {150.0, 10.0, 17.0}) {
        SCOPED_TRACE(barMm);
        const auto before = pdfFiles(target->out);
        ASSERT_TRUE(test::await(printPdfDirect(printing, test::barPagesPdf(80, 200, 1, barMm), target->queue,
                                               uniqueJobName("Roll test"), RollPaper::roll80),
                                30000));
        const QByteArray printed = nextPrintedPdf(target->out, before);
        ASSERT_FALSE(printed.isEmpty());
        const auto sizes = test::pdfPageSizes(printed);
        ASSERT_EQ(sizes.size(), 1u);
        // 72 mm across in whole points, never turned.
        EXPECT_NEAR(sizes[0].width(), 72 / 25.4 * 72, 1);
        EXPECT_GE(sizes[0].height(), sizes[0].width());
        const auto pictures = test::pdfPictures(printed);
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(pictures[0].bitsPerComponent, 1);
        EXPECT_NEAR(pictures[0].width, 576, 1);
        EXPECT_NEAR(pictures[0].height, (barMm + 4) * 7.2 + kPageGapRows, 3);
        // What comes out ends with the bar: nothing is printed in the paper after it.
        std::vector<RasterPage> pages;
        rasterizePdf(printed, 203.2, RasterPages::all, [&](RasterPage p) { pages.push_back(std::move(p)); });
        ASSERT_EQ(pages.size(), 1u);
        const BitImage out = bitImageFromPixels(pages[0].rgba, pages[0].width, pages[0].height, pages[0].width);
        ASSERT_GT(out.rows.size(), 20u);
        for (std::size_t i = out.rows.size() - 20; i < out.rows.size(); ++i)
            EXPECT_EQ(std::count(out.rows[i].begin() + 8, out.rows[i].end() - 8, false), 0) << "row " << i;
    }
    {
        const auto before = pdfFiles(target->out);
        ASSERT_TRUE(test::await(
            printPdfDirect(printing, test::barPagesPdf(210, 297, 1), target->queue, uniqueJobName("A4 test"), std::nullopt),
            30000));
        const QByteArray printed = nextPrintedPdf(target->out, before);
        ASSERT_FALSE(printed.isEmpty());
        const auto sizes = test::pdfPageSizes(printed);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), 595, 1.5);
        EXPECT_NEAR(sizes[0].height(), 842, 1.5);
    }
}

} // namespace
} // namespace vp
