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
// here: "Save" works out the changes (orderEditFromForm) and closes with them; a discount that
// cannot be read is shown under its field (discountError) and the dialog stays open. For an
// order that uses or sells a customer package, the customer's "Change" shows why it stays
// theirs instead of the picker.
class EditOrderDialog : public QDialog {
    Q_OBJECT
public:
    EditOrderDialog(const shell::ui::ScreenContext& context, const OrderDetails& details, bool manager,
                    QWidget* parent);

    const db::Customer& customer() const { return customer_; }
    sql::DateTime readyBy() const { return readyBy_; }
    QPlainTextEdit* notesField() const { return notes_; }
    // Null unless the dialog was made for a manager.
    kit::AmountField* discountField() const { return discount_; }
    // The changes "Save" closed the dialog with; none until then, and after a cancel.
    const std::optional<OrderEdit>& saved() const { return saved_; }

    // What a customer chosen in the picker and a time picked do to the dialog.
    void setCustomer(const db::Customer& customer);
    void setReadyBy(sql::DateTime when);

    // The two "Change" buttons and "Save".
    void changeCustomer();
    void changeReadyBy();
    void save();

private:
    void showDiscountError(const std::optional<std::string>& text);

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
    std::optional<OrderEdit> saved_;
};

// Opens the dialog over `parent` (open(), window-modal), deleted when it closes; `done` gets the
// changes or none, once, when it closes.
EditOrderDialog* openEditOrderDialog(QWidget* parent, const shell::ui::ScreenContext& context,
                                     const OrderDetails& details, bool manager,
                                     std::function<void(std::optional<OrderEdit>)> done);

} // namespace vp::orders::ui
