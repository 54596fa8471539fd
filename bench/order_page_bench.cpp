// Opening a large order's page: 50 lines and 10 payments, in a shop whose activity log holds
// 200,000 entries. The time runs from the page being made until its first picture is drawn:
// the details read on the database worker, the page built from them and painted offscreen.
// Also the two halves alone (the details read on the calling thread, a paint of the built
// page), and the statement behind the collection reminders' "last reminded" over that log.

#include "bench_shop.h"
#include "bench_support.h"
#include "database/database_providers.h"
#include "customers/package_contents.h"
#include "database/tables/all_tables.h"
#include "documents/ui/document_screens.h"
#include "orders/collection_reminders.h"
#include "orders/order_details.h"
#include "orders/ui/order_detail_flows.h"
#include "orders/ui/order_detail_screen.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "shell/activity_log.h"
#include "shell/country_currency.h"
#include "shell/current_user.h"
#include "shell/staff.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::bench;

// Builds one shop database, then times a page opening against it together with the parts that make
// up that time. The two page benchmarks go through a Program, which stands in for the running
// application, while the other two call the order functions directly on a connection of their own.
// Setup leaves the order id and the manager in globals, and the benchmarks read them without
// checking, so prepareDatabase has to run first. The medians collect in gMedianMs under short
// keys, from which the summary takes whatever was measured.
constexpr int kLines = 50;
constexpr int kPayments = 10;
constexpr int kActivityEntries = 200'000;
constexpr int kReminderEvery = 25;   // one entry in 25 is a reminder: 8,000 of them
// 8,000 reminders over 3,000 orders go round twice and then part of a third time: orders 0 to
// 1,999 get three reminders and orders 2,000 to 2,999 get two.
constexpr int kRemindedOrders = 3'000; // the ready orders those reminders went to over two years
constexpr double kOpenGoalMs = 50.0;
// Chooses between the two closing remarks on the reminders line of the summary; it does not make a
// run fail.
constexpr double kQuoteThresholdMs = 50.0;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
std::string gOrderId;
db::User gManager;
double gGenerationSeconds = 0;
std::size_t gReminded = 0;
std::map<std::string, double> gMedianMs;

// A negative count gives a time in the future, which is how the package's end and the order's due
// time are made.
sql::DateTime secondsAgo(std::int64_t now, std::int64_t seconds) { return sql::DateTime::fromSeconds(now - seconds); }

