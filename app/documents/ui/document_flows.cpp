/*
 * Carries out the document actions as chains of futures: the PDF is built, then printed, shared or
 * turned into pictures, with file work on pool threads and dialogs and messages on the
 * application's thread. What a chain needs from the container, the settings and the order is read
 * into values before it starts, as the references may be gone by the time a step runs. Errors
 * thrown while starting go to failedAtStart and later ones to settle, and both report through
 * reportFailure. WhatsApp and e-mail run straight through and report in their own catch blocks.
 */
#include "documents/ui/document_flows.h"

#include "documents/customer_messages.h"
#include "documents/document_names.h"
#include "documents/document_pdf.h"
#include "documents/document_sharing.h"
#include "documents/shared_file.h"
#include "platform/links.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/print_pdf.h"
#include "shell/problem_log.h"
#include "shell/whatsapp.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QWidget>

#include <exception>
#include <memory>
#include <stdexcept>

namespace vp::documents::ui {

namespace {

// The tag the program's global error hook writes under: these failures are the same errors,
// now also told to the cashier.
constexpr std::string_view kLogTag = "error";

// The log is written first and regardless of the screen, so a failure after the page was closed
// still leaves a trace.
void reportFailure(const QPointer<QWidget>& screen, DocumentAction action, bool receipt, std::exception_ptr error)
{
    shell::writeLog(kLogTag, error, shell::captureStackTrace());
    if (screen)
        kit::showMessage(screen, documentActionFailure(action, receipt, shell::describeError(error)));
}

// Ends a run: its failure, if any, is logged and told; the future that comes out never fails.
QFuture<void> settle(QFuture<void> run, QPointer<QWidget> screen, DocumentAction action, bool receipt)
{
    // Taking the future itself, not its result, makes this step run after a failure too. The
    // application object as context brings it to the thread where widgets may be touched.
    return run.then(QCoreApplication::instance(), [screen, action, receipt](QFuture<void> done) {
        try {
            // The run is already over, so this does not block; it rethrows the stored exception,
            // if there is one.
            done.waitForFinished();
        } catch (...) {
            reportFailure(screen, action, receipt, std::current_exception());
        }
    });
}

// Call it only from a catch block: it reads the exception being handled. The ready future lets the
// caller treat the run as over.
QFuture<void> failedAtStart(const QPointer<QWidget>& screen, DocumentAction action, bool receipt)
{
    reportFailure(screen, action, receipt, std::current_exception());
    return QtFuture::makeReadyFuture();
}

// The path is that of the first picture, and pages counts all that were written.
struct SavedPictures {
    std::string path;
    std::size_t pages = 0;
};

} // namespace

QFuture<void> printDocument(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                            const DocumentSettings& settings, bool receipt)
{
    // Turns null when the widget is destroyed, so the later steps can ask whether it still exists.
    const QPointer<QWidget> target(screen);
    try {
        auto printing = container.read(printingProvider);
        auto clock = container.read(clockProvider);
        // The name, the paper and the printer are copied into the closure below; details and
        // settings are references that need not outlive this call.
        const std::string jobName = documentFileName(details, settings, receipt);
        const auto roll = documentPrintPaper(settings.paper);
        const auto printer = settings.receiptPrinter;
        auto printed = buildDocumentPdfAsync(details, settings, receipt, std::move(clock))
                           .then(QCoreApplication::instance(),
                                 [target, printing, jobName, roll, printer](QByteArray pdf) {
                                     // Nobody is left to print for.
                                     if (!target)
                                         return QtFuture::makeReadyFuture();
                                     // Why the chosen printer was passed over, and a cancelled
                                     // dialog, are told where the cashier is looking.
                                     const auto tell = [target](const std::string& text) {
                                         // Asked again at the time of the message, because the
                                         // screen can close while the printing goes on.
                                         if (target)
                                             kit::showMessage(target, text);
                                     };
                                     // This gives a future inside a future, which unwrap flattens.
                                     // Without that the run would count as over once printing had
                                     // started, and its later failures would not reach settle.
                                     return shell::printPdf(printing, std::move(pdf), jobName, roll, printer, tell);
                                 })
                           .unwrap();
        return settle(std::move(printed), target, DocumentAction::print, receipt);
    } catch (...) {
        return failedAtStart(target, DocumentAction::print, receipt);
    }
}

QFuture<void> shareDocumentPdf(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                               const DocumentSettings& settings, bool receipt)
{
    const QPointer<QWidget> target(screen);
    try {
        auto share = container.read(shareProvider);
        // Thrown inside the try, so the cashier is told at once and no PDF is built.
        if (!share)
            throw std::runtime_error("Sharing is not available on this computer");
        // Read here, so the worker that writes the file does not touch the container.
        const std::string temporaryFolder = container.read(pathsProvider)->temporaryFolder();
        const std::string fileName = documentFileName(details, settings, receipt) + ".pdf";
        auto shared = buildDocumentPdfAsync(details, settings, receipt, container.read(clockProvider))
                          .then(QtFuture::Launch::Async,
                                [temporaryFolder, fileName](QByteArray pdf) {
                                    return writeSharedFile(temporaryFolder, fileName, pdf);
                                })
                          .then(QCoreApplication::instance(),
                                [share](SharedFile file) {
                                    // The file stays until the share service is done with it.
                                    return share->shareFile(file.path, "").then(
                                        QCoreApplication::instance(), [file](bool) {});
                                })
                          .unwrap();
        return settle(std::move(shared), target, DocumentAction::sharePdf, receipt);
    } catch (...) {
        return failedAtStart(target, DocumentAction::sharePdf, receipt);
    }
}

QFuture<void> saveDocumentPictures(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                                   const DocumentSettings& settings, bool receipt)
{
    const QPointer<QWidget> target(screen);
    try {
        auto printing = container.read(printingProvider);
        auto dialogs = container.read(fileDialogsProvider);
        const Paper paper = settings.paper;
        const std::string suggested = documentFileName(details, settings, receipt) + ".png";
        auto saved =
            buildDocumentPdfAsync(details, settings, receipt, container.read(clockProvider))
                .then(QtFuture::Launch::Async,
                      [printing, paper](QByteArray pdf) { return documentPictures(*printing, pdf, paper); })
                .then(QCoreApplication::instance(),
                      [dialogs, suggested](std::vector<QByteArray> pictures) {
                          // The dialog opens on the application's thread, and the step after it
                          // goes back to a pool thread to write the files.
                          return dialogs->saveFile("Save as", pictureFileTypes(), suggested)
                              .then(QtFuture::Launch::Async,
                                    [pictures = std::move(pictures)](ChosenPath chosen) -> std::optional<SavedPictures> {
                                        // A cancelled dialog gives an empty result, not an error,
                                        // so nothing is written, logged or said.
                                        if (!chosen)
                                            return std::nullopt;
                                        // The extension is settled before the names are made,
                                        // because the page numbers go in front of it: three pages
                                        // saved as "a.png" become "a.png", "a (2).png" and "a
                                        // (3).png".
                                        const std::string path = withPictureExtension(*chosen);
                                        writePictures(picturePaths(path, pictures.size()), pictures);
                                        return SavedPictures{path, pictures.size()};
                                    });
                      })
                .unwrap()
                .then(QCoreApplication::instance(), [target](std::optional<SavedPictures> done) {
                    if (done && target)
                        kit::showMessage(target, picturesSavedMessage(done->path, done->pages));
                });
        return settle(std::move(saved), target, DocumentAction::shareImage, receipt);
    } catch (...) {
        return failedAtStart(target, DocumentAction::shareImage, receipt);
    }
}

void sendDocumentOnWhatsApp(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                            const DocumentSettings& settings, bool receipt)
{
    try {
        auto clock = container.read(clockProvider);
        // The text is ready before the chat is opened, so a message that cannot be made opens
        // nothing.
        const std::string text = documentMessage(details, settings, receipt, *clock);
        // A chat that did not open throws with the reason, which the cashier is told.
        shell::openWhatsApp(*container.read(urlOpenerProvider), details.customer.phone, text);
    } catch (...) {
        reportFailure(screen, DocumentAction::whatsApp, receipt, std::current_exception());
    }
}

void sendDocumentByEmail(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                         const DocumentSettings& settings, bool receipt)
{
    // Checked outside the try: a missing address is an ordinary case, not a failure to log.
    const auto address = customerEmail(details.customer);
    if (!address)
        return;
    try {
        auto clock = container.read(clockProvider);
        // The subject and the text are made as arguments, so an error in either is reported before
        // the e-mail is opened.
        emailDocument(*container.read(urlOpenerProvider), *address, documentEmailSubject(details, settings, receipt),
                      documentMessage(details, settings, receipt, *clock));
    } catch (...) {
        reportFailure(screen, DocumentAction::email, receipt, std::current_exception());
    }
}

} // namespace vp::documents::ui
