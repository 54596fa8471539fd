/*
 * Sends a PDF to the chosen printer and falls back to the print dialog when that does not work.
 * printPdf goes straight to the dialog without a printer id; otherwise it waits for the direct
 * print and decides from its outcome. Both routes end in throughTheDialog, which reports a
 * cancelled dialog.
 */
#include "shell/print_pdf.h"

#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QCoreApplication>

#include <stdexcept>

namespace vp::shell {

namespace {

QFuture<void> throughTheDialog(const std::shared_ptr<Printing>& printing, const std::string& jobName,
                               const QByteArray& pdf, const PrintNotice& tell)
{
    // The notice is captured by copy because this continuation runs after the function has
    // returned.
    return printing->printWithDialog(jobName, pdf).then(QCoreApplication::instance(), [tell](bool printed) {
        if (!printed && tell)
            tell(kNotPrinted);
    });
}

} // namespace

std::string printerFellBackMessage(const std::string& printerName, const std::string& reason)
{
    std::string text = "The printer \"" + printerName + "\" did not print";
    text += reason.empty() ? std::string(" the job") : ": " + reason;
    // A closing mark is dropped because a full stop follows: the reason "Out of paper." ends as
    // "Out of paper. Choose a printer", not with two stops.
    if (const char last = text.back(); last == '.' || last == '!' || last == '?')
        text.pop_back();
    return text + ". Choose a printer to print on, or cancel.";
}

QFuture<void> printPdf(std::shared_ptr<Printing> printing, QByteArray pdf, std::string jobName,
                       std::optional<RollPaper> roll, std::optional<std::string> printerId, PrintNotice tell)
{
    if (!printing)
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(std::invalid_argument("Printing needs the printing service")));
    if (!printerId || printerId->empty())
        return throughTheDialog(printing, jobName, pdf, tell);
    const std::string printer = *printerId;
    // The continuation itself returns a future; unwrapping it makes the caller's future wait for
    // the dialog too.
    return printPdfDirect(printing, pdf, printer, jobName, roll)
        .then(QCoreApplication::instance(),
              [printing, pdf, jobName, printer, tell](QFuture<bool> direct) {
                  bool took = false;
                  std::string reason;
                  try {
                      // Rethrows the error of a failed job. Taking the future instead of a bool is
                      // what lets this continuation run after a failure.
                      took = direct.result();
                      if (!took)
                          reason = printing->refusalReason(printer);
                  } catch (...) {
                      writeLog("printer", std::current_exception(), captureStackTrace());
                      reason = describeError(std::current_exception());
                  }
                  if (took)
                      return QtFuture::makeReadyFuture();
                  if (tell)
                      tell(printerFellBackMessage(printer, reason));
                  return throughTheDialog(printing, jobName, pdf, tell);
              })
        .unwrap();
}

} // namespace vp::shell
