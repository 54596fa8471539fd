/*
 * Builds, restarts and inspects a shop database over one temporary folder and one manual clock.
 * Both outlast the database object, so a reopened database finds the same file and the same time.
 * The free functions reduce a connection's tables to counts that a test can compare with a single
 * seed.
 */
#include "support/database_fixture.h"

#include "database/schema_steps.h"

#include <ostream>

namespace vp::test {

DatabaseFixture::DatabaseFixture(std::int64_t nowMs)
    : clock(nowMs), db_(std::make_unique<db::AppDatabase>(tmp.paths(), clock))
{
}

DatabaseFixture::~DatabaseFixture()
{
    // The database goes first, while the folder and clock it was given still exist.
    db_.reset();
}

void DatabaseFixture::reopen()
{
    // The old object lets go of the folder before the new one may take it.
    db_.reset();
    db_ = std::make_unique<db::AppDatabase>(tmp.paths(), clock);
}

std::string DatabaseFixture::databaseFile() const
{
    return db::resolveDatabaseFile(tmp.paths());
}

std::unique_ptr<sql::Connection> DatabaseFixture::openDirect() const
{
    return sql::Connection::open(databaseFile(), clock);
}

std::int64_t rowCount(sql::Connection& c, const std::string& table)
{
    // A table name cannot be a bound parameter, so it is quoted into the text.
    return c.query("SELECT COUNT(*) FROM " + sql::quoteIdentifier(table)).at(0).integer(0);
}

ShopCounts shopCounts(sql::Connection& c)
{
    ShopCounts n;
    n.services = rowCount(c, "services");
    n.garmentTypes = rowCount(c, "garment_types");
    n.prices = rowCount(c, "prices");
    n.settings = rowCount(c, "settings");
    n.outbox = rowCount(c, "sync_outbox");
    n.version = c.query("PRAGMA user_version").at(0).integer(0);
    return n;
}

ShopCounts oneSeed()
{
    // Values follow the field order of ShopCounts: 3 services, 40 garment types, 105 prices, 4
    // settings, 0 queued.
    return ShopCounts{3, 40, 105, 4, 0, db::kSchemaVersion};
}

// GoogleTest finds this by argument-dependent lookup and prints it when a comparison fails.
void PrintTo(const ShopCounts& n, std::ostream* os)
{
    *os << "{services " << n.services << ", garment types " << n.garmentTypes << ", prices " << n.prices
        << ", settings " << n.settings << ", queued " << n.outbox << ", version " << n.version << "}";
}

} // namespace vp::test
