// What a 30-piece order's garment tags cost to make: buildTagSheetPdf on 50 × 30 mm labels, on
// A4 sheets and on the 80 mm roll (that one with rasterizeForRollPrinter, as a direct roll print
// does), each against a bare Qt PDF writer run that draws the same texts on the same pages in
// the same run. Targets: under 150 ms for the labels and A4, under 600 ms for the roll.

#include "bench_support.h"
#include "documents/document_layout.h"
#include "documents/document_theme.h"
#include "documents/tag_layout.h"
#include "documents/tag_sheet.h"
#include "orders/tag_codes.h"
#include "platform/print/pdf_raster.h"
#include "platform/print/roll_printing.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::bench;

// Used only in the heading that printSummary writes. thirtyPieces holds its own 30, so a change
// here alone alters the printed count and not the order being timed.
constexpr int kPieces = 30;

// Filled by measure through keepMedian under a key for each benchmark, and read by printSummary.
// The benchmark functions and printSummary spell the keys separately, so they have to be changed
// together or the figure drops out of the summary.
std::map<std::string, double> gMedianMs;

// The rasteriser of the real printing service, without printers.
class RasterOnly final : public Printing {
public:
    // The three calls that would need a printer throw from the call itself, not through the
    // future, so a benchmark that strays into them stops at once.
    QFuture<std::vector<PrinterInfo>> listPrinters() override { throw std::logic_error("not here"); }
    QFuture<bool> printWithDialog(const std::string&, const QByteArray&) override { throw std::logic_error("not here"); }
    QFuture<bool> printDirect(const std::string&, const std::string&, const std::string&, const vp::PageFormat&,
                              const QByteArray&) override
    {
        throw std::logic_error("not here");
    }
    void rasterize(const QByteArray& pdf, double dpi, RasterPages pages,
                   const std::function<void(RasterPage)>& eachPage) override
    {
        rasterizePdf(pdf, dpi, pages, eachPage);
    }
};

