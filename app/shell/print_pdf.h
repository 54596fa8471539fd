#pragma once

#include "platform/print/roll_printing.h"
#include "platform/printing.h"

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vp::shell {

// What printPdf tells the person printing, as it happens.
using PrintNotice = std::function<void(const std::string&)>;

inline constexpr const char* kNotPrinted = "Not printed.";

// Said before the print dialog opens when the chosen printer did not take the job: the printer's
// name and why (the system's reason, or the error of a failed job).
std::string printerFellBackMessage(const std::string& printerName, const std::string& reason);

// Prints a document: straight to the chosen printer when there is one, else (and whenever the
// direct print is refused or fails) through the print dialog, so the user can pick another
// printer. Before that dialog `tell` hears which printer did not print and why, and after a
// cancelled dialog kNotPrinted, so a print that came out nowhere is never silent. A failed
// direct print is also written to the problem log under "printer"; it never reaches the caller.
// Completes when the job was handed on or the dialog has closed.
QFuture<void> printPdf(std::shared_ptr<Printing> printing, QByteArray pdf, std::string jobName,
                       std::optional<RollPaper> roll, std::optional<std::string> printerId, PrintNotice tell = {});

} // namespace vp::shell
