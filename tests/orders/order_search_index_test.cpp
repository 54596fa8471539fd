/*
 * Checks that the order search gives the same rows in the same order whether the index or the
 * plain statements answer it. Each test builds a random shop with makeShop, changes the data in
 * one way (edits, a sync apply, a deleted index file, a restore, a rebuild with writes in
 * between), adds texts that aim at the changed rows, and ends in expectSameRows. That waits for
 * the index and runs compareSearches over all texts and three lists. The plain answer is the
 * reference, so a few tests also assert a result directly, in case both ways are wrong together.
 */
#include "orders/order_search_index_shop.h"

#include "backoffice/backups.h"
#include "backoffice/restore.h"
#include "database/search_index.h"
#include "shell/country_currency.h"
#include "support/database_fixture.h"
#include "support/keep_currency_and_country.h"
#include "sync/sync_apply.h"
#include "sync/sync_records.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTimeZone>

#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vp;
using sql::Connection;

// In seconds, as the shop generator takes it; the synced records below hold milliseconds and
// multiply by 1000.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

// The lists compared: every order but the cancelled ones, one stage, and the collected ones
// (sorted by collection time).
const std::vector<std::optional<std::string>>& comparedStatuses()
{
    static const std::vector<std::optional<std::string>> all = {std::nullopt, std::string("ready"),
                                                                std::string("collected")};
    return all;
}

// An index that is not ready leaves differences empty, which looks like success, so ready has to
// be checked first. The two counters show whether the searches found enough to compare.
struct Comparison {
    std::vector<std::string> differences;
    int textsWithRows = 0;
    int fullLists = 0;
    bool ready = false;
};

// Every text searched both ways on the worker, in one job; what differed is listed.
Comparison compareSearches(Connection& c, const std::vector<std::string>& texts)
{
    Comparison out;
    out.ready = db::searchIndexReady(c);
    if (!out.ready)
        return out;
    for (const auto& text : texts) {
        bool anyRows = false;
        for (const auto& status : comparedStatuses()) {
            // The indexed search has to run while the index is marked complete. searchOrdersPlain
            // clears that mark and sets it again, so the next round starts with the index in use.
            // Sharing one job also keeps writes from other jobs out from between the two answers.
            const auto indexed = test::orderIdsOf(orders::searchOrders(c, status, text));
            const auto plain = test::orderIdsOf(test::searchOrdersPlain(c, status, text));
            anyRows = anyRows || !plain.empty();
            // A full list was probably cut off at the limit, where a wrong order would also change
            // which rows appear. This counts once per text and list, textsWithRows once per text.
            if (plain.size() == static_cast<std::size_t>(orders::kOrderListLimit))
                ++out.fullLists;
            // Compares the ids in sequence, so the same rows in a different order count as a
            // difference too.
            if (indexed != plain) {
                std::ostringstream s;
                s << "\"" << text << "\" (" << status.value_or("any") << "): " << indexed.size() << " rows indexed, "
                  << plain.size() << " plain";
                out.differences.push_back(s.str());
            }
        }
        out.textsWithRows += anyRows ? 1 : 0;
    }
    return out;
}

struct ShopSize {
    std::uint32_t seed;
    int customers;
    int orders;
};

class OrderSearchIndex : public ::testing::TestWithParam<ShopSize>, public test::DatabaseFixture {
protected:
    void SetUp() override { shell::setCurrentCountry(shell::findCountry(std::string("NG"))); }

    void waitUntilReady()
    {
        // Asks up to 1000 times, each time in a job of its own. FAIL only leaves this function and
        // the caller carries on, which is why expectSameRows checks readiness again.
        for (int i = 0; i < 1000; ++i)
            if (run([](Connection& c) { return db::searchIndexReady(c); }))
                return;
        FAIL() << "the search index was never ready";
    }

    void makeShop()
    {
        const auto size = GetParam();
        shop = run([size](Connection& c) { return test::generateShop(c, size.seed, size.customers, size.orders, kNow); });
        // Needs the finished shop, since most texts are pieces cut from its names, phones and
        // numbers. The 100 random texts are joined by 23 fixed ones.
        texts = test::randomTexts(shop, size.seed + 1000, 100);
        waitUntilReady();
    }

