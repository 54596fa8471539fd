#pragma once

// The services a shop sells, as the service editor and its order dialog change them. Every
// write checks for a manager or owner inside its own transaction.

#include "database/tables/services.h"
#include "pricing/price_list_writes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::pricing {

// "1 hour", "36 hours", "1 day", "2 days", "0 hours": days only for whole multiples of 24.
std::string hoursLabel(std::int64_t hours);

// An hours field as a whole number (blanks around it ignored), or the fallback when it is not
// one; 0 and negative numbers are taken.
std::int64_t hoursFromField(std::string_view text, std::int64_t fallback);

inline constexpr std::int64_t kDefaultNormalHours = 48;
inline constexpr std::int64_t kDefaultExpressHours = 24;
inline constexpr std::string_view kServiceNeedsName = "Give the service a name.";

// "Starch & Iron added. Set its prices under Items & prices."
std::string serviceAddedMessage(const std::string& name);
// The remove question: "Remove Starch?" and its text.
std::string removeServiceTitle(const std::string& name);
inline constexpr std::string_view kRemoveServiceText = "It will no longer appear on new orders. Old orders keep it.";

// The refusal with nothing written, or none when done. A new service comes after every stored
// one, removed ones included; its name is trimmed and its short code trimmed in capitals, none
// when blank. A blank name is refused.
std::optional<std::string> addService(sql::Connection& c, const Actor& actor, const std::string& name,
                                      std::int64_t normalHours, std::int64_t expressHours,
                                      const std::string& shortCode);
std::optional<std::string> updateService(sql::Connection& c, const Actor& actor, const std::string& serviceId,
                                         const std::string& name, std::int64_t normalHours,
                                         std::int64_t expressHours, const std::string& shortCode);
// Marks the service removed (its prices stay) and writes its "price" entry. A service removed
// already writes nothing.
std::optional<std::string> removeService(sql::Connection& c, const Actor& actor, const std::string& serviceId);
// sort = position in the list; services not in it keep theirs.
std::optional<std::string> saveServiceOrder(sql::Connection& c, const Actor& actor, const std::vector<std::string>& ids);

} // namespace vp::pricing
