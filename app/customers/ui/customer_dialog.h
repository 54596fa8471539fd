#pragma once

// The one dialog that adds or edits a customer, from the Customers tab, the New order screen
// and wherever else a customer is chosen.

#include "customers/customer_records.h"
#include "database/tables/customers.h"
#include "platform/state/container.h"

#include "kit/saving_dialog.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vp::customers::ui {

// The failure text of a save that did not go through (before desktopWording).
inline constexpr const char* kCustomerSaveFailed =
    "The customer couldn't be saved. Tap Save again; if it keeps happening, use More \u2192 Report a problem.";

// "New customer" or "Edit customer": name, phone, email, address, preferences and notes for
// staff (objectNames customerName, customerPhone, customerEmail, customerAddress,
// customerPreferences, customerNotes), with "Cancel" and "Save" (cancelButton, saveButton).
// The phone field starts with the edited customer's number as formatPhone shows it. For a new
// customer a non-empty initial text goes into the phone field when it looks like a phone
// number, else into the name field; for an edit it is ignored. The empty name field has the
// focus, else the empty phone field, else the name.
//
// Save checks the name and the phone (their messages show under the fields, customerNameError
// and customerPhoneError), then saves on the database worker. A number another customer holds
// shows "This number belongs to " and the name under the phone field until the phone text
// changes. A failed save is logged with the tag "customer" and shows the failure text in a snack
// bar; the dialog stays open with everything typed. The dialog deletes itself when it closes.
class CustomerDialog : public kit::SavingDialog {
    Q_OBJECT
public:
    CustomerDialog(state::Container& container, std::optional<db::Customer> edited, const std::string& initialText,
                   QWidget* parent);

    // The "Save" action.
    void saveCustomerDialog();

    // The fields as typed.
    CustomerDetails details() const;
    // The row stored by the save that closed the dialog; none until then.
    const std::optional<db::Customer>& saved() const { return saved_; }

private:
    void showFieldError(QLabel* label, const std::optional<std::string>& text);
    void showRefusal(const CustomerRefusal& refusal);

    state::Container& container_;
    std::optional<db::Customer> edited_;
    QLineEdit* name_;
    QLabel* nameError_;
    QLineEdit* phone_;
    QLabel* phoneError_;
    QLineEdit* email_;
    QLineEdit* address_;
    QLineEdit* preferences_;
    QLineEdit* notes_;
    std::optional<db::Customer> saved_;
};

// Opens the dialog over `screen` (open(), window-modal) for the customer, or for a new one when
// none, with the text typed before it was asked for. `done` gets the saved row, or none when
// the dialog closed without saving; it is called once, when the dialog closes (not when the
// dialog goes with `screen` still open).
CustomerDialog* openCustomerDialog(QWidget* screen, state::Container& container,
                                   std::optional<db::Customer> customer = std::nullopt,
                                   const std::string& initialText = {},
                                   std::function<void(std::optional<db::Customer>)> done = {});

} // namespace vp::customers::ui
