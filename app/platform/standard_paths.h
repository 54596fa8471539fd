#pragma once

#include "platform/paths.h"

#include <string>

namespace vp {

// The folders the operating system gives this user for the program, found through
// QStandardPaths, so the application and organisation names set at start decide where they
// lie (on Linux ~/.local/share/Vostrapine and $TMPDIR/vostrapine-<uid>).
class StandardPaths final : public Paths {
public:
    // The per-user application data folder, made when missing and limited to this user (mode
    // 0700) on every call.
    std::string applicationSupportFolder() const override;
    // A folder under the system's temporary folder that only this user can enter. On POSIX
    // systems it must be a real folder owned by this user: a symbolic link or a folder of
    // someone else is refused, because another user could then read or swap our files; a
    // folder of ours that others may enter is narrowed to mode 0700.
    std::string temporaryFolder() const override;
};

// The checks of temporaryFolder on a folder of the caller's choice: makes `folder` with mode
// 0700 when missing, refuses a link or a folder owned by someone else, narrows the mode of
// ours. Throws std::runtime_error naming the folder and the reason.
void ensurePrivateFolder(const std::string& folder);

// Sets an existing folder (or the folder a link points to) to mode 0700 unless it has it.
// Throws std::runtime_error naming the folder and the reason.
void limitToOwner(const std::string& folder);

} // namespace vp