    void expectSameRows(const std::string& when)
    {
        SCOPED_TRACE(when);
        // The changes a test just made may have left the index unfinished, so readiness from
        // makeShop does not carry over.
        waitUntilReady();
        const auto found = run([this](Connection& c) { return compareSearches(c, texts); });
        ASSERT_TRUE(found.ready);
        for (const auto& d : found.differences)
            ADD_FAILURE() << d;
        // The comparison means something only if many texts find rows and some fill the list.
        EXPECT_GT(found.textsWithRows, static_cast<int>(texts.size()) / 3);
        // With 123 texts the check above asks for at least 42 that find rows.
        EXPECT_GT(found.fullLists, 0);
    }

    test::KeepCurrencyAndCountry keep;
    test::GeneratedShop shop;
    // Tests append to this before expectSameRows, so that the rows they changed are searched for
    // as well.
    std::vector<std::string> texts;
};

TEST_P(OrderSearchIndex, FindsTheRowsOfThePlainStatement)
{
    makeShop();
    expectSameRows("as generated");
}

TEST_P(OrderSearchIndex, FindsThemAfterEditsAndRemovals)
{
    makeShop();
    const auto seed = GetParam().seed;
    run([this, seed](Connection& c) {
        std::mt19937 rng(seed + 7);
        const auto& first = test::generatedFirstNames();
        const auto& last = test::generatedLastNames();
        c.transaction([&] {
            for (int i = 0; i < 120; ++i) {
                // Draws can repeat, so one customer may be renamed, removed and brought back
                // within the same transaction, and the index must end up with the last state.
                const std::string& id = shop.customerIds[rng() % shop.customerIds.size()];
                db::CustomersCompanion set;
                switch (i % 4) {
                case 0:
                    set.name = first[rng() % first.size()] + " " + last[rng() % last.size()];
                    break;
                case 1:
                    set.phone = test::randomPhone(rng);
                    break;
                case 2:
                    set.deletedAt = sql::DateTime::fromSeconds(kNow);
                    break;
                default:
                    set.deletedAt = std::nullopt;
                    set.name = "Renamed " + std::to_string(i) + " Ali";
                    break;
                }
                c.update(set, "id = ?", {id});
            }
            for (int i = 0; i < 200; ++i) {
                const std::string& id = shop.orderIds[rng() % shop.orderIds.size()];
                db::OrdersCompanion set;
                switch (i % 4) {
                case 0:
                    set.number = test::randomNumber(rng, 9000 + i);
                    break;
                case 1:
                    set.deletedAt = sql::DateTime::fromSeconds(kNow);
                    break;
                case 2:
                    set.status = test::statuses()[rng() % test::statuses().size()];
                    break;
                default:
                    set.deletedAt = std::nullopt;
                    break;
                }
                c.update(set, "id = ?", {id});
            }
            // Some orders go altogether, and new ones come.
            for (int i = 0; i < 30; ++i)
                c.execute("DELETE FROM orders WHERE id = ?", {shop.orderIds[rng() % shop.orderIds.size()]});
            for (int i = 0; i < 40; ++i) {
                // The customer is drawn from the first 50, so a shop needs at least that many.
                auto set = db::OrdersCompanion::insert("NEW-" + std::to_string(i), shop.customerIds[rng() % 50],
                                                       sql::DateTime::fromSeconds(kNow + 86400), 1, 1);
                // Generated orders were received at kNow - 60 or earlier, and these at kNow + 1 to
                // kNow + 40, so reception times stay distinct and the order of the list stays
                // definite.
                set.receivedAt = sql::DateTime::fromSeconds(kNow + 1 + i);
                c.insert(set);
            }
        });
    });
    texts.push_back("new-");
    texts.push_back("renamed");
    expectSameRows("after edits and removals");
}

