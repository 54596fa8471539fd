#pragma once

// Activity-log rows made up for tests of jobs that read the log in steps: entries written now,
// entries a sync applies with older dates, removed and deleted entries, all from a seeded
// generator so a failing case can be run again.

#include "database/tables/activity_log.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vp::test {

class GeneratedActivityLog {
public:
    explicit GeneratedActivityLog(unsigned seed) : rng_(seed) {}

    // One row with the given created_at (whole seconds); any other column as a sync would carry it.
    static void insert(sql::Connection& c, const std::string& action, std::int64_t createdAtS,
                       std::optional<std::string> orderId = std::nullopt)
    {
        auto entry = db::ActivityLogCompanion::insert(action, action + " at " + std::to_string(createdAtS));
        entry.createdAt = sql::DateTime::fromSeconds(createdAtS);
        entry.updatedAt = sql::DateTime::fromSeconds(createdAtS);
        entry.orderId = std::move(orderId);
        c.insert(entry);
    }

    // count rows dated between maxAgeDays ago and now, actions and orders drawn at random.
    void insertMany(sql::Connection& c, int count, std::int64_t nowS, int maxAgeDays)
    {
        static const char* const actions[] = {"sign_in", "sign_out", "reminder", "reminder", "refund", "wrong_pin"};
        std::uniform_int_distribution<int> pickAction(0, static_cast<int>(std::size(actions)) - 1);
        std::uniform_int_distribution<std::int64_t> pickAge(0, std::int64_t(maxAgeDays) * 86'400);
        std::uniform_int_distribution<int> pickOrder(0, 40);
        c.transaction([&] {
            for (int i = 0; i < count; ++i) {
                const std::string action = actions[pickAction(rng_)];
                std::optional<std::string> order;
                const int o = pickOrder(rng_);
                if (o > 0) // some entries belong to no order
                    order = "order-" + std::to_string(o);
                insert(c, action, nowS - pickAge(rng_), order);
            }
        });
    }

    // Deletes about one row in `oneIn`, as a sync of another device's prune would.
    void deleteSome(sql::Connection& c, int oneIn)
    {
        const auto ids = drawIds(c, oneIn);
        c.transaction([&] {
            for (const auto& id : ids)
                c.execute("DELETE FROM activity_log WHERE id = ?", {id});
        });
    }

    // Sets deleted_at on about one row in `oneIn`.
    void removeSome(sql::Connection& c, int oneIn, std::int64_t nowS)
    {
        const auto ids = drawIds(c, oneIn);
        c.transaction([&] {
            for (const auto& id : ids)
                c.execute("UPDATE activity_log SET deleted_at = ? WHERE id = ?", {nowS, id});
        });
    }

    std::mt19937& rng() { return rng_; }

private:
    std::vector<std::string> drawIds(sql::Connection& c, int oneIn)
    {
        std::uniform_int_distribution<int> pick(0, oneIn - 1);
        std::vector<std::string> out;
        for (const auto& row : c.query("SELECT id FROM activity_log ORDER BY rowid"))
            if (pick(rng_) == 0)
                out.push_back(row.text(0));
        return out;
    }

    std::mt19937 rng_;
};

} // namespace vp::test
