#pragma once

// The receipt or invoice of one order as a PDF for the shop's receipt paper.

#include "documents/document_settings.h"
#include "orders/order_details.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QFuture>

#include <memory>

namespace vp::documents {

// PDF bytes of the receipt (receipt true) or the invoice, titled "Receipt 0012" or
// "Invoice 0012": one page as tall as its content on a roll; on A4 as many pages as the content
// needs. Runs on any thread and uses no widgets. Throws std::runtime_error when the document
// fonts cannot be loaded.
QByteArray buildDocumentPdf(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt,
                            const Clock& clock);

// The same on a worker of the global thread pool, so the UI thread never lays out a page; the
// future holds the bytes or the error. The clock is kept alive until the work is done.
QFuture<QByteArray> buildDocumentPdfAsync(orders::OrderDetails details, DocumentSettings settings, bool receipt,
                                          std::shared_ptr<const Clock> clock);

} // namespace vp::documents
