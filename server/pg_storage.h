#pragma once

// The sync server's storage in a PostgreSQL database, which several server processes may share.
// Each request takes a connection from a small pool. The pushes of one shop queue on the shop's
// row, so its positions become visible in order and a pull never passes a position that a
// later commit fills; pushes of different shops run side by side. A pull reads one snapshot.
// Every value travels as a bound parameter.

#include "storage.h"

#include <memory>
#include <string>

namespace vp::syncserver {

// Connects to the database at the URL ("postgresql://user@host:port/dbname"), then creates or
// upgrades the schema, one server process at a time. Throws std::runtime_error naming only the
// host, port and database when that fails.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, const StorageOptions& options);

// "postgresql://host:port/dbname" for the URL: what logs and errors may show of it (never a
// user's password, nor other parameters).
std::string describePostgresUrl(const std::string& url);

} // namespace vp::syncserver
