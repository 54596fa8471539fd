#pragma once

// A shop of a chosen size (10,000 / 100,000 / 1,000,000 orders and half as many customers) as
// the program leaves it after years of trading: its database made by the program's own start
// (schema, indexes, triggers, seed), customers and orders written through the program's row
// types and connection, stages moved by setOrderStatus, and the activity log written by
// logActivity, each with the clock at the moment it happened. Never analyzed, as a shop's file
// is not. Generated once per size into a cache folder and copied to a working folder for a run,
// so the benches' writes never reach the cached file.

#include "bench_shop.h"
#include "bench_support.h"
#include "customers/phone_numbers.h"
#include "database/app_database.h"
#include "database/ids.h"
#include "database/settings_store.h"
#include "database/tables/customers.h"
#include "database/tables/orders.h"
#include "orders/order_stages.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sql/connection.h"
#include "shell/activity_log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::bench::sized {

inline constexpr std::int64_t kDaySeconds = 86'400;
// A busy shop takes about 300 orders a day: 1,000,000 orders are nine years of trading.
inline constexpr std::int64_t kSecondsBetweenOrders = 288;
// Orders per transaction while generating: big enough that the commits do not count, small
// enough that the cache of the connection holds a batch.
inline constexpr int kBatch = 50'000;

// A fixed, reproducible stream of numbers per generated row.
inline std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Given names and family names as a Nigerian shop in a big town meets them, with a few from
// abroad (Cyrillic, Greek, Chinese, accented Latin) so non-Latin texts meet real rows.
inline const std::array<const char*, 48> kFirstNames = {
    "Ngozi",  "Emeka",  "Chinedu", "Aisha",   "Tunde",   "Funke",  "Ibrahim", "Kemi",  "Bola",    "Uche",
    "Amaka",  "Segun",  "Yetunde", "Musa",    "Zainab",  "Obinna", "Ali",     "Alice", "Natalia", "Khalid",
    "Fatima", "Sadiq",  "Halima",  "Kunle",   "Tobi",    "Ifeoma", "Chioma",  "Dayo",  "Sola",    "Bisi",
    "Peter",  "Mary",   "John",    "Grace",   "Daniel",  "Esther", "Samuel",  "Ruth",  "Élodie",  "François",
    "Ольга",  "Иван",   "Νίκος",   "Ελένη",   "王伟",    "李娜",   "José",    "Zoë"};
inline const std::array<const char*, 48> kLastNames = {
    "Okafor",   "Adeyemi",  "Bello",     "Eze",      "Ogunleye", "Nwosu",   "Abubakar", "Okonkwo",
    "Balogun",  "Ibe",      "Lawal",     "Onyeka",   "Adebayo",  "Umar",    "Chukwu",   "Afolabi",
    "Okoro",    "Salami",   "Danjuma",   "Ogbonna",  "Akande",   "Yusuf",   "Obi",      "Nnaji",
    "Oyelaran", "Fashola",  "Aliyu",     "Ekwueme",  "Adewale",  "Mohammed", "Usman",   "Olatunji",
    "Johnson",  "Williams", "Brown",     "Smith",    "Dubois",   "Lefèvre", "García",   "Müller",
    "Иванова",  "Петров",   "Παπαδόπουλος", "Γεωργίου", "陈",    "张",      "O'Neil",   "Ade_Ola"};
// Family names that few customers share, made of three of these.
inline const std::array<const char*, 20> kSyllables = {"ba", "ko", "de", "mi", "tu", "ra", "ye", "lo", "nu", "si",
                                                       "fe", "go", "ja", "wu", "po", "ze", "ki", "ma", "ro", "di"};

