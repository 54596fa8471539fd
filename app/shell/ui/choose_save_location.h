#pragma once

#include "platform/file_dialogs.h"
#include "platform/state/container.h"

#include <QFuture>

#include <string>
#include <vector>

namespace vp::shell::ui {

// Asks where to save a file: the system's save dialog with the accepted types (e.g. one group
// "Spreadsheet (CSV)" with "csv") and the suggested name. Completes with the chosen path, or
// none when the user cancels, and then the caller saves nothing. A chosen name that ends in
// none of the accepted extensions gets the first one added ("prices" becomes "prices.csv").
// A dialog that fails, or file dialogs that are not there, fail the future: the caller decides
// what to tell the user.
QFuture<ChosenPath> chooseSaveLocation(state::Container& container, const std::vector<FileTypeGroup>& types,
                                       const std::string& suggestedName);

} // namespace vp::shell::ui
