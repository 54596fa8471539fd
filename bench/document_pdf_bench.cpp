// A receipt as the counter prints it: an 80 mm roll of 40 lines with the shop's logo and three
// payments, laid out and written as PDF, against a bare PDF writer page that holds the same
// text drawn line by line in the same font, in the same run.

#include "bench_support.h"
#include "documents/document_layout.h"
#include "documents/document_pdf.h"
#include "documents/document_theme.h"
#include "documents/receipt_layout.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

using namespace vp;

constexpr int kLines = 40;

std::map<std::string, double> gMedianMs;
// A fixed time from which all the order's dates are counted, so the receipt's contents are the
// same on every run.
const ManualClock gClock{1'765'000'000'000};

db::OrderItem line(int i)
{
    db::OrderItem item;
    item.id = "line-" + std::to_string(i);
    item.orderId = "o1";
    item.itemName = i % 3 == 0 ? "Trousers" : i % 3 == 1 ? "Shirt" : "Native attire (two-piece)";
    item.serviceName = i % 2 ? "Wash & Iron" : "Dry Clean";
    item.qty = 1 + i % 3;
    item.unitPrice = 1500 + 100 * (i % 7);
    item.tagNo = "0012-" + std::to_string(i + 1);
    if (i % 10 == 0)
        item.notes = "Stain on the collar";
    return item;
}

orders::OrderDetails receiptOrder()
{
    orders::OrderDetails d;
    d.order.id = "o1";
    d.order.number = "0012";
    d.order.receivedAt = sql::DateTime::fromMs(gClock.nowMs() - 86'400'000);
    d.order.dueAt = sql::DateTime::fromMs(gClock.nowMs() + 86'400'000);
    d.order.collectedAt = sql::DateTime::fromMs(gClock.nowMs());
    d.order.collectedHow = "customer";
    d.order.orderType = "walkin";
    d.customer.name = "Ada Obi";
    d.customer.phone = "2348031234567";
    d.creatorName = "Bisi";
    std::int64_t total = 0;
    for (int i = 0; i < kLines; ++i) {
        d.items.push_back(line(i));
        // Added up from the lines themselves, so the totals printed agree with the rows above
        // them.
        total += d.items.back().unitPrice * d.items.back().qty;
    }
    d.order.subtotal = d.order.total = d.order.paid = total;
    for (int i = 0; i < 3; ++i) {
        db::Payment p;
        p.id = "p" + std::to_string(i);
        p.method = i == 1 ? "pos" : "cash";
        // Whole division may leave a remainder, which goes to the last payment: a total of 100
        // splits into 33, 33 and 34. The three thus add up to the paid amount exactly.
        p.amount = total / 3 + (i == 2 ? total % 3 : 0);
        p.createdAt = sql::DateTime::fromMs(gClock.nowMs() - i * 3'600'000);
        d.payments.push_back(p);
    }
    return d;
}

documents::DocumentSettings receiptSettings()
{
    documents::DocumentSettings s;
    s.shopName = "Sparkle Cleaners";
    s.shopAddress = "1 Main Street, Lekki, Lagos";
    s.shopPhone = "0803 000 0000";
    s.paper = documents::Paper::roll80;
    s.userName = "Bisi";
    QImage logo(360, 180, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    logo.fill(QColor("#0E7C86"));
    QByteArray bytes;
    QBuffer b(&bytes);
    // The buffer writes into bytes and must be open before save can encode the PNG. No image file
    // is needed on disk.
    b.open(QIODevice::WriteOnly);
    logo.save(&b, "PNG");
    s.logo = bytes;
    return s;
}

// Every text of the receipt's column, one per line, as the bare page draws them.
std::vector<QString> columnTexts(const documents::Column& column)
{
    std::vector<QString> out;
    for (const auto& block : column.blocks) {
        // A row becomes one string, its label and value two spaces apart. Blocks of other kinds
        // are passed over, so the bare page carries text only.
        if (const auto* t = std::get_if<documents::TextBlock>(&block))
            out.push_back(QString::fromStdString(t->text));
        else if (const auto* r = std::get_if<documents::RowBlock>(&block))
            out.push_back(QString::fromStdString(r->label + "  " + r->value));
    }
    return out;
}

void BM_ReceiptPdf(benchmark::State& state)
{
    const auto details = receiptOrder();
    const auto settings = receiptSettings();
    // The result is not used; the call is here so that the first load of the theme happens before
    // the timing.
    documents::loadDocumentTheme();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const QByteArray pdf = documents::buildDocumentPdf(details, settings, true, gClock);
        const double seconds = secondsSince(start);
        // A document this small is taken as a failed build and stops the benchmark, so that a
        // quick failure does not count as a fast receipt.
        if (pdf.size() < 1000) {
            state.SkipWithError("no PDF came out");
            return;
        }
        addTime(state, times, seconds);
        state.counters["pdf_bytes"] = pdf.size();
    }
    keepMedian(state, gMedianMs, "receipt", times);
}

void BM_BarePdfWriterPage(benchmark::State& state)
{
    // Built from the same order and settings as the timed receipt, but before the loop: the bare
    // page pays for drawing the texts, not for laying them out.
    const auto texts = columnTexts(documents::receiptLayout(receiptOrder(), receiptSettings(), true, gClock));
    const QFont font = documents::loadDocumentTheme().font(8.5, false);
    const double width = documents::pageFormat(documents::Paper::roll80).width;
    // The first baseline is at 20 and each text moves down 12. With 100 texts the last one sits at
    // 1208 on a page 1230 high.
    const double height = 30 + 12.0 * texts.size();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the positions below are in the
        // same unit as the page size.
        writer.setResolution(72);
        // Set before the painter starts, so that the first page already has this size. The margins
        // are zero, so positions count from the page's edge.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        painter.setFont(font);
        double y = 20;
        for (const auto& t : texts) {
            painter.drawText(QPointF(8, y), t);
            y += 12;
        }
        // Ending the painter finishes the PDF. Left to the destructor, that work would fall after
        // the time is taken.
        painter.end();
        addTime(state, times, secondsSince(start));
    }
    keepMedian(state, gMedianMs, "bare", times);
    // The ratio needs the receipt's median, which is there when BM_ReceiptPdf, registered first,
    // has run. count is asked first because indexing the map would insert a zero.
    if (gMedianMs.count("receipt") && gMedianMs["bare"] > 0)
        state.counters["receipt_over_bare"] = gMedianMs["receipt"] / gMedianMs["bare"];
}

BENCHMARK(BM_ReceiptPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BarePdfWriterPage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    const auto receipt = gMedianMs.find("receipt");
    const auto bare = gMedianMs.find("bare");
    // The bare page is printed only as a comparison, so without a receipt figure it is left out as
    // well.
    if (receipt != gMedianMs.end()) {
        out << "  80 mm receipt, " << kLines << " lines, logo and 3 payments: " << fixed(receipt->second, 2) << " ms"
            << goalBelow(receipt->second, 50, "ms") << "\n";
        if (bare != gMedianMs.end() && bare->second > 0)
            out << "  a bare PDF writer page with the same text: " << fixed(bare->second, 2) << " ms, ratio "
                << fixed(receipt->second / bare->second, 2) << "\n";
    }
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment. The call must come
    // before the QGuiApplication, which reads the variable as it starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return vp::bench::runBenchmarks(argc, argv, nullptr, printSummary);
}
