#pragma once

// A customer's statement as an A4 PDF of as many pages as it needs, and the name its file and
// print job go by.

#include "customers/customer_statement.h"
#include "documents/document_settings.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QFuture>

#include <memory>
#include <string>

namespace vp::documents {

// The PDF bytes, titled "Statement " and the customer's name. Runs on any thread and uses no
// widgets. Throws std::runtime_error when the document fonts cannot be loaded.
QByteArray buildStatementPdf(const customers::CustomerStatement& statement, const DocumentSettings& settings,
                             const Clock& clock);

// The same on a worker of the global thread pool, so the UI thread never lays out a page; the
// future holds the bytes or the error. The clock is kept alive until the work is done.
QFuture<QByteArray> buildStatementPdfAsync(customers::CustomerStatement statement, DocumentSettings settings,
                                           std::shared_ptr<const Clock> clock);

// "<shop slug>-Statement-<customer slug>-<first day>-to-<last day>", the days as yyyy-MM-dd,
// without an extension: the share adds ".pdf", the print job takes it as it is.
std::string statementFileName(const customers::CustomerStatement& statement, const DocumentSettings& settings);

} // namespace vp::documents
