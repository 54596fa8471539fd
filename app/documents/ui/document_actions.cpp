/*
 * Builds the row of buttons under an order's document and runs what each one stands for. A click
 * and the print keys both end in trigger, which hands the row's stored values to the matching
 * flow; the keys first pick a row by whether the order calls for its receipt or its invoice. Flows
 * that return a future keep their button disabled until finishRun, while the WhatsApp and e-mail
 * flows are over when their call returns.
 */
#include "documents/ui/document_actions.h"

#include "documents/ui/document_flows.h"
#include "orders/order_detail_facts.h"
#include "kit/shortcut_keys.h"
#include "kit/metrics.h"
#include "kit/wrap_layout.h"
#include "platform/while_alive.h"
#include "shell/error_hooks.h"
#include "kit/icon.h"
#include "kit/theme.h"

#include <QCoreApplication>
#include <QPushButton>

#include <vector>

namespace vp::documents::ui {

namespace {

struct ButtonLook {
    const char* icon;
    const char* objectName;
};

ButtonLook lookOf(DocumentAction action)
{
    switch (action) {
    case DocumentAction::print:
        return {"print", "printDocumentButton"};
    case DocumentAction::whatsApp:
        return {"chat", "whatsAppDocumentButton"};
    case DocumentAction::shareImage:
        return {"image", "shareImageButton"};
    case DocumentAction::sharePdf:
        return {"picture_as_pdf", "sharePdfButton"};
    case DocumentAction::email:
        return {"email", "emailDocumentButton"};
    }
    // Reached only by a value outside the enumerators above; the switch has no default.
    return {"broken_image", ""};
}

} // namespace

bool keysPrintReceipt(const orders::OrderDetails& details)
{
    const db::Order& order = details.order;
    if (orders::isPackageSale(details))
        return order.paid > 0;
    // A collected order gives the receipt even with money owing. Otherwise something must have
    // been paid: an order with nothing paid and a zero balance still gives the invoice.
    return order.status == "collected" || (order.paid > 0 && orders::balanceShown(order) <= 0);
}

bool printFromPage(QWidget* page)
{
    if (!page)
        return false;
    std::vector<DocumentActions*> rows;
    // The search goes through all nested children, so a row is found however deep the page holds
    // it. Hidden rows are passed over, so the keys act only on what is shown.
    for (auto* row : page->findChildren<DocumentActions*>())
        if (row->isVisible() && row->button(DocumentAction::print))
            rows.push_back(row);
    if (rows.empty())
        return false;
    // The fallback when no row is of the wanted kind: a page showing only a receipt prints it even
    // if the order calls for the invoice.
    DocumentActions* chosen = rows.front();
    for (auto* row : rows)
        if (row->isReceipt() == keysPrintReceipt(row->details())) {
            chosen = row;
            break;
        }
    chosen->trigger(DocumentAction::print);
    // True means a row was found, even if its print was still running and the trigger was ignored.
    return true;
}

DocumentActions::DocumentActions(state::Container& container, orders::OrderDetails details,
                                 DocumentSettings settings, bool receipt, QWidget* parent)
    : QWidget(parent),
      container_(container),
      details_(std::move(details)),
      settings_(std::move(settings)),
      receipt_(receipt)
{
    setObjectName(receipt_ ? "receiptActions" : "invoiceActions");
    auto* row = new kit::WrapLayout(this, 8);
    // From here on the members are read, since the parameters were moved from.
    for (const DocumentAction action : documentActionsFor(details_.customer)) {
        const ButtonLook look = lookOf(action);
        auto* button = new QPushButton(kit::icon(look.icon, kit::ThemeRole::onSecondaryContainer),
                                       QString::fromUtf8(documentActionLabel(action).data(),
                                                         static_cast<qsizetype>(documentActionLabel(action).size())),
                                       this);
        button->setObjectName(look.objectName);
        // In a dialog an auto-default button could be pressed by Enter, which would start a print
        // or a share unasked.
        button->setAutoDefault(false);
        button->setProperty("vpFill", "tonal");
        button->setIconSize(QSize(kit::kSmallIconSize, kit::kSmallIconSize));
        button->setMinimumHeight(kit::kControlHeight);
        if (action == DocumentAction::print && receipt_ == keysPrintReceipt(details_))
            button->setToolTip(kit::withKeys(button->text(), {kPrintKeys}));
        connect(button, &QPushButton::clicked, this, shell::guarded([this, action] { trigger(action); }));
        row->addWidget(button);
        // The row owns the button as its parent; the map only points to it.
        buttons_[action] = button;
    }
}

QPushButton* DocumentActions::button(DocumentAction action) const
{
    const auto it = buttons_.find(action);
    return it == buttons_.end() ? nullptr : it->second;
}

bool DocumentActions::isRunning(DocumentAction action) const
{
    // Looked up without inserting: an action never started has no entry and counts as not running.
    const auto it = running_.find(action);
    return it != running_.end() && it->second;
}

void DocumentActions::trigger(DocumentAction action)
{
    // The keys and other callers get here without a click, so a disabled button alone would not
    // stop a second run.
    if (isRunning(action) || !button(action))
        return;
    QFuture<void> run;
    switch (action) {
    case DocumentAction::whatsApp:
        sendDocumentOnWhatsApp(this, container_, details_, settings_, receipt_);
        return;
    case DocumentAction::email:
        sendDocumentByEmail(this, container_, details_, settings_, receipt_);
        return;
    case DocumentAction::print:
        run = printDocument(this, container_, details_, settings_, receipt_);
        break;
    case DocumentAction::shareImage:
        run = saveDocumentPictures(this, container_, details_, settings_, receipt_);
        break;
    case DocumentAction::sharePdf:
        run = shareDocumentPdf(this, container_, details_, settings_, receipt_);
        break;
    }
    // A flow that failed at its start returns a finished future, so the button is left enabled.
    if (run.isFinished())
        return;
    // Set before the continuation is attached, so that finishRun cannot come first and leave the
    // button disabled for good.
    running_[action] = true;
    button(action)->setEnabled(false);
    // A continuation without a future parameter is skipped when the run fails. It can be relied on
    // here because the flows turn each failure into a normal end.
    run.then(QCoreApplication::instance(), whileAlive(this, [this, action] { finishRun(action); }));
}

void DocumentActions::finishRun(DocumentAction action)
{
    running_[action] = false;
    if (QPushButton* b = button(action))
        b->setEnabled(true);
}

} // namespace vp::documents::ui