// Ten lines of one to five pieces: shirts, a weighed duvet, express suits and noted gowns.
orders::OrderDetails thirtyPieces()
{
    orders::OrderDetails d;
    d.order.id = "o1";
    d.order.number = "B0412";
    d.order.dueAt = sql::DateTime::fromSeconds(1'765'286'400);
    d.customer.name = "Ada Obi";
    // Number of the next free piece, counted from 1 across all the lines, so that the tag ranges
    // follow on without gaps.
    int piece = 1;
    const int quantities[] = {5, 4, 3, 3, 1, 2, 4, 3, 2, 3};
    for (int i = 0; i < 10; ++i) {
        db::OrderItem item;
        item.id = "line-" + std::to_string(i);
        item.orderId = "o1";
        item.itemName = i % 4 == 0 ? "Shirt" : i % 4 == 1 ? "Suit (two-piece)" : i % 4 == 2 ? "Gown" : "Duvet";
        if (i % 4 == 3)
            item.weightKg = 2.5;
        item.serviceName = i % 2 ? "Dry Clean" : "Wash & Iron";
        item.serviceId = std::string(i % 2 ? "dry" : "wash");
        // A weighed line counts as one piece whatever the table says, so entries 3 and 7 go unused
        // and the loop makes 5+4+3+1+1+2+4+1+2+3 = 26 pieces.
        item.qty = i % 4 == 3 ? 1 : quantities[i];
        if (i % 4 == 1)
            item.speed = std::string("express");
        if (i % 4 == 2)
            item.notes = std::string("Stain on the left sleeve, a button missing");
        // Both ends belong to the range: the first line covers 1 to 5, the second 6 to 9. It has
        // to be built before piece moves on.
        item.tagNo = "B0412-" + std::to_string(piece) + " to " + std::to_string(piece + item.qty - 1);
        piece += static_cast<int>(item.qty);
        d.items.push_back(item);
    }
    // Two more shirts to make thirty.
    db::OrderItem last = d.items.front();
    // The copied first line is a washed shirt with no weight, speed or notes. Its id, quantity and
    // tag range are replaced so that it doesn't repeat line-0.
    last.id = "line-last";
    // piece stands at 27 here, so 26 are used and this line takes the remaining 4, numbered 27 to
    // 30. The total stays 30 if the table changes, provided the loop leaves at least one piece
    // over.
    last.qty = 30 - (piece - 1);
    last.tagNo = "B0412-" + std::to_string(piece) + " to 30";
    d.items.push_back(last);
    return d;
}

documents::TagSettings settingsFor(documents::TagSize size)
{
    documents::TagSettings s;
    s.style = size == documents::TagSize::label50x30 ? documents::TagStyle::label : documents::TagStyle::receipt;
    s.size = size;
    s.code = documents::TagCode::qr;
    // The keys are the serviceId values set in thirtyPieces; a service added there needs its entry
    // here too.
    s.serviceCodes = {{"wash", "WI"}, {"dry", "DC"}};
    return s;
}

documents::DocumentSettings shop()
{
    documents::DocumentSettings s;
    s.shopName = "Sparkle Cleaners";
    return s;
}

// The texts of each tag as the bare writer draws them, one line each.
std::vector<std::vector<QString>> tagTexts(const orders::OrderDetails& d, const documents::TagSettings& settings)
{
    std::vector<std::vector<QString>> out;
    for (const auto& tag : orders::assignTagCodes(d)) {
        const auto face = documents::tagFace(tag, d, settings);
        // barePdf picks the bold font and the wider line step by position, so the order number and
        // piece must stay second in this list. The shop and customer names are literals that
        // repeat those in shop() and thirtyPieces().
        out.push_back({"Sparkle Cleaners", QString::fromStdString(d.order.number + "  " + face.piece),
                       QString::fromStdString(face.code),
                       QString::fromStdString(face.serviceCode + (face.speed ? " · " + *face.speed : "")),
                       "Ada Obi", QString::fromStdString(face.item + (face.notes.empty() ? "" : " · " + face.notes)),
                       "Mon 08 Dec"});
    }
    return out;
}

// The same texts on the same pages, drawn by a bare PDF writer: one page per tag, or on A4 the
// cells' texts at their places.
QByteArray barePdf(const std::vector<std::vector<QString>>& tags, documents::TagSize size, double rollHeight)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the page sizes, text positions and
    // steps below are all in points.
    writer.setResolution(72);
    const bool a4 = size == documents::TagSize::a4;
    const double width = a4 ? 595.28 : documents::tagWidthMm(size) * documents::kPointsPerMm;
    // rollHeight is in points and counts only where the size has no fixed height. It is divided
    // into millimetres because the whole expression is multiplied back into points.
    const double height = a4 ? 841.89
                             : documents::tagHeightMm(size).value_or(rollHeight / documents::kPointsPerMm) *
                                   documents::kPointsPerMm;
    // Set before the painter starts, so that the first page already has this size.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    const auto& theme = documents::loadDocumentTheme();
    const QFont bold = theme.font(9, true);
    const QFont regular = theme.font(6, false);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        double x = 6;
        double y = 10;
        if (a4) {
            // An A4 page holds 21 cells, three across and seven down. Tag 20 lands in column 2,
            // row 6, at x = 377.2 and y = 672.2; tag 21 is cell 0 again and opens the second page.
            // The first page exists as soon as painting starts, hence the test for i > 0.
            const int cell = static_cast<int>(i % 21);
            if (i > 0 && cell == 0)
                writer.newPage();
            x = 20 + (cell % 3) * 178.6;
            y = 26 + (cell / 3) * 107.7;
        } else if (i > 0) {
            writer.newPage();
        }
        for (std::size_t line = 0; line < tags[i].size(); ++line) {
            p.setFont(line == 1 ? bold : regular);
            p.drawText(QPointF(x, y), tags[i][line]);
            // With seven texts starting at y = 10, the baselines fall at 10, 18, 30, 38, 46, 54
            // and 62.
            y += line == 1 ? 12 : 8;
        }
    }
    // Ending the painter finishes the PDF; before that, bytes would lack its closing part.
    p.end();
    return bytes;
}

