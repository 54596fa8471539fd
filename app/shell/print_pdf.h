#pragma once

#include "platform/print/roll_printing.h"
#include "platform/printing.h"

#include <QByteArray>
#include <QFuture>

#include <memory>
#include <optional>
#include <string>

namespace vp::shell {

// Prints a document: straight to the chosen printer when there is one, else (and whenever the
// direct print is refused or fails) through the print dialog, so the user can pick another
// printer. A failed direct print is written to the problem log under "printer"; it never
// reaches the caller. Completes when the job was handed on or the dialog has closed.
QFuture<void> printPdf(std::shared_ptr<Printing> printing, QByteArray pdf, std::string jobName,
                       std::optional<RollPaper> roll, std::optional<std::string> printerId);

} // namespace vp::shell
