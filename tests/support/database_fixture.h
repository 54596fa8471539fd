#pragma once

// The shop's database on a fresh temporary folder, for the tests of the database layer and of
// the plain functions that run on it.

#include "database/app_database.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

namespace vp::test {

// The database object is made at once and, as in the program, opens its file on the first job:
// a new file is created and seeded then. Tests that prepare the file first (an old schema,
// garbage) do so before their first job.
class DatabaseFixture {
public:
    static constexpr std::int64_t kDefaultNowMs = 1'765'000'000'000;

    explicit DatabaseFixture(std::int64_t nowMs = kDefaultNowMs);
    virtual ~DatabaseFixture();
    DatabaseFixture(const DatabaseFixture&) = delete;
    DatabaseFixture& operator=(const DatabaseFixture&) = delete;

    db::AppDatabase& db() { return *db_; }

    // Runs a job on the database's worker and waits for its result, keeping events flowing.
    template <class F>
    auto run(F&& job)
    {
        return await(db_->run(std::forward<F>(job)));
    }

    // Closes the database object and makes a new one over the same folder, as a restart of the
    // program would; it opens the file again on its next job.
    void reopen();
    // Closes the database object; its lock on the folder goes with it.
    void close() { db_->closeDatabase(); }

    std::string databaseFile() const;
    // A connection straight on the file, for the test's own thread.
    std::unique_ptr<sql::Connection> openDirect() const;

    TempDir tmp;
    ManualClock clock;

private:
    std::unique_ptr<db::AppDatabase> db_;
};

// The number of rows in one of the shop's tables (the name is the test's own, never a user's).
std::int64_t rowCount(sql::Connection& c, const std::string& table);

// What a new shop holds, table by table.
struct ShopCounts {
    std::int64_t services = 0;
    std::int64_t garmentTypes = 0;
    std::int64_t prices = 0;
    std::int64_t settings = 0;
    std::int64_t outbox = 0;
    std::int64_t version = 0;
    bool operator==(const ShopCounts&) const = default;
};
ShopCounts shopCounts(sql::Connection& c);
// Exactly one seed of a new shop, at the present schema version, with nothing queued for sync.
ShopCounts oneSeed();
void PrintTo(const ShopCounts& counts, std::ostream* os);

} // namespace vp::test