// The order: a customer with a package that some lines draw on, 50 lines of varied items,
// services and speeds, some weighed, and 10 payments by the manager, one of them a refund.
std::string addLargeOrder(sql::Connection& c, std::int64_t now)
{
    // The rows go in by dependency: the customer, then the package that needs the customer's id,
    // then the order, and last the lines and payments that need the order's id. gManager must
    // already be filled, because the order and its payments store its id.
    constexpr std::int64_t kDay = 86'400;
    db::CustomersCompanion customer;
    customer.name = std::string("Adaeze Okonkwo-Bello");
    customer.phone = std::string("2348031234567");
    customer.address = std::string("14 Admiralty Way, Lekki Phase 1, Lagos");
    const std::string customerId = c.insertReturning(customer).id;

    customers::PackageAllowance shirts;
    shirts.items = {"shirt"};
    shirts.count = 20;
    // Runs from 10 days ago to 20 days ahead, so the package is current when the page opens.
    const std::string packageId =
        c.insertReturning(db::CustomerPackagesCompanion::insert(customerId, "Monthly shirts", 20'000,
                                                                secondsAgo(now, 10 * kDay), secondsAgo(now, -20 * kDay),
                                                                customers::encodePackageContents({shirts})))
            .id;

    const char* items[] = {"Shirt", "Trousers", "Suit (2 piece)", "Dress", "Duvet", "Bedsheet", "Curtain", "Agbada"};
    const char* services[] = {"Wash & Iron", "Dry clean", "Iron only"};
    std::int64_t subtotal = 0;
    std::vector<db::OrderItemsCompanion> lines;
    for (int l = 0; l < kLines; ++l) {
        const bool weighed = l % 8 == 4;
        const bool fromPackage = l % 12 == 0;
        const std::int64_t qty = weighed ? 1 : 1 + l % 4;
        // Prices climb from 500 to 2,250 in steps of 250 and start again every eight lines, in
        // step with the item names. A line on the package costs nothing.
        const std::int64_t price = fromPackage ? 0 : 500 + 250 * (l % 8);
        const std::optional<double> weight = weighed ? std::optional(3.5) : std::nullopt;
        // The order id is left blank because the order does not exist yet. It cannot be inserted
        // first, since it stores the subtotal that this loop adds up.
        auto line = db::OrderItemsCompanion::insert("", items[l % 8], services[l % 3], qty, price,
                                                    "0012-" + std::to_string(l + 1));
        if (weight)
            line.weightKg = *weight;
        if (l % 10 == 3)
            line.speed = std::string("express");
        if (fromPackage)
            line.customerPackageId = packageId;
        if (l % 7 == 0)
            line.notes = std::string("Stain on the left sleeve; handle with care");
        // Summed with the orders code's own function, which also takes the weight, so that the
        // stored subtotal agrees with how that code values a weighed line.
        subtotal += orders::lineAmount(price, qty, weight);
        lines.push_back(line);
    }

    // The subtotal is passed for the total as well, as this order carries no discount.
    auto order = db::OrdersCompanion::insert("0012", customerId, secondsAgo(now, -2 * kDay), subtotal, subtotal);
    order.status = std::string("ready");
    order.receivedAt = secondsAgo(now, 3 * kDay);
    order.readyAt = secondsAgo(now, kDay);
    order.notes = std::string("Customer asked for starch on the shirts");
    order.createdBy = gManager.id;
    std::int64_t paid = 0;
    std::vector<db::PaymentsCompanion> payments;
    for (int p = 0; p < kPayments; ++p) {
        // The first nine payments rise from 2,000 to 2,800 and come to 21,600. The tenth is the
        // refund of 1,000, so the order ends up with 20,600 paid.
        const std::int64_t amount = p == kPayments - 1 ? -1'000 : 2'000 + 100 * p;
        auto payment = db::PaymentsCompanion::insert("", p % 3 == 0 ? "cash" : p % 3 == 1 ? "transfer" : "card", amount);
        payment.receivedBy = gManager.id;
        if (amount < 0)
            payment.note = std::string("Button missing on one shirt");
        paid += amount;
        payments.push_back(payment);
    }
    // The order keeps the sum of its payments in a column of its own, so it has to be set from the
    // same amounts that are inserted below.
    order.paid = paid;
    const std::string orderId = c.insertReturning(order).id;
    // The order's id is known now, so the prepared lines and payments receive it just before they
    // are written.
    for (auto& line : lines) {
        line.orderId = orderId;
        c.insert(line);
    }
    for (auto& payment : payments) {
        payment.orderId = orderId;
        c.insert(payment);
    }
    return orderId;
}

