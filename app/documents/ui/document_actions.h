#pragma once

#include "documents/document_settings.h"
#include "documents/document_sharing.h"
#include "orders/order_details.h"
#include "platform/state/container.h"

#include <QWidget>

#include <map>

class QPushButton;

namespace vp::documents::ui {

// The keys that print the open order's document.
inline constexpr const char* kPrintKeys = "Ctrl+P";

// Which of the order's documents the keys print: the receipt once the clothes are collected or
// the order is paid in full (an order that only sells a package: once anything is paid, as its
// saved card offers), else the invoice.
bool keysPrintReceipt(const orders::OrderDetails& details);

// Prints the document the keys choose from the rows shown within `page` (the first row of that
// kind, else the first row), as its "Print" button does; false when no row there prints.
bool printFromPage(QWidget* page);

// The row of buttons under a receipt (receipt true) or an invoice: "Print", "WhatsApp",
// "Share image", "Share PDF" and, when the customer has an e-mail address, "Email", wrapped
// over as many lines as the width needs. The three values are given once and never change;
// each press builds the document afresh from them. A press of a button whose own run is still
// going is ignored (the button is greyed meanwhile), so a double click prints one copy. The
// "Print" of the document the keys print names them in its tooltip.
class DocumentActions : public QWidget {
    Q_OBJECT
public:
    DocumentActions(state::Container& container, orders::OrderDetails details, DocumentSettings settings,
                    bool receipt, QWidget* parent = nullptr);

    const orders::OrderDetails& details() const { return details_; }
    const DocumentSettings& settings() const { return settings_; }
    bool isReceipt() const { return receipt_; }

    // The button of the action, or null when the row does not show it.
    QPushButton* button(DocumentAction action) const;
    // Whether the action's last run is still going.
    bool isRunning(DocumentAction action) const;

    // What a press of the button does.
    void trigger(DocumentAction action);

private:
    void finishRun(DocumentAction action);

    state::Container& container_;
    const orders::OrderDetails details_;
    const DocumentSettings settings_;
    const bool receipt_;
    std::map<DocumentAction, QPushButton*> buttons_;
    std::map<DocumentAction, bool> running_;
};

} // namespace vp::documents::ui
