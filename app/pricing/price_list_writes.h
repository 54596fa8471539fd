#pragma once

// The writes of the price list: prices, items and services. The checked operations make their
// own role check against the actor's stored row and run as one transaction (a savepoint inside
// a caller's); the store/insert/change writers beneath them do neither and are for operations
// that already checked the actor inside their own transaction.

#include "database/tables/garment_types.h"
#include "database/tables/services.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::pricing {

// The signed-in user as the screen knew it; operations decide on the stored row.
using Actor = std::optional<db::User>;

// The refusal of every price-list write to anyone but an active manager or owner.
inline constexpr std::string_view kOnlyManagerChangesPrices = "Only the owner or a manager can change the price list.";

// Checks the actor inside the caller's transaction: the stored row, or the refusal.
struct CheckedActor {
    std::optional<db::User> user;
    std::optional<std::string> refusal;
};
CheckedActor checkPriceListManager(sql::Connection& c, const Actor& actor);

// Runs `write` in one transaction when the actor's stored row is an active manager or owner,
// handing it that row; the refusal otherwise. `write` returns its own refusal, or none.
template <class Write>
std::optional<std::string> writeAsPriceListManager(sql::Connection& c, const Actor& actor, Write&& write)
{
    return c.transaction([&]() -> std::optional<std::string> {
        const auto checked = checkPriceListManager(c, actor);
        if (checked.refusal)
            return checked.refusal;
        return write(*checked.user);
    });
}

// Gives the rows named in `ids` their place in it as their sort, for a manager or owner, in one
// transaction; rows not named keep theirs. The refusal when the actor may not.
template <class Companion>
std::optional<std::string> saveSortOrder(sql::Connection& c, const Actor& actor, const std::vector<std::string>& ids)
{
    return writeAsPriceListManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        const auto now = c.now();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            Companion set;
            set.sort = static_cast<std::int64_t>(i);
            set.updatedAt = now;
            c.update(set, "id = ?", {ids[i]});
        }
        return std::nullopt;
    });
}

// Upsert of the (garment type, service) pair: a row of the pair, live or removed, is updated
// and brought back (the pair keeps its id); otherwise one row is inserted.
void storePrice(sql::Connection& c, const std::string& garmentTypeId, const std::string& serviceId,
                std::int64_t normal, std::int64_t express);
// Removes the pair's live row; returns whether there was one.
bool takePriceOff(sql::Connection& c, const std::string& garmentTypeId, const std::string& serviceId);

// A new item at the end of the order (after every stored row, deleted ones included, unless a
// caller adding many passes the sort itself): name trimmed, category as given.
db::GarmentType insertGarmentType(sql::Connection& c, const std::string& name, const std::string& category, bool perKg,
                                  std::optional<std::int64_t> sort = std::nullopt);
// The largest sort of every garment type row, deleted ones included; 0 when there is none.
std::int64_t largestGarmentTypeSort(sql::Connection& c);

struct GarmentTypeChange {
    std::optional<std::string> name;     // stored trimmed
    std::optional<std::string> category; // stored trimmed
    std::optional<bool> active;
    std::optional<bool> perKg;
};
// Sets the given values and updated_at on the row; the number of rows changed.
std::int64_t changeGarmentType(sql::Connection& c, const std::string& id, const GarmentTypeChange& change);

// A new service after every stored one, removed ones included: name trimmed, short code
// trimmed in capitals or none when blank.
db::Service insertService(sql::Connection& c, const std::string& name, std::int64_t normalHours,
                          std::int64_t expressHours, const std::string& shortCode);

// "Shirt · Wash & Iron": the activity label of one price.
std::string priceLabel(const std::string& itemName, const std::string& serviceName);

// Checked operations: the refusal with nothing written, or none when done. With a label the
// change writes its "price" entry in the same transaction.
std::optional<std::string> setPrice(sql::Connection& c, const Actor& actor, const std::string& garmentTypeId,
                                    const std::string& serviceId, std::int64_t normal, std::int64_t express,
                                    const std::optional<std::string>& label = std::nullopt);
std::optional<std::string> removePrice(sql::Connection& c, const Actor& actor, const std::string& garmentTypeId,
                                       const std::string& serviceId,
                                       const std::optional<std::string>& label = std::nullopt);

} // namespace vp::pricing