// A synced row as another device sends it: the stored row's columns, with some of them changed.
sync::Json recordOf(Connection& c, const std::string& table, const std::string& id,
              const std::vector<std::pair<std::string, sync::Json>>& changes)
{
    sync::Json record = sync::Json::object();
    const auto rows = c.query("SELECT * FROM " + table + " WHERE id = ?", {id});
    const auto& row = rows.at(0);
    // Nulls and integers keep their JSON type; any other value is sent as text.
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& v = row.at(i);
        if (sql::isNull(v))
            record[row.names()[i]] = nullptr;
        else if (const auto* n = std::get_if<std::int64_t>(&v))
            record[row.names()[i]] = *n;
        else
            record[row.names()[i]] = row.text(i);
    }
    // Applied last so that they win over the stored columns. A changed id turns the copy into a
    // record for a new row.
    for (const auto& [column, value] : changes)
        record[column] = value;
    return record;
}

TEST_P(OrderSearchIndex, FindsThemAfterSyncApplies)
{
    makeShop();
    const auto seed = GetParam().seed;
    run([this, seed](Connection& c) {
        std::mt19937 rng(seed + 11);
        std::vector<sync::PulledRow> rows;
        // A hundred seconds past kNow, in milliseconds; it serves both as the pulled row's time
        // and as updated_at in the records of existing rows.
        const std::int64_t u = (kNow + 100) * 1000;
        // In a shop of 1500 customers, i = 0 takes index 1 and i = 1 takes 7920 % 1500 = 420.
        for (int i = 0; i < 40; ++i) {
            // Each row once: a stride prime to the count never meets the same row twice.
            const std::string& id = shop.customerIds[(std::size_t(i) * 7919 + 1) % shop.customerIds.size()];
            rows.push_back({"customers", id, u,
                            recordOf(c, "customers", id,
                                     {{"name", i % 2 ? "Pulled Ali " + std::to_string(i) : "Олег Синхрон " + std::to_string(i)},
                                      {"phone", test::randomPhone(rng)},
                                      {"updated_at", u}}),
                            "dev-other"});
        }
        for (int i = 0; i < 40; ++i) {
            const std::string& id = shop.orderIds[(std::size_t(i) * 7919 + 1) % shop.orderIds.size()];
            rows.push_back({"orders", id, u,
                            recordOf(c, "orders", id, {{"number", "SYNC-" + std::to_string(i)}, {"updated_at", u}}),
                            "dev-other"});
        }
        // A new customer and a new order of theirs.
        sync::Json customer = recordOf(c, "customers", shop.customerIds.front(),
                                 {{"id", "pulled-customer"}, {"name", "Zoë Pulled"}, {"phone", "+234 809 000 1111"}});
        rows.push_back({"customers", "pulled-customer", u, customer, "dev-other"});
        // The copied order may be a removed, cancelled or collected one, so deleted_at and status
        // are set explicitly; otherwise the search at the end of the test might not list it.
        sync::Json order = recordOf(c, "orders", shop.orderIds.front(),
                              {{"id", "pulled-order"}, {"number", "P-0001"}, {"customer_id", "pulled-customer"},
                               {"received_at", (kNow + 5) * 1000}, {"deleted_at", nullptr}, {"status", "received"}});
        rows.push_back({"orders", "pulled-order", u, order, "dev-other"});
        // 40 customers, 40 orders and the new pair: all 82 must count as applied.
        EXPECT_EQ(sync::applyPulledRows(c, rows), static_cast<int>(rows.size()));
    });
    // Lower case against stored capitals, a second script, and 80900, which runs across the blank
    // in the phone's 809 000.
    for (const char* text : {"sync-", "pulled", "синхрон", "zoë p", "80900", "p-000"})
        texts.push_back(text);
    expectSameRows("after a sync apply");
    run([](Connection& c) {
        const auto rows = orders::searchOrders(c, std::nullopt, "zoë pulled");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().order.id, "pulled-order");
    });
}

