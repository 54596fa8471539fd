// A click on an item tile of a large New order page: 50 lines, 40 items, the customer's 5
// packages. The click goes to the tile as mouse events; the time runs until the page's parts are
// rebuilt (the line added, the tile counts, the line tiles with their package texts) and the
// window has painted again, which must stay within two frames (33 ms).

#include "counter/ui/item_grid.h"
#include "counter/ui/line_tiles.h"
#include "platform/clock.h"
#include "pricing/price_list_providers.h"
#include "shell/country_currency.h"
#include "kit/theme.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::bench;

constexpr int kLines = 50;
constexpr int kPackages = 5;
constexpr int kGarmentTypes = 40;

std::vector<double> gSamplesMs;
double gHandleMs = 0; // of all samples: the click handled and the parts rebuilt, before painting

// The one source of item ids: the catalogue, the draft lines, the package allowances and the
// clicks all build theirs here, so they match as plain strings.
std::string garmentId(int n)
{
    return "garment-" + std::to_string(n);
}

// Members are initialized in the order they are declared, so clock must stay ahead of inputs, and
// container, state and inputs ahead of page, which refers to them. On the way out window goes
// first and takes grid and panel with it as their Qt parent, while the context they were built
// with still exists.
struct Page {
    Page()
    {
        container.overrideWithValue(pricing::deletedPricesProvider, pricing::PriceMapValue::data({}));
        for (const char* id : {"wash", "dry", "press"}) {
            db::Service s{};
            s.id = id;
            s.name = std::string(id) == "wash" ? "Wash & Iron" : id;
            inputs.services.push_back(s);
        }
        // Items 0 to 29 are clothes and 30 to 39 household, of which 37, 38 and 39 are priced per
        // kilogram. Each gets a price for all three services, 120 in total.
        for (int g = 0; g < kGarmentTypes; ++g) {
            db::GarmentType t{};
            t.id = garmentId(g);
            t.name = "Item number " + std::to_string(g);
            t.category = g < 30 ? "Clothes" : "Household";
            t.perKg = g >= 37;
            t.active = true;
            inputs.allGarmentTypes.push_back(t);
            inputs.orderableGarmentTypeIds.insert(t.id);
            inputs.garmentTypeNames[t.id] = t.name;
            for (const auto& s : inputs.services) {
                db::Price p{};
                p.garmentTypeId = t.id;
                p.serviceId = s.id;
                // From 500 for item 0 to 2,450 for item 39. The draft lines below repeat this
                // formula, so their unit prices agree with the list.
                p.normal = 500 + 50 * g;
                inputs.prices[{p.garmentTypeId, p.serviceId}] = p;
            }
        }
        inputs.speeds = {{"express", "Express", 50, std::nullopt, 8, false}, {"same", "Same day", 100, std::nullopt, 6, false}};
        // Package 0 began five days before the clock's time and package 4 one day before, and each
        // ends 30 days after it, so all five are running.
        for (int p = 0; p < kPackages; ++p) {
            customers::CustomerPackageView v;
            v.id = "package-" + std::to_string(p);
            v.name = "Package " + std::to_string(p);
            v.startsAt = sql::DateTime::fromMs(clock.nowMs() - (kPackages - p) * 86'400'000LL);
            v.endsAt = sql::DateTime::fromMs(clock.nowMs() + 30 * 86'400'000LL);
            for (int a = 0; a < 4; ++a) {
                customers::PackageAllowance allowance;
                // Neighbouring allowances share an item: package 0 covers the pairs 0-1, 1-2, 2-3
                // and 3-4, and package 1 goes on with 4-5. Together they reach items 0 to 20. The
                // entries of left are pushed in step with the allowances, so equal indexes belong
                // together.
                allowance.items = {garmentId(p * 4 + a), garmentId(p * 4 + a + 1)};
                allowance.count = 3;
                v.allowances.push_back(allowance);
                v.left.push_back(3);
            }
            inputs.customerPackages.push_back(v);
        }
        state.customer = db::Customer{};
        state.customer->id = "customer-1";
        for (int l = 0; l < kLines; ++l) {
            orders::DraftLine line;
            const int g = l % kGarmentTypes;
            line.garmentTypeId = garmentId(g);
            line.serviceId = inputs.services[l % 3].id;
            line.itemName = inputs.allGarmentTypes[g].name;
            line.serviceName = inputs.services[l % 3].name;
            line.unitPrice = 500 + 50 * g;
            line.qty = 1 + l % 4;
            if (l % 5 == 0)
                line.speed = l % 10 == 0 ? "express" : "same";
            if (g >= 37) {
                line.weightKg = 3.5;
                line.qty = 1;
            }
            state.lines.push_back(line);
        }

        window.resize(1280, 800);
        auto* row = new QHBoxLayout(&window);
        auto* left = new QScrollArea(&window);
        left->setWidgetResizable(true);
        grid = new counter::ui::ItemGrid(page);
        left->setWidget(grid);
        row->addWidget(left, 1);
        auto* right = new QScrollArea(&window);
        right->setWidgetResizable(true);
        right->setFixedWidth(400);
        panel = new counter::ui::OrderLinesPanel(page);
        right->setWidget(panel);
        row->addWidget(right);
        // Both widgets must exist before this, because a rebuild asked for through the context
        // calls them both through their pointers.
        grid->rebuild();
        panel->rebuild();
        window.show();
        // Lets the first layout and painting happen here, so the first timed click does not pay
        // for them.
        QCoreApplication::processEvents();
    }

