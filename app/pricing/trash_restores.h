#pragma once

// Bringing deleted items, services and package definitions back from the Trash. Only the
// owner restores; each restore is one transaction and writes one activity entry.

#include "pricing/price_list_writes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp::pricing {

inline constexpr std::string_view kOnlyOwnerRestores = "Only the owner can restore from the Trash.";

// Prices removed this close to their item's deletion, before or after, come back with it.
inline constexpr std::int64_t kRestoreWindowSeconds = 120;

// The tables whose rows the Trash restores; the table names come from this list only.
enum class NamedTable { garmentTypes, services, packages };

// Whether a row of the table that is not deleted carries the name, both trimmed and compared
// in lower case. A row being restored is still deleted, so it never matches itself.
bool nameTakenByLiveRow(sql::Connection& c, NamedTable table, const std::string& name);

// The refusal with nothing written, or none when restored. An item that is live already writes
// nothing and is no refusal; a service or package that is live already carries its own name and
// is refused by it. Throws when the row is not on this device.
std::optional<std::string> restoreGarmentType(sql::Connection& c, const std::string& garmentTypeId, const Actor& actor);
std::optional<std::string> restoreService(sql::Connection& c, const std::string& serviceId, const Actor& actor);
std::optional<std::string> restorePackage(sql::Connection& c, const std::string& packageId, const Actor& actor);

// What the Trash says after a restore went through.
std::string garmentTypeRestoredMessage(const std::string& name);
std::string serviceRestoredMessage(const std::string& name);
std::string packageRestoredMessage(const std::string& name);

} // namespace vp::pricing
