#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace vp::db {

inline constexpr const char* kLockFileName = "vostrapine.lock";
inline constexpr const char* kAlreadyRunningMessage =
    "Vostrapine is already running on this computer. Close the other window first.";

// Another program (or another database object of this one) holds the data folder.
class AlreadyRunningError : public std::runtime_error {
public:
    AlreadyRunningError() : std::runtime_error(kAlreadyRunningMessage) {}
};

// Sole use of a data folder, held through "vostrapine.lock" inside it until the object is
// destroyed. Two programs on one folder would each keep working on their own view of the file
// (a switched-off user still signing in on the other one, a new shop seeded twice), so the
// second one is refused. The lock belongs to the open file, not to the file's name: the
// operating system lets go of it when the program ends in any way, and a lock file left behind
// by a crash does not count.
class DataFolderLock {
public:
    // Throws AlreadyRunningError when the folder is held, std::runtime_error naming the file
    // when the lock file cannot be made.
    static std::unique_ptr<DataFolderLock> acquire(const std::string& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    struct Impl;

private:
    explicit DataFolderLock(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vp::db
