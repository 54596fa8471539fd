#pragma once

#include "documents/document_settings.h"
#include "documents/document_sharing.h"
#include "orders/order_details.h"
#include "platform/state/container.h"

#include <QWidget>

#include <map>

class QPushButton;

namespace vp::documents::ui {

// The row of buttons under a receipt (receipt true) or an invoice: "Print", "WhatsApp",
// "Share image", "Share PDF" and, when the customer has an e-mail address, "Email", wrapped
// over as many lines as the width needs. The three values are given once and never change;
// each press builds the document afresh from them. A press of a button whose own run is still
// going is ignored (the button is greyed meanwhile), so a double click prints one copy.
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