    // A click on the item's tile, as the mouse gives it.
    void click(const std::string& id)
    {
        // Asked anew for each click, as the previous one rebuilt the grid. The rectangle is in the
        // grid's coordinates, while the event needs those of the child under its centre, hence the
        // mapping. The id must belong to a tile on the grid.
        const QRect r = grid->tileRect(id);
        QWidget* tiles = grid->childAt(r.center());
        const QPointF at = tiles->mapFrom(grid, r.center());
        QMouseEvent press(QEvent::MouseButtonPress, at, tiles->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, tiles->mapToGlobal(at), Qt::LeftButton, {}, {});
        // sendEvent delivers directly instead of queueing, so the handlers have run when click
        // returns. The release names the left button but lists none as held.
        QApplication::sendEvent(tiles, &press);
        QApplication::sendEvent(tiles, &release);
    }

    ManualClock clock{1'765'700'000'000};
    state::Container container;
    counter::CounterInputs inputs{clock};
    counter::NewOrderScreenState state;
    counter::ui::NewOrderPageContext page{container, state, inputs, [this] {
                                              grid->rebuild();
                                              panel->rebuild();
                                          }};
    QWidget window;
    counter::ui::ItemGrid* grid = nullptr;
    counter::ui::OrderLinesPanel* panel = nullptr;
};

void BM_TileClick(benchmark::State& state)
{
    Page page;
    // Steps through ten items, 0, 3, 6 up to 27, and then starts over.
    int n = 0;
    for (auto _ : state) {
        // Items already on the order, so the page keeps its 50 lines and each click merges.
        const std::string id = garmentId((n++ * 3) % 30);
        const auto start = SteadyClock::now();
        page.click(id);
        gHandleMs += secondsSince(start) * 1e3;
        // repaint paints before it returns, where update would only schedule it, so painting falls
        // inside the measured time.
        page.window.repaint();
        addTime(state, gSamplesMs, secondsSince(start));
    }
    state.counters["lines"] = static_cast<double>(page.state.lines.size());
}

BENCHMARK(BM_TileClick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void printSummary(std::ostream& out)
{
    // Empty when a filter left the benchmark out. Leaving here also keeps the average below from
    // dividing by zero.
    if (gSamplesMs.empty())
        return;
    // The two-frame goal is held against this slow end, not against the median.
    const double p99 = percentile(gSamplesMs, 99);
    out << "\nSummary\n  a tile click on a New order page of " << kLines << " lines, " << kGarmentTypes << " items and "
        << kPackages << " packages, handled and repainted: " << fixed(median(gSamplesMs), 2) << " ms median, "
        << fixed(p99, 2) << " ms at the 99th percentile" << goalBelow(p99, 33, "ms") << "\n";
    out << "  of which handling the click and rebuilding, on average: "
        << fixed(gHandleMs / static_cast<double>(gSamplesMs.size()), 2) << " ms\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which settles the platform plugin while it is constructed.
    drawOffscreenUnlessChosen();
    QApplication app(argc, argv);
    kit::applyAppTheme(app, false);
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    return runBenchmarks(argc, argv, nullptr, printSummary);
}
