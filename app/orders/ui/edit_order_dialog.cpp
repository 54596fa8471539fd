/*
 * Runs the dialog that edits an order's customer, ready-by time, notes and, for a manager, the
 * discount. Edits gather in members and input fields until save() turns them, together with the
 * order as loaded, into an OrderEdit. Without a writer the dialog then closes at once; with one,
 * writing_ holds off another save and any cancel until written() hears the outcome. Refusals about
 * the discount go under its field, others above the buttons. Callbacks that may come after the
 * dialog is gone hold it through a QPointer and do nothing once it is null.
 */
#include "orders/ui/edit_order_dialog.h"

#include "kit/amount_field.h"
#include "orders/ui/customer_picker_dialog.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/answer_dialog.h"
#include "kit/date_time_pickers.h"
#include "kit/dialog_heading.h"
#include "kit/growing_text.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString readyByText(sql::DateTime when) { return qs("Ready by " + shell::formatDateTime(when)); }

// One line of the dialog: an icon, the texts beside it and a "Change" button at the end.
QPushButton* addDetailRow(QDialog* dialog, QVBoxLayout* col, const char* iconName, QVBoxLayout* texts,
                          const char* buttonName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(space::md);
    row->addWidget(new IconMark(iconName, 24, dialog), 0, Qt::AlignVCenter);
    // The stretch of 1 gives the texts all the spare width, which pushes the button to the end of
    // the row.
    row->addLayout(texts, 1);
    auto* change = textButton(QStringLiteral("Change"), QString::fromLatin1(buttonName), dialog);
    row->addWidget(change, 0, Qt::AlignVCenter);
    col->addLayout(row);
    return change;
}

QLabel* textLine(const QString& text, TextStyle style, bool muted, const char* name, QWidget* parent)
{
    auto* label = plainLabel(text, parent);
    label->setObjectName(name);
    label->setFont(themeFont(style));
    // The dialog's width is fixed, so a long name or refusal has to wrap to stay inside it.
    label->setWordWrap(true);
    if (muted)
        setTextRole(label, TextRole::onSurfaceVariant);
    return label;
}


} // namespace

