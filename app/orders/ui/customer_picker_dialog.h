#pragma once

#include "database/tables/customers.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <QDialog>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vp::orders::ui {

// The most customers the picker lists for one search: the right one is found by typing more.
inline constexpr std::size_t kPickerCustomersShown = 5;

// "Choose the right customer": a search field "Phone or name" (objectName customerSearch); from
// two characters on (trimmed) the first five customers the customer search gives, each a row
// (customerChoice) that closes the picker with that customer, then "Add a new customer"
// (addCustomerRow), which opens the customer dialog (the CustomerForm route; no such row without
// it) with the text typed and closes the picker with the customer saved there. "Cancel", Escape
// or closing give none. The list follows every change of the text and of the customers while it
// is shown.
class CustomerPickerDialog : public QDialog {
    Q_OBJECT
public:
    CustomerPickerDialog(const shell::ui::ScreenContext& context, QWidget* parent);

    QLineEdit* searchField() const { return search_; }
    // The customers listed now, in their order.
    const std::vector<db::Customer>& listed() const { return listed_; }
    // True while "Add a new customer" is offered.
    bool offersNewCustomer() const { return offersNew_; }
    // The customer the picker closed with; none until then, and after a cancel.
    const std::optional<db::Customer>& chosen() const { return chosen_; }

    // Closes the picker with the customer.
    void choose(const db::Customer& customer);
    // The "Add a new customer" row: the customer dialog, with the trimmed search text.
    void addNewCustomer();

private:
    void searchChanged();
    void showRows();

    const shell::ui::ScreenContext context_;
    state::Container& container_;
    QLineEdit* search_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    std::string query_;
    state::Subscription watch_;
    std::vector<db::Customer> listed_;
    bool offersNew_ = false;
    std::optional<db::Customer> chosen_;
};

// Opens the picker over `parent` (open(), window-modal), deleted when it closes; `done` gets the
// chosen customer or none, once, when it closes.
CustomerPickerDialog* openCustomerPicker(QWidget* parent, const shell::ui::ScreenContext& context,
                                         std::function<void(std::optional<db::Customer>)> done);

} // namespace vp::orders::ui