// Times each call of work by hand, so the size check and the counters stay outside the figure.
// work must return the finished PDF, since whatever it leaves undone is not timed.
template <class F>
void measure(benchmark::State& state, const std::string& key, F work)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const QByteArray pdf = work();
        const double seconds = secondsSince(start);
        if (pdf.size() < 500) {
            state.SkipWithError("no PDF came out");
            // A range-for benchmark loop has to be left explicitly after SkipWithError. Returning
            // also passes over keepMedian, so a failed run stores no median.
            return;
        }
        addTime(state, times, seconds);
        state.counters["pdf_bytes"] = pdf.size();
    }
    keepMedian(state, gMedianMs, key, times);
}

QByteArray sheet(documents::TagSize size)
{
    // Built on the first call and shared by all the tag sheet benchmarks, so the first timed call
    // carries that cost and later ones don't. The settings are made anew in each call.
    static const auto order = thirtyPieces();
    static const auto tags = orders::assignTagCodes(order);
    auto future = documents::buildTagSheetPdf(order, shop(), tags, settingsFor(size));
    future.waitForFinished();
    return future.result();
}

void BM_TagSheet_Labels50x30(benchmark::State& state)
{
    measure(state, "labels", [] { return sheet(documents::TagSize::label50x30); });
}

void BM_TagSheet_A4(benchmark::State& state)
{
    measure(state, "a4", [] { return sheet(documents::TagSize::a4); });
}

void BM_TagSheet_Roll80Rasterised(benchmark::State& state)
{
    RasterOnly printing;
    measure(state, "roll80", [&] {
        // The timed work covers both steps, building the PDF and turning it into the raster
        // version.
        return rasterizeForRollPrinter(printing, sheet(documents::TagSize::roll80), RollPaper::roll80).pdf;
    });
}

// The order and its texts are prepared before timing starts, so only drawing, and rasterising
// where asked, is measured. The 240 is the roll page height in points, about 85 mm.
void bare(benchmark::State& state, documents::TagSize size, const std::string& key, bool rasterise)
{
    const auto order = thirtyPieces();
    const auto texts = tagTexts(order, settingsFor(size));
    RasterOnly printing;
    measure(state, key, [&] {
        const QByteArray pdf = barePdf(texts, size, 240);
        return rasterise ? rasterizeForRollPrinter(printing, pdf, RollPaper::roll80).pdf : pdf;
    });
}

void BM_Bare_Labels50x30(benchmark::State& state) { bare(state, documents::TagSize::label50x30, "bare_labels", false); }
void BM_Bare_A4(benchmark::State& state) { bare(state, documents::TagSize::a4, "bare_a4", false); }
void BM_Bare_Roll80Rasterised(benchmark::State& state) { bare(state, documents::TagSize::roll80, "bare_roll80", true); }

// Manual time makes the library use the seconds measured around work. Each benchmark is registered
// next to its bare counterpart, so the two run one after the other under similar conditions.
BENCHMARK(BM_TagSheet_Labels50x30)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Bare_Labels50x30)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TagSheet_A4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Bare_A4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TagSheet_Roll80Rasterised)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_Roll80Rasterised)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians), a sheet of " << kPieces << " tags\n";
    const auto line = [&](const std::string& what, const std::string& ours, const std::string& raw, double goal) {
        const auto o = gMedianMs.find(ours);
        // A benchmark that was filtered out or failed has no median, and its line is left out. If
        // only the bare run is missing, the line appears without a ratio.
        if (o == gMedianMs.end())
            return;
        out << "  " << what << ": " << fixed(o->second, 2) << " ms" << goalBelow(o->second, goal, "ms");
        const auto r = gMedianMs.find(raw);
        // The ratio is our time over the bare one: 90 ms against 30 ms gives 3, so lower is
        // better. The test for zero keeps the division valid.
        if (r != gMedianMs.end() && r->second > 0)
            out << "; bare PDF writer " << fixed(r->second, 2) << " ms, ratio " << fixed(o->second / r->second, 2);
        out << "\n";
    };
    line("50 x 30 mm labels", "labels", "bare_labels", 150);
    line("A4 sheets", "a4", "bare_a4", 150);
    line("80 mm roll with rasterizeForRollPrinter", "roll80", "bare_roll80", 600);
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which chooses its platform plugin when constructed. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return vp::bench::runBenchmarks(argc, argv, nullptr, printSummary);
}