inline std::string rareFamilyName(std::uint64_t r)
{
    std::string out;
    for (int i = 0; i < 3; ++i) {
        out += kSyllables[r % kSyllables.size()];
        r /= kSyllables.size();
    }
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// The name of customer i: most share one of 48 x 48 given and family names, one in sixteen has
// a family name that few others have.
inline std::string customerName(int i)
{
    const std::uint64_t r = mix(0xC057 + static_cast<std::uint64_t>(i));
    const std::string first = kFirstNames[r % kFirstNames.size()];
    if ((r >> 20) % 16 == 0)
        return first + " " + rareFamilyName(r >> 24);
    return first + " " + kLastNames[(r >> 8) % kLastNames.size()];
}

// Customer i's number as a cashier types it: distinct for every customer.
inline std::string typedPhone(int i)
{
    static const std::array<const char*, 6> prefixes = {"0803", "0806", "0813", "0816", "0703", "0905"};
    const auto n = static_cast<std::uint64_t>(i);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %03d %04d", prefixes[n % prefixes.size()],
                  static_cast<int>((n / prefixes.size() * 7919 % 10'000'000) / 10'000),
                  static_cast<int>((n / prefixes.size() * 7919 % 10'000'000) % 10'000));
    return buf;
}

inline std::string customerId(int i) { return numbered("customer", i); }

// What a shop of this size holds, and texts that find its rows.
struct Shop {
    int orders = 0;
    int customers = 0;
    std::int64_t activityRows = 0;
    std::int64_t nowSeconds = 0; // the end of the generated history
    double generationSeconds = 0;
    std::string cacheFolder;  // the generated shop, never written by a bench
    std::string folder;       // the working copy a run opens (the data folder of its AppDatabase)
    std::string file;         // the working copy's database file
};

inline std::string shopFile(const std::string& folder) { return folder + "/" + db::kDatabaseFileName; }

// Where a stage stands for an order received `age` seconds before the end of the history.
struct Fate {
    const char* status;  // its last stage, or "cancelled"
    std::int64_t readyAfter = 0;
    std::int64_t collectedAfter = 0;
    bool removed = false;
};

inline Fate fateOf(std::uint64_t r, std::int64_t age)
{
    Fate f{"collected"};
    f.readyAfter = kDaySeconds + static_cast<std::int64_t>(r % (2 * kDaySeconds));
    f.collectedAfter = f.readyAfter + 3600 + static_cast<std::int64_t>((r >> 17) % (10 * kDaySeconds));
    const int pick = static_cast<int>((r >> 40) % 1000);
    f.removed = (r >> 50) % 200 == 0;
    if (pick < 20)
        f.status = "cancelled";
    else if (age < f.readyAfter)
        f.status = pick < 600 ? "received" : "washing";
    else if (age < f.collectedAfter || pick < 30)
        f.status = "ready"; // waiting, or never fetched
    else if (pick < 35)
        f.status = "received"; // left behind in the first stage
    return f;
}

// The activity entries a shop writes besides its orders' own: sign-ins and sign-outs (kept 90
// days), and per order now and then a discount, a reminder, a hand-over to someone else.
inline void logOrderActivity(sql::Connection& c, ManualClock& clock, std::uint64_t r, const std::string& orderId,
                             const std::string& number, std::int64_t receivedAt, const Fate& fate,
                             std::int64_t& rows)
{
    const std::string user = "user-cashier";
    if (r % 4 == 0) {
        clock.set(receivedAt * 1000);
        shell::logActivity(c, shell::action::kDiscount, "NGN 500 discount (Regular (10%)) on #" + number, orderId, user);
        ++rows;
    }
    if (std::string(fate.status) != "cancelled" && (r >> 8) % 5 == 0) {
        clock.set((receivedAt + fate.readyAfter + 3 * kDaySeconds) * 1000);
        shell::logActivity(c, shell::action::kReminder, "Reminded on WhatsApp: #" + number, orderId, user);
        ++rows;
    }
    if (std::string(fate.status) == "collected" && (r >> 16) % 8 == 0) {
        clock.set((receivedAt + fate.collectedAfter) * 1000);
        shell::logActivity(c, shell::action::kCollectedBy, "Collected by a neighbour: #" + number, orderId, user);
        ++rows;
    }
}

inline void readMeta(const std::string& cacheFolder, Shop& shop)
{
    std::ifstream in(cacheFolder + "/meta.txt");
    in >> shop.orders >> shop.customers >> shop.activityRows >> shop.nowSeconds >> shop.generationSeconds;
    if (!in)
        throw std::runtime_error("unreadable " + cacheFolder + "/meta.txt");
}

// Writes the shop of `orders` orders into `cacheFolder` (made anew).
inline void generate(int orders, const std::string& cacheFolder, const std::string& sqliteTemp)
{
    const auto start = SteadyClock::now();
    std::filesystem::remove_all(cacheFolder);
    std::filesystem::create_directories(cacheFolder);
    const int customers = orders / 2;
    const std::int64_t now = systemClock().nowMs() / 1000;
    const std::int64_t firstAt = now - static_cast<std::int64_t>(orders) * kSecondsBetweenOrders - 3600;
    {
        // The program's own opening makes the schema, indexes, triggers and seed.
        const FixedPaths paths(cacheFolder, sqliteTemp);
        db::AppDatabase database(paths);
        awaitFuture(database.run([](sql::Connection&) {}));
        database.closeDatabase();
    }
    ManualClock clock(firstAt * 1000);
    auto c = sql::Connection::open(shopFile(cacheFolder), clock);
    c->execute("PRAGMA synchronous = OFF");
    c->execute("PRAGMA cache_size = -262144");

    const std::int64_t keepAllFrom = now - shell::kActivityKeepDays * kDaySeconds;
    const std::int64_t keepSignInsFrom = now - shell::kSignInKeepDays * kDaySeconds;
    std::int64_t activityRows = 0;

    // Customers join at the pace of the orders, two orders per customer.
    for (int from = 0; from < customers; from += kBatch) {
        c->transaction([&] {
            for (int i = from; i < std::min(customers, from + kBatch); ++i) {
                clock.set((firstAt + static_cast<std::int64_t>(i) * 2 * kSecondsBetweenOrders - 60) * 1000);
                db::CustomersCompanion set;
                set.id = customerId(i);
                set.name = customerName(i);
                set.phone = customers::normalisePhone(typedPhone(i)).value();
                set.updatedAt = c->now();
                if (mix(0xDE1 + static_cast<std::uint64_t>(i)) % 100 == 0)
                    set.deletedAt = std::optional<sql::DateTime>(c->now());
                c->insert(set);
            }
        });
        c->takeNotices();
    }

    for (int from = 0; from < orders; from += kBatch) {
        c->transaction([&] {
            for (int i = from; i < std::min(orders, from + kBatch); ++i) {
                const std::uint64_t r = mix(static_cast<std::uint64_t>(i));
                const std::int64_t at = firstAt + static_cast<std::int64_t>(i) * kSecondsBetweenOrders +
                                        static_cast<std::int64_t>(r % 60);
                const Fate fate = fateOf(r >> 3, now - at);
                // Half the orders come from one customer in ten, the regulars; every customer
                // placed has joined by then.
                const int joined = std::max(1, std::min(customers, i / 2 + 1));
                const int customer = (r >> 33) % 2 == 0 ? static_cast<int>((r >> 34) % ((joined + 9) / 10)) * 10 % joined
                                                        : static_cast<int>((r >> 34) % static_cast<std::uint64_t>(joined));
                char number[16];
                std::snprintf(number, sizeof number, "%04d", i + 1);
                const std::int64_t subtotal = 1'000 * static_cast<std::int64_t>(2 + (r >> 12) % 20);
                clock.set(at * 1000);
                auto row = db::OrdersCompanion::insert(number, customerId(customer),
                                                       sql::DateTime::fromSeconds(at + 2 * kDaySeconds), subtotal,
                                                       subtotal);
                const std::string id = db::newId(clock);
                row.id = id;
                row.createdBy = std::string("user-cashier");
                row.orderType = std::string("walkin");
                row.paid = std::string(fate.status) == "collected" ? subtotal : subtotal / 2;
                c->insert(row);

                const std::string status = fate.status;
                if (status == "cancelled") {
                    clock.set((at + 600) * 1000);
                    db::OrdersCompanion cancel;
                    cancel.updatedAt = c->now();
                    cancel.status = status;
                    cancel.cancelledAt = std::optional<sql::DateTime>(c->now());
                    cancel.cancelledBy = std::string("user-manager");
                    cancel.cancelReason = std::string("Customer changed their mind");
                    c->update(cancel, "id = ?", {id});
                } else if (status != "received") {
                    if (status == "washing" || status == "ready" || status == "collected") {
                        clock.set((at + fate.readyAfter / 2) * 1000);
                        orders::setOrderStatus(*c, id, "washing");
                    }
                    if (status == "ready" || status == "collected") {
                        clock.set((at + fate.readyAfter) * 1000);
                        orders::setOrderStatus(*c, id, "ready");
                    }
                    if (status == "collected") {
                        clock.set((at + fate.collectedAfter) * 1000);
                        orders::setOrderStatus(*c, id, "collected", std::string("customer"), std::nullopt);
                    }
                }
                if (fate.removed) {
                    // Removed on another device and brought here by sync.
                    db::OrdersCompanion gone;
                    gone.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(at + 5 * kDaySeconds));
                    c->update(gone, "id = ?", {id});
                }
                if (at >= keepAllFrom)
                    logOrderActivity(*c, clock, r >> 5, id, number, at, fate, activityRows);
            }
        });
        c->takeNotices();
    }

    // Eight sign-ins and sign-outs a day over the 90 days the log keeps them.
    c->transaction([&] {
        for (std::int64_t at = keepSignInsFrom + 3600; at < now; at += kDaySeconds / 8) {
            clock.set(at * 1000);
            shell::logActivity(*c, (at / 3600) % 2 ? shell::action::kSignIn : shell::action::kSignOut, "Signed in",
                               std::nullopt, std::string("user-cashier"));
            ++activityRows;
        }
        db::writeSetting(*c, "next_order_no", std::to_string(orders + 1));
    });
    c->takeNotices();
    c->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    c.reset();

    std::ofstream meta(cacheFolder + "/meta.txt");
    meta << orders << " " << customers << " " << activityRows << " " << now << " " << secondsSince(start) << "\n";
}

// The shop of `orders` orders in a working folder of its own, generated on the first call for
// that size (kept in `cacheRoot`/<orders>/shop for later runs) and copied afresh on each.
inline Shop shopOfSize(int orders, const std::string& cacheRoot, const std::string& sqliteTemp)
{
    Shop shop;
    const std::string base = cacheRoot + "/" + std::to_string(orders);
    shop.cacheFolder = base + "/shop";
    if (!std::filesystem::exists(shop.cacheFolder + "/meta.txt")) {
        std::cerr << "generating a shop of " << orders << " orders in " << shop.cacheFolder << " ..." << std::endl;
        generate(orders, shop.cacheFolder, sqliteTemp);
    }
    readMeta(shop.cacheFolder, shop);
    shop.folder = base + "/run";
    std::filesystem::remove_all(shop.folder);
    std::filesystem::create_directories(shop.folder);
    // The generator's last checkpoint emptied the change file: the database file is the whole shop.
    std::filesystem::copy_file(shopFile(shop.cacheFolder), shopFile(shop.folder));
    shop.file = shopFile(shop.folder);
    return shop;
}

} // namespace vp::bench::sized
