/*
 * Turns a statement into PDF bytes and gives the document its file name. The blocking build hands
 * the column of content and a footer callback to the PDF writer; the async one runs that same
 * build on a pool thread and passes its bytes or its exception on through a promise.
 */
#include "documents/statement_pdf.h"

#include "documents/document_layout.h"
#include "documents/document_names.h"
#include "documents/statement_layout.h"

#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <exception>

namespace vp::documents {

namespace {

// The calendar day in the machine's time zone, which near midnight can differ from the UTC day.
std::string localIsoDay(sql::DateTime t)
{
    return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::LocalTime).date().toString(Qt::ISODate).toStdString();
}

} // namespace

QByteArray buildStatementPdf(const customers::CustomerStatement& statement, const DocumentSettings& settings,
                             const Clock& clock)
{
    const QString title = QStringLiteral("Statement ") + QString::fromStdString(statement.customer.name);
    return writeColumnPdf(statementLayout(statement, settings, clock), statementPageFormat(), PdfInfo{title},
                          [&statement, &settings](int page, int pages) {
                              return statementFooter(statement, settings, page, pages);
                          });
}

QFuture<QByteArray> buildStatementPdfAsync(customers::CustomerStatement statement, DocumentSettings settings,
                                           std::shared_ptr<const Clock> clock)
{
    // QPromise can be moved but not copied; behind a shared_ptr the job that holds it stays
    // copyable.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    // Started before the job is queued, so the future counts as running even while the job waits
    // for a free thread.
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, statement = std::move(statement), settings = std::move(settings), clock = std::move(clock)] {
            try {
                promise->addResult(buildStatementPdf(statement, settings, *clock));
            } catch (...) {
                // An exception must not leave a pool thread; stored here, it is thrown again where
                // the result is read.
                promise->setException(std::current_exception());
            }
            // Reached after a result and after an error alike.
            promise->finish();
        });
    return future;
}

std::string statementFileName(const customers::CustomerStatement& statement, const DocumentSettings& settings)
{
    return fileSlug(settings.shopName) + "-Statement-" + fileSlug(statement.customer.name) + "-" +
           localIsoDay(statement.start) + "-to-" + localIsoDay(customers::lastDay(statement));
}

} // namespace vp::documents