// The order and customer are copied, so `details` need not outlive the call, while container_ is a
// reference and the container must outlive the dialog. order_ stays as loaded; customer_ and
// readyBy_ start from it and carry the edits.
EditOrderDialog::EditOrderDialog(const shell::ui::ScreenContext& context, const OrderDetails& details, bool manager,
                                 QWidget* parent)
    : QDialog(parent),
      context_(context),
      container_(context.container),
      order_(details.order),
      usesPackage_(usesCustomerPackage(details)),
      manager_(manager),
      customer_(details.customer),
      readyBy_(details.order.dueAt)
{
    setObjectName("editOrderDialog");
    const QString title = qs("Edit order #" + details.order.number);
    setWindowTitle(title);
    setFixedWidth(420);

    auto* col = dialogColumn(this, title, 0);
    col->addSpacing(space::lg);

    auto* who = new QVBoxLayout;
    who->setSpacing(space::xxs);
    customerName_ = textLine(qs(customer_.name), TextStyle::body, false, "customerName", this);
    customerPhone_ = textLine(qs(shell::formatPhone(customer_.phone)), TextStyle::small, true, "customerPhone", this);
    who->addWidget(customerName_);
    who->addWidget(customerPhone_);
    auto* changeCustomerButton = addDetailRow(this, col, "person", who, "changeCustomerButton");

    col->addSpacing(space::md);
    auto* when = new QVBoxLayout;
    readyByText_ = textLine(readyByText(readyBy_), TextStyle::body, false, "readyByText", this);
    when->addWidget(readyByText_);
    auto* changeReadyByButton = addDetailRow(this, col, "schedule", when, "changeReadyByButton");

    col->addSpacing(space::lg);
    const QString notesCaption = QStringLiteral("Order notes (one per line)");
    auto* notesLabel = textLine(notesCaption, TextStyle::label, true, "notesLabel", this);
    col->addWidget(notesLabel);
    col->addSpacing(space::snug);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName("notesField");
    notes_->setAccessibleName(notesCaption);
    // Tab moves on to the next field instead of typing a tab character into the notes.
    notes_->setTabChangesFocus(true);
    notes_->setPlainText(qs(order_.notes.value_or("")));
    notesLabel->setBuddy(notes_);
    col->addWidget(notes_);
    col->addSpacing(space::xs);
    col->addWidget(textLine(QStringLiteral("Printed on the invoice for the customer to check"), TextStyle::small, true,
                            "notesHint", this));

    // For anyone but a manager discount_ and discountError_ stay null, which is why save(),
    // written() and showDiscountError() test for them.
    if (manager_) {
        col->addSpacing(space::lg);
        auto* discountLabel = textLine(QStringLiteral("Discount"), TextStyle::label, true, "discountLabel", this);
        col->addWidget(discountLabel);
        col->addSpacing(space::snug);
        discount_ = new AmountField(discountFieldText(order_.discount), this);
        discount_->setObjectName("discountField");
        discount_->setAccessibleName(QStringLiteral("Discount"));
        discountLabel->setBuddy(discount_);
        col->addWidget(discount_);
        discountError_ = textLine(QString(), TextStyle::small, false, "discountError", this);
        setTextRole(discountError_, TextRole::error);
        discountError_->hide();
        col->addSpacing(space::xs);
        col->addWidget(discountError_);
        // Typing takes back the last error. The connection comes after the error label is made,
        // because the handler needs both the field and the label.
        connect(discount_, &QLineEdit::textChanged, this, guarded([this] { showDiscountError(std::nullopt); }));
    }

    // A refusal that is not about the discount (the order was collected meanwhile, its customer
    // must stay) is said here, above the buttons.
    saveError_ = textLine(QString(), TextStyle::small, false, "saveError", this);
    setTextRole(saveError_, TextRole::error);
    saveError_->setWordWrap(true);
    saveError_->hide();
    col->addSpacing(space::xs);
    col->addWidget(saveError_);

    const auto buttons = addDialogButtons(this, col, 24);
    saveButton_ = addMainButton(buttons, QStringLiteral("Save"), "saveButton");

    connect(changeCustomerButton, &QPushButton::clicked, this, guarded([this] { changeCustomer(); }));
    connect(changeReadyByButton, &QPushButton::clicked, this, guarded([this] { changeReadyBy(); }));
    connect(saveButton_, &QPushButton::clicked, this, guarded([this] { save(); }));

    // The layout measures the text only once the field has its width.
    growWithText(notes_, 5);
    notes_->setFocus();
}

// Changes only the dialog's copy and its labels; the order itself gets the new customer through
// save().
void EditOrderDialog::setCustomer(const db::Customer& customer)
{
    customer_ = customer;
    customerName_->setText(qs(customer_.name));
    customerPhone_->setText(qs(shell::formatPhone(customer_.phone)));
}

void EditOrderDialog::setReadyBy(sql::DateTime when)
{
    readyBy_ = when;
    readyByText_->setText(readyByText(when));
}

void EditOrderDialog::changeCustomer()
{
    if (usesPackage_) {
        // The order's customer as loaded: a package names the customer who owns it.
        showMessage(this, keepsItsCustomerMessage(customer_.name));
        return;
    }
    // The picker answers later, when it closes. No customer means it was cancelled, and the
    // present one stays.
    QPointer<EditOrderDialog> self(this);
    openCustomerPicker(this, context_, [self](std::optional<db::Customer> chosen) {
        if (chosen && self)
            self->setCustomer(*chosen);
    });
}

void EditOrderDialog::changeReadyBy()
{
    // The range is worked out from the time shown now, not the order's original one, so a second
    // change starts from the first.
    const auto range = readyByRange(readyBy_, *container_.read(clockProvider));
    QPointer<EditOrderDialog> self(this);
    pickReadyBy(this, range.first, range.last, range.start, range.hour, range.minute,
                [self](std::optional<ReadyByPick> pick) {
                    if (pick && self)
                        self->setReadyBy(readyByAt(pick->day, pick->time.hour(), pick->time.minute()));
                });
}

