#pragma once

// What each button under a receipt or an invoice does. Every action builds the document (or
// its text) afresh from the values given, off the UI thread, and hands it on. An action that
// fails is written to the problem log under "error" and, while `screen` is still there, the
// cashier is told in a snack bar what failed and why; the returned futures complete when the
// run is over and never fail.

#include "documents/document_settings.h"
#include "orders/order_details.h"
#include "platform/state/container.h"

#include <QFuture>

class QWidget;

namespace vp::documents::ui {

// Prints on the receipt printer (the print dialog when none is chosen, or when it refuses or
// fails) under the job name documentFileName; on a roll as the roll's picture, on A4 as laid
// out. A printer passed over is named with its reason before the dialog, and a cancelled dialog
// says "Not printed.". Nothing is printed when `screen` was closed while the document was being
// built.
QFuture<void> printDocument(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                            const DocumentSettings& settings, bool receipt);

// Hands the PDF to the share service as documentFileName + ".pdf", from a private temporary
// folder that is removed once the share is over.
QFuture<void> shareDocumentPdf(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                               const DocumentSettings& settings, bool receipt);

// Saves every page as a PNG picture where the user chooses (suggested: documentFileName +
// ".png"); pages after the first get " (2)", " (3)", … before the extension. Says "Saved …"
// while `screen` is still there; the pictures are written either way. A cancel ends quietly.
QFuture<void> saveDocumentPictures(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                                   const DocumentSettings& settings, bool receipt);

// Opens the customer's WhatsApp chat with documentMessage prepared.
void sendDocumentOnWhatsApp(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                            const DocumentSettings& settings, bool receipt);

// Opens an e-mail to the customer's address with documentEmailSubject and documentMessage.
// Nothing happens for a customer without an address.
void sendDocumentByEmail(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                         const DocumentSettings& settings, bool receipt);

} // namespace vp::documents::ui
