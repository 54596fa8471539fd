#pragma once

#include "database/tables/customers.h"
#include "orders/order_details.h"
#include "orders/order_editing.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vp::kit {
class AmountField;
} // namespace vp::kit

namespace vp::orders::ui {

// "Edit order #" + number: the customer (name and phone, "Change": changeCustomerButton), the
// ready-by time ("Ready by …", "Change": changeReadyByButton), the notes ("Order notes (one
// per line)", notesField, 1 to 5 lines high) and, for a manager, the discount (discountField,
// with the currency symbol in front); "Cancel" and "Save" (saveButton). Nothing is written
// here: "Save" works out the changes (orderEditFromForm) and, with a writer, hands them to it and
// closes only once they are stored; without one it closes with them. A discount that cannot be
// read, or a refusal of the write, is shown in the dialog (under the discount field when it is
// about the discount: discountError; else saveError) and the dialog stays open with everything
// typed. For an order that uses or sells a customer package, the customer's "Change" shows why
// it stays theirs instead of the picker.
class EditOrderDialog : public QDialog {
    Q_OBJECT
public:
    // What came of a write: stored, or not with the refusal to show (none: the failure was
    // already reported elsewhere, and Save may be pressed again).
    struct WriteOutcome {
        bool stored = false;
        std::optional<std::string> refusal{};
    };
    // Stores the changes and calls `answered` once with what came of it. The answer may come
    // later; it is dropped when the dialog has gone by then.
    using Writer = std::function<void(const OrderEdit& edit, std::function<void(WriteOutcome)> answered)>;

    EditOrderDialog(const shell::ui::ScreenContext& context, const OrderDetails& details, bool manager,
                    QWidget* parent);

    const db::Customer& customer() const { return customer_; }
    sql::DateTime readyBy() const { return readyBy_; }
    QPlainTextEdit* notesField() const { return notes_; }
    // Null unless the dialog was made for a manager.
    kit::AmountField* discountField() const { return discount_; }
    // The changes "Save" closed the dialog with; none until then, and after a cancel.
    const std::optional<OrderEdit>& saved() const { return saved_; }
    void setWriter(Writer writer) { writer_ = std::move(writer); }

    // What a customer chosen in the picker and a time picked do to the dialog.
    void setCustomer(const db::Customer& customer);
    void setReadyBy(sql::DateTime when);

    // The two "Change" buttons and "Save".
    void changeCustomer();
    void changeReadyBy();
    void save();

    // While a save is being written the dialog stays: closing it then would store the changes
    // without a word.
    void reject() override;

private:
    void showDiscountError(const std::optional<std::string>& text);
    void showSaveError(const std::optional<std::string>& text);
    void written(const OrderEdit& edit, const WriteOutcome& outcome);

    const shell::ui::ScreenContext context_;
    state::Container& container_;
    db::Order order_;
    bool usesPackage_;
    bool manager_;
    db::Customer customer_;
    sql::DateTime readyBy_;
    QLabel* customerName_;
    QLabel* customerPhone_;
    QLabel* readyByText_;
    QPlainTextEdit* notes_;
    kit::AmountField* discount_ = nullptr;
    QLabel* discountError_ = nullptr;
    QLabel* saveError_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    Writer writer_;
    bool writing_ = false;
    std::optional<OrderEdit> saved_;
};

// Opens the dialog over `parent` (open(), window-modal), deleted when it closes; `done` gets the
// changes or none, once, when it closes. With a writer, "Save" closes only once it stored them.
EditOrderDialog* openEditOrderDialog(QWidget* parent, const shell::ui::ScreenContext& context,
                                     const OrderDetails& details, bool manager,
                                     std::function<void(std::optional<OrderEdit>)> done,
                                     EditOrderDialog::Writer writer = {});

} // namespace vp::orders::ui
