/*
 * Gives each test device a real database and the matching credentials in memory, so a SyncEngine
 * can run on fx.db() while the test edits rows through run(). The constructor prepares both sides,
 * and useShop() later replaces the shop's part of them together once the server has answered. The
 * row writers take their times from the caller, which lets a test stage ties and late edits.
 * serverRow() and pullReply() build the server's side of a pull, and recordOf() reads a row back
 * as JSON for comparison.
 */
#pragma once

// A shop device for the sync tests: its own database file with sync switched on and
// credentials stored, and small writers of the rows the tests exchange.

#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "platform/record_envelope.h"
#include "support/database_fixture.h"
#include "sync/sync_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::test {

// Shared by all devices, so a record sealed by one can be opened by another. The parentheses
// matter: braces would make a string of two characters instead of 32 equal bytes.
inline const std::string kShopKey(32, '\x5a');

class SyncDevice {
public:
    // Credentials are filled before the job runs, since the job stores them from there. The index
    // and device secret are not stored yet; useShop() does that.
    explicit SyncDevice(std::string deviceId, std::int64_t nowMs = DatabaseFixture::kDefaultNowMs)
        : fx(nowMs)
    {
        credentials.shop = "shop-1";
        credentials.secret = "secret-1";
        credentials.device = std::move(deviceId);
        credentials.key = kShopKey;
        credentials.index = 1;
        fx.run([this](sql::Connection& c) {
            c.execute("UPDATE sync_state SET enabled = 1 WHERE id = 1");
            db::writeSetting(c, "sync_shop", credentials.shop);
            db::writeSetting(c, "sync_secret", credentials.secret);
            // The key is raw bytes in memory and Base64 text in the settings table, so code that
            // compares the two has to decode first.
            db::writeSetting(c, "sync_key", crypto::encodeBase64UrlNoPad(credentials.key));
            db::writeSetting(c, "sync_device", credentials.device);
            // The seed is the device's own business; the tests look at the rows they write.
            c.execute("DELETE FROM sync_outbox");
            return 0;
        });
    }

    // Stores the shop this device belongs to, as joining it would, with the device's own secret
    // from the server's reply.
    void useShop(const std::string& shop, const std::string& secret, int index, const std::string& deviceSecret)
    {
        // Memory and database change together, because tests pass credentials to the engine
        // directly while loadCredentials() reads the stored ones. The key and device id stay as
        // the constructor set them.
        credentials.shop = shop;
        credentials.secret = secret;
        credentials.index = index;
        credentials.deviceSecret = deviceSecret;
        fx.run([&](sql::Connection& c) {
            db::writeSettings(c, {{"sync_shop", shop},
                                  {"sync_secret", secret},
                                  {"sync_index", std::to_string(index)},
                                  {sync::kDeviceSecretKey, deviceSecret}});
            return 0;
        });
    }

    template <class F>
    auto run(F&& job)
    {
        return fx.run(std::forward<F>(job));
    }

    std::int64_t count(const std::string& sqlText, const sql::SqlArgs& args = {})
    {
        // Meant for queries that always give a row, such as COUNT(*), which yields 0 on an empty
        // table.
        return run([&](sql::Connection& c) { return c.query(sqlText, args).at(0).integer(0); });
    }
    std::string text(const std::string& sqlText, const sql::SqlArgs& args = {})
    {
        return run([&](sql::Connection& c) { return c.query(sqlText, args).at(0).text(0); });
    }

    DatabaseFixture fx;
    sync::SyncCredentials credentials;
};

// Integer division drops the rest: 1999 ms becomes 1.
inline std::int64_t secondsAt(std::int64_t ms) { return ms / 1000; }

inline void addCustomer(sql::Connection& c, const std::string& id, const std::string& name, const std::string& phone,
                        std::int64_t updatedSeconds)
{
    db::CustomersCompanion s;
    s.id = id;
    s.name = name;
    s.phone = phone;
    // Both times get the caller's second, so the row looks newly made and never edited, whatever
    // the fixture's clock says.
    s.createdAt = sql::DateTime::fromSeconds(updatedSeconds);
    s.updatedAt = sql::DateTime::fromSeconds(updatedSeconds);
    c.insert(s);
}