// Two years of a shop's log: sign-ins and outs, order changes, payments' refunds and discounts,
// price changes, and now and then a reminder to one of the orders that waited.
void addActivity(sqlite3* db, std::int64_t now)
{
    // The LL suffix makes the span 64-bit from the start, as the multiplication by the entry index
    // below reaches about 12.6 trillion.
    constexpr std::int64_t kSpan = 730LL * 86'400;
    const std::string_view others[] = {shell::action::kSignIn,     shell::action::kSignOut,     shell::action::kItemsAdded,
                                       shell::action::kOrderEdited, shell::action::kCollectedBy, shell::action::kDiscount,
                                       shell::action::kRefund,     shell::action::kItemEdited,  shell::action::kPrice,
                                       shell::action::kMovedBack,  shell::action::kWrongPin,    shell::action::kPackageSold};
    // Keeps 200,000 inserts in one commit. SQLite refuses a BEGIN inside an open transaction, so
    // the connection must have none when this is called.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    SqlStatement entry(db, "INSERT INTO activity_log (id, created_at, updated_at, action, order_id, details, user_id) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kActivityEntries; ++i) {
        // Spaces the entries evenly, about 315 seconds apart, with the newest just before now.
        // Multiplying before dividing keeps the fraction; a step rounded to whole seconds would
        // drift by 0.36 seconds an entry.
        const std::int64_t at = now - kSpan + kSpan * i / kActivityEntries;
        entry.text(1, numbered("activity", i)).integer(2, at).integer(3, at);
        if (i % kReminderEvery == 0) {
            // Entry 75,000 is reminder 3,000 and comes back to order 0, so the reminders of one
            // order lie 75,000 entries apart.
            const int reminder = i / kReminderEvery;
            // Each order is reminded a few times, weeks apart.
            entry.text(4, std::string(shell::action::kReminder))
                .text(5, numbered("order", reminder % kRemindedOrders))
                .text(6, "Reminded Customer " + std::to_string(reminder) + " on WhatsApp: #" +
                             std::to_string(reminder % kRemindedOrders) + " ready since 3 February 2026");
        } else {
            // Twelve actions take turns by the entry's index. Four of them, the sign-ins,
            // sign-outs, price changes and wrong PINs, concern no order and get a null order id.
            const std::string action(others[static_cast<std::size_t>(i) % std::size(others)]);
            const bool aboutAnOrder = action != shell::action::kSignIn && action != shell::action::kSignOut &&
                                      action != shell::action::kPrice && action != shell::action::kWrongPin;
            entry.text(4, action);
            if (aboutAnOrder)
                entry.text(5, numbered("order", i % 60'000));
            else
                entry.null(5);
            entry.text(6, action + " details of entry " + std::to_string(i));
        }
        // Both branches have bound slots 4 to 6 by now, so the user is the last value the row
        // needs before it runs.
        entry.text(7, gManager.id).run();
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    // Has to come before the credentials are made, since it sets the iterations their hash uses. A
    // count this low makes the hashing take next to no time.
    shell::setDefaultPinHashIterations(3);
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    auto c = sql::Connection::open(gDatabaseFile, systemClock());
    // The clock starts after the empty database has been made and opened, so the reported seconds
    // cover filling it.
    const auto start = SteadyClock::now();
    const std::int64_t now = sql::DateTime::fromMs(systemClock().nowMs()).seconds();
    const auto credentials = shell::makePinCredentials("1234");
    // The manager comes first because the order, its payments and the log entries all store this
    // user's id.
    gManager = shell::addStaff(*c, "Bola Manager", credentials.hash, credentials.salt, "manager");
    gOrderId = addLargeOrder(*c, now);
    addActivity(c->handle(), now);
    gGenerationSeconds = secondsSince(start);
}

// The program as it starts: its folders, the document buttons the order page shows, the
// manager signed in.
struct Program {
    // The folder ends in the same "shop" that prepareDatabase gives to newShopDatabase, which is
    // how the program comes to read the filled database.
    Program() : paths(gScratchRoot + "/shop", gSqliteTempFolder)
    {
        usePaths(container, paths);
        documents::ui::registerDocumentScreens(registry);
        // Waits for the sign-in to finish, so the page does not open before there is a current
        // user.
        awaitFuture(container.read(shell::currentUserProvider)->signIn(gManager));
        window.resize(1000, 900);
        window.show();
        QCoreApplication::processEvents();
    }
    ~Program()
    {
        // The page goes before the container it reads from. Left to the window, its Qt parent, it
        // would be destroyed after dispose had already run. After close the pointer is null and
        // the delete does nothing.
        delete page;
        container.dispose();
    }

    // Makes the page and runs the event loop until it has built the order's content and laid
    // it out: the layouts of a new content are only set once the events they posted are handled,
    // and a picture taken before shows squeezed, empty cards.
    void open()
    {
        page = new orders::ui::OrderDetailScreen({container, gManager, registry, {}}, gOrderId, false,
                                                 orders::ui::defaultOrderDetailFlows(), &window);
        page->resize(window.size());
        page->show();
        // Sleeps until an event arrives and then looks again for the content widget, so the wait
        // for the database worker does not spin. There is no time limit: the loop ends when the
        // content exists.
        while (!page->findChild<QWidget*>("orderContent"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void close()
    {
        // A page has to be closed before the next open, which overwrites the pointer. Setting it
        // to null keeps the destructor from deleting the same page again.
        delete page;
        page = nullptr;
        // The page's readings are released once nothing watches them.
        QCoreApplication::processEvents();
    }

    FixedPaths paths;
    state::Container container;
    shell::ui::ScreenRegistry registry;
    QWidget window;
    orders::ui::OrderDetailScreen* page = nullptr;
};

void BM_OpenOrderPage(benchmark::State& state)
{
    // Made outside the loop, so starting the program and signing in are not timed. Each iteration
    // then opens a fresh page in the same window.
    Program program;
    std::vector<double> times;
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        program.open();
        // Grabbing the window renders it and its child page into a picture, which forces the first
        // paint to happen inside the timed stretch.
        const QPixmap picture = program.window.grab();
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(picture.cacheKey());
        // Read before close, which deletes the page. A page without details counts as 0 lines, so
        // the counter shows when the picture was of something else than the full order.
        lines = program.page->shownDetails() ? program.page->shownDetails()->items.size() : 0;
        program.close();
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "open", times);
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_LoadOrderDetails(benchmark::State& state)
{
    auto c = sql::Connection::open(gDatabaseFile, systemClock());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto details = orders::loadOrderDetails(*c, gOrderId);
        const double seconds = secondsSince(start);
        // An order that came back without its 50 lines and 10 payments would give a flattering
        // time, so the run stops with an error.
        if (!details || details->items.size() != static_cast<std::size_t>(kLines) ||
            details->payments.size() != static_cast<std::size_t>(kPayments)) {
            state.SkipWithError("the order did not load whole");
            return;
        }
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "load", times);
}

// A paint of the page once built: what every later picture of it costs.
void BM_PaintOpenPage(benchmark::State& state)
{
    Program program;
    program.open();
    // The customer's packages and the status section's readings arrive after the first picture.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        // Events are not processed between the pictures, so the iterations paint the page as it
        // stood when the loop began.
        const QPixmap picture = program.window.grab();
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(picture.cacheKey());
        addTime(state, times, seconds);
    }
    program.close();
    keepMedian(state, gMedianMs, "paint", times);
}

void BM_LastReminders(benchmark::State& state)
{
    auto c = sql::Connection::open(gDatabaseFile, systemClock());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto last = orders::selectLastReminders(*c);
        const double seconds = secondsSince(start);
        // Kept in a global because the summary prints the number of orders next to the time.
        gReminded = last.size();
        benchmark::DoNotOptimize(last.size());
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "reminders", times);
    state.counters["orders"] = static_cast<double>(gReminded);
}

// Manual timing counts the seconds each iteration reports, so closing the page between openings is
// left out. The opening gets the longest minimum time of the four.
BENCHMARK(BM_OpenOrderPage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadOrderDetails)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PaintOpenPage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LastReminders)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated an order of " << kLines << " lines and " << kPayments << " payments and " << kActivityEntries
        << " activity entries in " << fixed(gGenerationSeconds, 1) << " s\n";
    // A benchmark that was filtered out or stopped early has no median, and its line is skipped.
    if (const auto open = gMedianMs.find("open"); open != gMedianMs.end())
        out << "  opening the order's page, made to first picture: " << fixed(open->second, 3) << " ms"
            << goalBelow(open->second, kOpenGoalMs, "ms") << "\n";
    if (const auto load = gMedianMs.find("load"); load != gMedianMs.end())
        out << "    of which the details alone (loadOrderDetails on the calling thread): " << fixed(load->second, 3)
            << " ms\n";
    if (const auto paint = gMedianMs.find("paint"); paint != gMedianMs.end())
        out << "    a paint of the built page: " << fixed(paint->second, 3) << " ms\n";
    // The limit appears as a number in both remarks, so a new kQuoteThresholdMs needs new wording
    // too. A median of exactly 50 counts as over.
    if (const auto reminders = gMedianMs.find("reminders"); reminders != gMedianMs.end())
        out << "  last reminder of each order (selectLastReminders) over " << kActivityEntries << " entries, "
            << gReminded << " orders: " << fixed(reminders->second, 3) << " ms"
            << (reminders->second < kQuoteThresholdMs ? "  (quoted; under 50 ms)" : "  (quoted; over 50 ms)") << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the application object, because Qt picks its platform plugin while that object
    // is constructed.
    drawOffscreenUnlessChosen();
    QApplication app(argc, argv);
    kit::applyAppTheme(app, false);
    // Set before the first page is built, so that money and phone numbers are shown for one fixed
    // country whatever the machine's own settings are.
    shell::setCurrentCountry(shell::findCountry(std::string("NG")));
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
