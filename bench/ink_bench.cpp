// What the signature page's threshold slider costs when it is let go: for a 1200 × 900 picture
// (the size a chosen photo is decoded at), the threshold, the ink, the crop, the fitting to
// 480 × 180 and the PNG, all on the UI thread. The target is a median under 30 ms, so the
// slider answers at once.

#include "bench_support.h"

#include "documents/signature_ink.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp;

constexpr double kGoalMs = 30;

std::map<std::string, double> gMedianMs;

// A photographed signature: paper that is not quite white, lit unevenly and grainy, with a
// long looping signature in blue-black ink across most of it.
QImage signaturePhoto()
{
    QImage image(1200, 900, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int light = qMin(255, 225 + (x + y) / 140 + static_cast<int>(random.bounded(9)));
            row[x] = qRgb(light, light, light - 4);
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 34, 70), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(QPointF(120, 560));
    path.cubicTo(260, 160, 420, 760, 560, 420);
    path.cubicTo(640, 240, 700, 640, 820, 380);
    path.cubicTo(900, 200, 1000, 620, 1090, 300);
    p.drawPath(path);
    p.drawLine(QPointF(200, 690), QPointF(980, 650));
    return image;
}

void BM_RefreshInkAfterThreshold(benchmark::State& state)
{
    const QImage picture = documents::rgbaPixels(signaturePhoto());
    std::vector<double> times;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto start = bench::SteadyClock::now();
        const int threshold = documents::otsuThreshold(picture);
        const auto png = documents::refreshInk(picture, threshold);
        bench::addTime(state, times, bench::secondsSince(start));
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0)
        state.SkipWithError("no ink was found in the picture");
    bench::keepMedian(state, gMedianMs, "threshold+ink", times);
}
BENCHMARK(BM_RefreshInkAfterThreshold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_RefreshInkAtSlider(benchmark::State& state)
{
    const QImage picture = documents::rgbaPixels(signaturePhoto());
    std::vector<double> times;
    int threshold = 120;
    for (auto _ : state) {
        const auto start = bench::SteadyClock::now();
        const auto png = documents::refreshInk(picture, threshold);
        bench::addTime(state, times, bench::secondsSince(start));
        benchmark::DoNotOptimize(png);
        threshold = threshold == 120 ? 180 : 120;
    }
    bench::keepMedian(state, gMedianMs, "ink", times);
}
BENCHMARK(BM_RefreshInkAtSlider)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    bench::drawOffscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "\nSignature ink of a 1200 x 900 picture, median:\n";
    if (gMedianMs.count("threshold+ink"))
        std::cout << "  threshold, ink, crop, scale, PNG: " << bench::fixed(gMedianMs["threshold+ink"], 2) << " ms"
                  << bench::goalBelow(gMedianMs["threshold+ink"], kGoalMs, "ms") << "\n";
    if (gMedianMs.count("ink"))
        std::cout << "  ink, crop, scale, PNG at a slider threshold: " << bench::fixed(gMedianMs["ink"], 2) << " ms"
                  << bench::goalBelow(gMedianMs["ink"], kGoalMs, "ms") << "\n";
    return 0;
}
