// What turning a receipt into the roll printer's dots costs: rasterizeForRollPrinter of an
// 80 mm page of 40 text lines at 576 dots (render, threshold, trim, join, write the 1-bit PDF),
// against a bare Qt PDF render of the same page at the same resolution in the same run. It runs
// off the UI thread before every direct roll print; the target is under 100 ms.

#include "platform/print/pdf_raster.h"
#include "platform/print/roll_printing.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <chrono>
#include <map>
#include <stdexcept>

namespace {

using vp::RasterPage;
using vp::RasterPages;

// The rasteriser of the real printing service, without printers.
class RasterOnly final : public vp::Printing {
public:
    QFuture<std::vector<vp::PrinterInfo>> listPrinters() override { throw std::logic_error("not here"); }
    QFuture<bool> printWithDialog(const std::string&, const QByteArray&) override { throw std::logic_error("not here"); }
    QFuture<bool> printDirect(const std::string&, const std::string&, const std::string&, const vp::PageFormat&,
                              const QByteArray&) override
    {
        throw std::logic_error("not here");
    }
    void rasterize(const QByteArray& pdf, double dpi, RasterPages pages,
                   const std::function<void(RasterPage)>& eachPage) override
    {
        vp::rasterizePdf(pdf, dpi, pages, eachPage);
    }
};

// An 80 mm roll page, as tall as its 40 lines: item, quantity and amount on each.
QByteArray receiptPage()
{
    constexpr double kWidth = 80 / 25.4 * 72;
    constexpr double kLine = 13;
    constexpr int kLines = 40;
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(kWidth, 16 + kLines * kLine + 16), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    writer.setResolution(72);
    QPainter p(&writer);
    QFont font("Noto Sans");
    font.setPointSizeF(9);
    p.setFont(font);
    for (int i = 0; i < kLines; ++i) {
        const double y = 16 + i * kLine;
        p.drawText(QRectF(6, y, kWidth - 90, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QString("%1 x Shirt, starched and pressed (line %2)").arg(1 + i % 4).arg(i + 1));
        p.drawText(QRectF(kWidth - 80, y, 74, kLine), Qt::AlignRight | Qt::AlignVCenter,
                   QString("%1.00").arg(1500 + 250 * i));
    }
    p.end();
    return pdf;
}

std::map<std::string, double> gMedianMs;

template <class F>
void measure(benchmark::State& state, const std::string& name, F work)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
    }
    std::sort(times.begin(), times.end());
    gMedianMs[name] = times[times.size() / 2];
    state.counters["median_ms"] = gMedianMs[name];
}

void BM_BareQtPdfRender(benchmark::State& state)
{
    const QByteArray pdf = receiptPage();
    const double dpi = vp::rollRasterDpi(vp::RollPaper::roll80);
    measure(state, "bare", [&] {
        QByteArray bytes = pdf;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        const QSizeF points = document.pagePointSize(0);
        const QImage image = document.render(0, (points * dpi / 72).toSize());
        benchmark::DoNotOptimize(image.constBits());
    });
}
BENCHMARK(BM_BareQtPdfRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_RasterizeForRollPrinter(benchmark::State& state)
{
    const QByteArray pdf = receiptPage();
    RasterOnly printing;
    int width = 0;
    measure(state, "roll", [&] {
        const auto out = vp::rasterizeForRollPrinter(printing, pdf, vp::RollPaper::roll80);
        width = static_cast<int>(out.format.width);
        benchmark::DoNotOptimize(out.pdf.constData());
    });
    if (width != 72)
        state.SkipWithError("the page did not come out 72 mm wide");
    if (gMedianMs.count("bare"))
        state.counters["roll_over_bare"] = gMedianMs["roll"] / gMedianMs["bare"];
}
BENCHMARK(BM_RasterizeForRollPrinter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    // Laying out text needs the GUI application; nothing is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