TEST_P(OrderSearchIndex, FindsThemAfterTheIndexFileIsDeleted)
{
    makeShop();
    // The database is closed before its index file is removed; after reopen the index has to be
    // built again from the tables.
    close();
    db::removeSearchIndexFiles(tmp.paths().applicationSupportFolder());
    reopen();
    expectSameRows("after the index file was deleted");
    EXPECT_TRUE(fs::exists(fs::path(tmp.paths().applicationSupportFolder()) / db::kSearchIndexFileName));
}

TEST_P(OrderSearchIndex, FindsTheRestoredRowsAfterABackupIsRestored)
{
    makeShop();
    const std::string folder = tmp.paths().applicationSupportFolder();
    const std::string backupFolder = (fs::path(tmp.path()) / "backups").string();
    fs::create_directories(backupFolder);
    const std::string backup = run([&](Connection& c) { return backoffice::writeBackup(c, backupFolder, {tmp.paths().temporaryFolder(), QTimeZone::utc()});
    });
    // After the backup, rows change without changing how many there are: an index kept from
    // these would still count right for the restored file.
    run([this](Connection& c) {
        c.transaction([&] {
            // Every third row changes, 500 of 1500 customers for instance, and none is added or
            // removed.
            for (std::size_t i = 0; i < shop.customerIds.size(); i += 3) {
                db::CustomersCompanion set;
                set.name = "Later " + std::to_string(i);
                c.update(set, "id = ?", {shop.customerIds[i]});
            }
            for (std::size_t i = 0; i < shop.orderIds.size(); i += 3) {
                db::OrdersCompanion set;
                set.number = "LATER-" + std::to_string(i);
                c.update(set, "id = ?", {shop.orderIds[i]});
            }
        });
    });
    // Staging and applying both happen while the database is closed, and applyPendingRestore needs
    // what stageRestore has put in the folder.
    close();
    backoffice::stageRestore(backup, folder);
    backoffice::applyPendingRestore(folder);
    reopen();
    texts.push_back("later");
    expectSameRows("after a restore");
    // The comparison alone would also pass if nothing had been restored. Finding no "later" shows
    // that the renamed rows are gone from both the tables and the index.
    run([](Connection& c) { EXPECT_TRUE(orders::searchOrders(c, std::nullopt, "later").empty()); });
}

TEST_P(OrderSearchIndex, FindsThemWhileTheIndexIsBeingRebuilt)
{
    makeShop();
    run([](Connection& c) {
        // Restart, first step, check and writes share one job, so no other job can finish the
        // rebuild before the check. Both shops hold far more than 500 rows, so one step cannot
        // complete it.
        db::restartSearchIndexRebuild(c);
        db::rebuildSearchIndexStep(c, 500);
        // Not ready: the plain statements answer.
        EXPECT_FALSE(db::searchIndexReady(c));
        EXPECT_EQ(orders::searchOrders(c, std::nullopt, "ali").size(), static_cast<std::size_t>(orders::kOrderListLimit));
        // The rows hit are spread over the whole table, so the rebuild has to cope with changes to
        // rows it has already taken and to rows still ahead of it.
        c.execute("UPDATE customers SET name = 'Mid Rebuild ' || rowid WHERE rowid % 7 = 0");
        c.execute("UPDATE orders SET number = 'MID-' || rowid WHERE rowid % 11 = 0");
        db::rebuildSearchIndex(c);
    });
    texts.push_back("mid re");
    texts.push_back("mid-");
    expectSameRows("after a rebuild with writes between its steps");
}

// Each test runs once per shop. The seed fixes the shop, and with an offset the texts, edits and
// pulled rows, so a failing run can be repeated.
INSTANTIATE_TEST_SUITE_P(Shops, OrderSearchIndex,
                         ::testing::Values(ShopSize{1, 1500, 4000}, ShopSize{2, 400, 2500}),
                         [](const ::testing::TestParamInfo<ShopSize>& info) {
                             // The name comes from the seed alone, and test names must be unique,
                             // so another shop needs a seed of its own.
                             return "seed" + std::to_string(info.param.seed);
                         });

} // namespace
