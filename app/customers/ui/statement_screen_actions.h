#pragma once

#include "customers/customer_statement.h"
#include "documents/document_settings.h"
#include "platform/state/container.h"

#include <QFuture>

namespace vp::customers::ui {

// Builds the statement's PDF off the UI thread and hands it to the share service as a file named
// statementFileName and ".pdf", in a private temporary folder that goes once sharing is done.
// Fails with the reason when sharing is missing or the PDF cannot be built or written.
QFuture<void> shareStatementPdf(state::Container& container, const CustomerStatement& statement,
                                const documents::DocumentSettings& settings);

// Builds the PDF the same way and opens the system's print dialog for it, the job named by
// statementFileName. A statement is an A4 document: it always goes through the dialog (which
// opens on the document's A4 sheet), never to the receipt printer nor the roll path.
QFuture<void> printStatement(state::Container& container, const CustomerStatement& statement,
                             const documents::DocumentSettings& settings);

} // namespace vp::customers::ui