// Works out the changes from the form, then either closes with them or hands them to the writer.
// The dialog is left open on every path that has not produced a result.
void EditOrderDialog::save()
{
    // saved_ means the dialog has already been accepted, writing_ that an answer is still due; in
    // both cases a second click must not store the edit twice.
    if (saved_ || writing_)
        return;
    showSaveError(std::nullopt);
    const auto worked = orderEditFromForm(order_, EditOrderForm{
                                                      .customerId = customer_.id,
                                                      .dueAt = readyBy_,
                                                      .notes = notes_->toPlainText().toStdString(),
                                                      .discountText = discount_ ? discount_->text().toStdString() : "",
                                                      .manager = manager_,
                                                  });
    // The result holds either a message or the changes. A message ends the attempt here, before
    // the writer is called.
    if (const auto* refusal = std::get_if<std::string>(&worked)) {
        showDiscountError(*refusal);
        if (discount_)
            discount_->setFocus();
        return;
    }
    const OrderEdit edit = std::get<OrderEdit>(worked);
    if (!writer_) {
        saved_ = edit;
        accept();
        return;
    }
    // The dialog stays up until the write has answered, so a refusal finds everything typed.
    writing_ = true;
    // The flag and the button are set before the writer runs because it may answer at once. Set
    // afterwards, they would undo what written() had just reset, and after a refusal the dialog
    // could neither save nor close.
    saveButton_->setEnabled(false);
    QPointer<EditOrderDialog> self(this);
    writer_(edit, [self, edit](WriteOutcome outcome) {
        if (self)
            self->written(edit, outcome);
    });
}

// Ends a write in one of three ways: stored closes the dialog with the edit, a refusal is shown,
// and neither just makes "Save" usable again. The flag and button are reset first, so each of
// these leaves the dialog ready for another try if it stays open.
void EditOrderDialog::written(const OrderEdit& edit, const WriteOutcome& outcome)
{
    writing_ = false;
    saveButton_->setEnabled(true);
    if (outcome.stored) {
        saved_ = edit;
        accept();
        return;
    }
    if (!outcome.refusal)
        return;
    const std::string* refusal = &*outcome.refusal;
    // The refusal is recognised by its exact text, so a discount message worded differently from
    // these two constants would appear above the buttons instead of under the field.
    const bool aboutDiscount = *refusal == kDiscountMoreThanLeftToPay || *refusal == kOnlyManagerChangesDiscount;
    if (aboutDiscount && discount_) {
        showDiscountError(*refusal);
        discount_->setFocus();
        return;
    }
    showSaveError(*refusal);
}

// Escape and closing the window both arrive here in QDialog. Doing nothing leaves the dialog
// visible, and QDialog then ignores the close event. accept() does not pass through here, so a
// stored edit can still close it.
void EditOrderDialog::reject()
{
    if (!writing_)
        QDialog::reject();
}

void EditOrderDialog::showSaveError(const std::optional<std::string>& text)
{
    // Skips the resize when nothing changes: with the label hidden and empty, the clearing at the
    // start of a save returns here and the dialog keeps its size.
    if (saveError_->isVisible() == text.has_value() && saveError_->text() == (text ? qs(*text) : QString()))
        return;
    saveError_->setText(text ? qs(*text) : QString());
    saveError_->setVisible(text.has_value());
    adjustSize();
}

void EditOrderDialog::showDiscountError(const std::optional<std::string>& text)
{
    // The error label and the discount field are made together, so this one test covers both.
    if (!discountError_)
        return;
    discountError_->setText(text ? qs(*text) : QString());
    discountError_->setVisible(text.has_value());
    discount_->setError(text.has_value());
    adjustSize();
}

EditOrderDialog* openEditOrderDialog(QWidget* parent, const shell::ui::ScreenContext& context,
                                     const OrderDetails& details,
                                     bool manager, std::function<void(std::optional<OrderEdit>)> done,
                                     EditOrderDialog::Writer writer)
{
    auto* dialog = new EditOrderDialog(context, details, manager, parent);
    // The writer is set before the dialog opens, since a "Save" without one would close with the
    // changes unwritten.
    dialog->setWriter(std::move(writer));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes after both accept and reject. saved_ is filled just before accept() and
    // nowhere else, so `done` gets the changes after a save and none after a cancel.
    QObject::connect(dialog, &QDialog::finished, dialog, guarded([dialog, done = std::move(done)](int) {
                         if (done)
                             done(dialog->saved());
                     }));
    dialog->open();
    dialog->notesField()->setFocus();
    return dialog;
}

} // namespace vp::orders::ui
