#pragma once

// The sync server's storage in one SQLite file: WAL, synchronous=FULL, one connection that one
// request at a time uses (SQLite writes one transaction at a time anyway). The file and its
// journals are readable only by the server's user.

#include "storage.h"

#include <memory>
#include <string>

namespace vp::syncserver {

// Opens (and creates when missing) the file. Throws std::runtime_error when it cannot be opened
// or set up.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path, const StorageOptions& options);

} // namespace vp::syncserver