inline void addOrder(sql::Connection& c, const std::string& id, const std::string& number, const std::string& customerId,
                     std::int64_t updatedSeconds, std::int64_t discount = 0)
{
    // The date passed here is one day (86400 seconds) after the order's own time. The zeroes stay
    // until a test recomputes the totals.
    auto s = db::OrdersCompanion::insert(number, customerId, sql::DateTime::fromSeconds(updatedSeconds + 86400), 0, 0);
    s.id = id;
    s.discount = discount;
    s.createdAt = sql::DateTime::fromSeconds(updatedSeconds);
    s.updatedAt = sql::DateTime::fromSeconds(updatedSeconds);
    c.insert(s);
}

inline void addItem(sql::Connection& c, const std::string& id, const std::string& orderId, std::int64_t unitPrice,
                    std::int64_t qty, std::optional<double> weightKg, std::int64_t updatedSeconds)
{
    // The texts are fixed, as tests vary only quantity, price and weight. Adding an item leaves
    // the order row alone, so the caller recomputes its totals afterwards.
    auto s = db::OrderItemsCompanion::insert(orderId, "Shirt", "Wash", qty, unitPrice, "T1");
    s.id = id;
    s.weightKg = weightKg;
    s.createdAt = sql::DateTime::fromSeconds(updatedSeconds);
    s.updatedAt = sql::DateTime::fromSeconds(updatedSeconds);
    c.insert(s);
}

inline void addPayment(sql::Connection& c, const std::string& id, const std::string& orderId, std::int64_t amount,
                       std::int64_t updatedSeconds)
{
    // Writes the payment only; the order's paid amount changes when the caller recomputes it.
    auto s = db::PaymentsCompanion::insert(orderId, "cash", amount);
    s.id = id;
    s.createdAt = sql::DateTime::fromSeconds(updatedSeconds);
    s.updatedAt = sql::DateTime::fromSeconds(updatedSeconds);
    c.insert(s);
}

// A pulled row as the server sends it: the record sealed for its place.
inline sync::Json serverRow(const std::string& table, const std::string& id, std::int64_t u, const sync::Json& record,
                            std::int64_t s, const std::string& by, const std::string& key = kShopKey)
{
    sync::Json row = sync::Json::object();
    row["t"] = table;
    row["id"] = id;
    row["u"] = u;
    // The place is built from the same table and id that the row carries in the open, as in
    // customers/ca, so a record moved under another id no longer matches its seal. Passing another
    // key gives a row that the device cannot open.
    row["d"] = crypto::encryptRecord(key, record.dump(), table + "/" + id);
    // Sent as text, so 12 becomes "12", while u stays a number.
    row["s"] = std::to_string(s);
    row["by"] = by;
    return row;
}

inline sync::Json pullReply(std::vector<sync::Json> rows, bool more = false)
{
    sync::Json reply = sync::Json::object();
    // Set before the loop so that a reply without rows holds an empty array and not a missing
    // member.
    reply["rows"] = sync::Json::array();
    for (auto& r : rows)
        reply["rows"].push_back(std::move(r));
    reply["more"] = more;
    return reply;
}

// The record of one row as this device would send it.
inline sync::Json recordOf(sql::Connection& c, const std::string& table, const std::string& id)
{
    // The table must be one that findTable() knows, as the result is used at once.
    const sql::TableDef* def = db::findTable(table);
    // Settings rows are found by key, having no id. The select list follows the order of
    // def->columns, which the loop below relies on to pair values with names.
    const auto rows = c.query("SELECT " + def->selectList() + " FROM " + sql::quoteIdentifier(table) +
                                  (table == "settings" ? " WHERE key = ?" : " WHERE id = ?"),
                              {id});
    sync::Json record = sync::Json::object();
    // A missing row gives an empty object, which differs from the record of a stored row, so
    // comparisons notice the loss.
    if (rows.empty())
        return record;
    for (std::size_t i = 0; i < def->columns.size(); ++i) {
        const auto& v = rows[0].at(i);
        // Integers, doubles and texts keep their type. Whatever else the value holds becomes an
        // explicit null, so an empty column still appears in the record.
        if (const auto* n = std::get_if<std::int64_t>(&v))
            record[def->columns[i].name] = *n;
        else if (const auto* d = std::get_if<double>(&v))
            record[def->columns[i].name] = *d;
        else if (const auto* s = std::get_if<std::string>(&v))
            record[def->columns[i].name] = *s;
        else
            record[def->columns[i].name] = nullptr;
    }
    return record;
}

} // namespace vp::test
