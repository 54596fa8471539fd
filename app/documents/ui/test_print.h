#pragma once

#include "platform/state/container.h"

#include <QFuture>

#include <optional>
#include <string>

class QWidget;

namespace vp::documents::ui {

// "Test print": lays out the test page for the paper chosen on the screen (80 mm unless it is
// roll58) and sends it straight to the printer, without the dialog. Says "Printing a test
// page…" at once and, while `screen` is still there, whether the printer took it. A failure is
// written to the problem log under "printer" and counts as refused. Completes with whether the
// printer took the job.
QFuture<bool> printTestPage(QWidget* screen, state::Container& container, const std::optional<std::string>& paperName,
                            const std::string& printerId);

} // namespace vp::documents::ui
