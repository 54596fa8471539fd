#pragma once

#include "platform/state/container.h"

#include <functional>
#include <string>

class QWidget;

namespace vp::backoffice::ui {

// The file's name as the confirmation shows it: the part after the last "/" or "\".
std::string backupFileDisplayName(const std::string& path);

// Who restores, and so what is checked first.
enum class RestoreKind {
    replacing,          // the Backup screen: only the owner
    firstRun,           // the set-up: only while the shop has no staff
    databaseUnreadable, // the screen of a database that cannot be opened: nothing can be read to check
};

// The user's restore from `screen`: the open-file dialog, the file decompressed and checked
// beside the database (off the UI thread), the question "Restore this backup?", then the file
// staged and "Restore ready", whose closing quits the program the normal way. A flow that ends
// before "Restore ready" leaves nothing staged. `ended` runs when the flow stops without
// staging, while the screen is there.
void restoreFromBackupFile(QWidget* screen, state::Container& container, RestoreKind kind,
                           std::function<void()> ended = {});

} // namespace vp::backoffice::ui
