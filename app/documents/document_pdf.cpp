/*
 * Lays out a receipt or invoice and writes it as PDF bytes, either on the calling thread or on a
 * pool worker that calls the same function.
 */
#include "documents/document_pdf.h"

#include "documents/document_layout.h"
#include "documents/receipt_layout.h"

#include <QPromise>
#include <QThreadPool>

#include <exception>

namespace vp::documents {

QByteArray buildDocumentPdf(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt,
                            const Clock& clock)
{
    const QString title =
        QString::fromUtf8(receipt ? "Receipt " : "Invoice ") + QString::fromStdString(details.order.number);
    return writeColumnPdf(receiptLayout(details, settings, receipt, clock), pageFormat(settings.paper), PdfInfo{title});
}

QFuture<QByteArray> buildDocumentPdfAsync(orders::OrderDetails details, DocumentSettings settings, bool receipt,
                                          std::shared_ptr<const Clock> clock)
{
    // QPromise cannot be copied, so sharing it lets the lambda be copied and keeps it alive until
    // the worker ends.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, details = std::move(details), settings = std::move(settings), receipt, clock = std::move(clock)] {
            try {
                promise->addResult(buildDocumentPdf(details, settings, receipt, *clock));
            } catch (...) {
                // An exception must not leave a pool thread; stored here, it is thrown again where
                // the future's result is read.
                promise->setException(std::current_exception());
            }
            // Reached after a result and after an error, so the future ends either way.
            promise->finish();
        });
    return future;
}

} // namespace vp::documents
