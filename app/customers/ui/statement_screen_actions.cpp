/*
 * Makes a statement's PDF and passes it to the share service or the print dialog as a chain of
 * futures that ends when the service does. Services and names are read from the container up
 * front, and the later steps hold their own copies of them. A missing service or an error at the
 * start comes back as a failed future, so callers have one way to learn of failure.
 */
#include "customers/ui/statement_screen_actions.h"

#include "documents/shared_file.h"
#include "documents/statement_pdf.h"
#include "platform/platform_services.h"
#include "platform/paths.h"
#include "platform/printing.h"
#include "platform/share.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <string>

namespace vp::customers::ui {

namespace {

// Calls `start` before returning, which is why the callers' lambdas may capture their arguments by
// reference.
template <class Start>
QFuture<void> startedOrFailed(Start&& start)
{
    try {
        return start();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
}

} // namespace

QFuture<void> shareStatementPdf(state::Container& container, const CustomerStatement& statement,
                                const documents::DocumentSettings& settings)
{
    return startedOrFailed([&] {
        auto share = container.read(shareProvider);
        if (!share)
            throw std::runtime_error("Sharing is not available on this computer");
        const std::string temporaryFolder = container.read(pathsProvider)->temporaryFolder();
        const std::string fileName = documents::statementFileName(statement, settings) + ".pdf";
        // Writing the file runs on another thread to keep the disk from holding up the UI; sharing
        // then returns to the application's thread. The last step gives a future of its own, and
        // unwrap() makes the whole wait for it and carry its failure.
        return documents::buildStatementPdfAsync(statement, settings, container.read(clockProvider))
            .then(QtFuture::Launch::Async,
                  [temporaryFolder, fileName](QByteArray pdf) { return documents::writeSharedFile(temporaryFolder, fileName, pdf); })
            .then(QCoreApplication::instance(),
                  [share](documents::SharedFile file) {
                      // The file stays until the share service is done with it.
                      return share->shareFile(file.path, "").then(QCoreApplication::instance(), [file](bool) {});
                  })
            .unwrap();
    });
}

QFuture<void> printStatement(state::Container& container, const CustomerStatement& statement,
                             const documents::DocumentSettings& settings)
{
    return startedOrFailed([&] {
        auto printing = container.read(printingProvider);
        if (!printing)
            throw std::runtime_error("Printing is not available on this computer");
        const std::string jobName = documents::statementFileName(statement, settings);
        // No temporary file here: the PDF's bytes go straight to the dialog, opened on the
        // application's thread.
        return documents::buildStatementPdfAsync(statement, settings, container.read(clockProvider))
            .then(QCoreApplication::instance(),
                  [printing, jobName](QByteArray pdf) {
                      // A cancelled dialog is the person's own choice: nothing to report.
                      return printing->printWithDialog(jobName, pdf).then(QCoreApplication::instance(), [](bool) {});
                  })
            .unwrap();
    });
}

} // namespace vp::customers::ui
