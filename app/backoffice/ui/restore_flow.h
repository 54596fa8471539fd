#pragma once

#include "platform/state/container.h"

#include <functional>
#include <string>

class QWidget;

namespace vp::backoffice::ui {

// The file's name as the confirmation shows it: the part after the last "/" or "\".
std::string backupFileDisplayName(const std::string& path);

// The user's restore from `screen`: the open-file dialog, the file decompressed and checked
// beside the database, the question "Restore this backup?", then the file staged and "Restore
// ready", whose closing quits the program the normal way. `replacing` is the Backup screen's
// form (owners only); without it the set-up's (only while the shop has no staff). A flow that
// ends before "Restore ready" leaves nothing staged. `ended` runs when the flow stops without
// staging, while the screen is there.
void restoreFromBackupFile(QWidget* screen, state::Container& container, bool replacing,
                           std::function<void()> ended = {});

} // namespace vp::backoffice::ui
