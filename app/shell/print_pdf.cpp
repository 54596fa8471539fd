#include "shell/print_pdf.h"

#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QCoreApplication>

#include <stdexcept>

namespace vp::shell {

QFuture<void> printPdf(std::shared_ptr<Printing> printing, QByteArray pdf, std::string jobName,
                       std::optional<RollPaper> roll, std::optional<std::string> printerId)
{
    if (!printing)
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(std::invalid_argument("Printing needs the printing service")));
    if (!printerId || printerId->empty())
        return printing->printWithDialog(jobName, pdf);
    return printPdfDirect(printing, pdf, *printerId, jobName, roll)
        .then(QCoreApplication::instance(),
              [printing, pdf, jobName](QFuture<bool> direct) {
                  bool took = false;
                  try {
                      took = direct.result();
                  } catch (...) {
                      writeLog("printer", std::current_exception(), captureStackTrace());
                  }
                  if (took)
                      return QtFuture::makeReadyFuture();
                  return printing->printWithDialog(jobName, pdf);
              })
        .unwrap();
}

} // namespace vp::shell
