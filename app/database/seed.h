#pragma once

// What a new shop starts with: three services, forty items with their prices, and the first
// settings.

#include "platform/sql/connection.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vp::db {

struct SeedGarment {
    const char* name;
    const char* category;
    const char* catalogCode;
    // Normal prices for Wash & Iron, Dry Clean and Iron Only; nullopt: no price row.
    std::array<std::optional<std::int64_t>, 3> prices;
};

const std::array<SeedGarment, 40>& seedGarments();
// One and a half times the normal price, rounded up to a multiple of 50.
std::int64_t seedExpressPrice(std::int64_t normal);

void seedServices(sql::Connection& c, const std::array<std::string, 3>& serviceIds);
void seedGarmentTypesAndPrices(sql::Connection& c, const std::array<std::string, 3>& serviceIds);
// Seeds the new shop, unless the file has services already (then it writes nothing and returns
// false). The create step runs it inside the transaction that makes the file.
bool seedNewDatabase(sql::Connection& c);

} // namespace vp::db
