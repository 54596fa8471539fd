#include "customers/customer_records.h"

#include "database/search_index.h"
#include "shell/country_currency.h"
#include "support/database_fixture.h"
#include "support/keep_currency_and_country.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace vp;

// What one call made SQLite do, summed over the connection's prepared statements: steps of
// scans that go through a whole table or index, and sorts.
struct Work {
    std::int64_t fullScanSteps = 0;
    std::int64_t sorts = 0;
};

Work workOf(sql::Connection& c, const std::function<void()>& call)
{
    const auto counters = [&] {
        std::map<sqlite3_stmt*, Work> out;
        for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s; s = sqlite3_next_stmt(c.handle(), s))
            out[s] = {sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0),
                      sqlite3_stmt_status(s, SQLITE_STMTSTATUS_SORT, 0)};
        return out;
    };
    const auto before = counters();
    call();
    Work work;
    for (const auto& [statement, after] : counters()) {
        const auto was = before.find(statement);
        work.fullScanSteps += after.fullScanSteps - (was == before.end() ? 0 : was->second.fullScanSteps);
        work.sorts += after.sorts - (was == before.end() ? 0 : was->second.sorts);
    }
    return work;
}

// A shop of 2,400 customers named alike (so a common text is held by most of them), one
// rare name, and numbers that differ in their last digits.
class CustomerSearchPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        fx.run([](sql::Connection& c) {
            c.transaction([&] {
                for (int i = 0; i < 2400; ++i) {
                    db::CustomersCompanion row;
                    // Stored out of name order, as customers come in.
                    const int n = (i * 7919) % 2400;
                    row.name = "Customer " + std::to_string(10000 + n);
                    row.phone = "23480" + std::to_string(30000000 + n);
                    if (n % 25 == 0)
                        row.deletedAt = sql::DateTime::fromSeconds(1'700'000'000);
                    c.insert(row);
                }
                db::CustomersCompanion rare;
                rare.name = "Zuzu Okafor";
                rare.phone = "2347019876543";
                c.insert(rare);
            });
        });
        QElapsedTimer timer;
        timer.start();
        while (!fx.run([](sql::Connection& c) { return db::searchIndexReady(c); }) && timer.elapsed() < 60'000)
            test::pumpEvents(5);
    }

    test::KeepCurrencyAndCountry keep;
    test::DatabaseFixture fx;
};

TEST_F(CustomerSearchPlanTest, KeystrokesAndThePhoneCheckReadNoTableThroughAndTheListsSortOnlyWhatMatched)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t rows;
        bool sorts; // a few matching rows may be sorted; a list walked in name order is not
    };
    const Case cases[] = {
        {"the first list", "", 200, false},
        {"one letter", "c", 200, false},
        {"two letters", "zu", 1, false},
        {"a name most customers hold", "customer", 200, false},
        {"a name one customer holds", "okafor", 1, true},
        {"a name nobody holds", "nobody", 0, true},
        {"digits one customer holds", "0701 987", 1, true},
        {"digits most customers hold", "8030", 200, false},
    };
    fx.run([&](sql::Connection& c) {
        ASSERT_TRUE(db::searchIndexReady(c));
        for (const Case& k : cases) {
            std::size_t rows = 0;
            const Work work = workOf(c, [&] { rows = customers::searchCustomers(c, k.text).size(); });
            EXPECT_EQ(rows, k.rows) << k.what;
            EXPECT_EQ(work.fullScanSteps, 0) << k.what;
            if (!k.sorts) {
                EXPECT_EQ(work.sorts, 0) << k.what;
            }
        }
        for (const std::string phone : {"2348030000017", "2347019876543", "2348039999999"}) {
            const Work work = workOf(c, [&] { (void)customers::findCustomerByPhone(c, phone); });
            EXPECT_EQ(work.fullScanSteps, 0) << phone;
        }
    });
}

} // namespace
