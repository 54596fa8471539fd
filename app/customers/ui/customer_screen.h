#pragma once

#include "database/tables/customers.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vp::customers::ui {

// One customer's page, drawn from customerProvider for the id and drawn again whenever the row
// changes (an edit here or on another device), so it keeps nothing of its own. The title is the
// name ("Customer" while the row loads, is missing or failed) with the "Edit" button
// ("editCustomerButton") while a row shows. The body: the card of who the customer is and what
// the shop keeps on file, what the CustomerPagePackages slot puts under it, and the buttons on
// to a new order ("newOrderButton"), their orders ("customerOrdersButton") and their statement
// ("statementButton"), each only while a feature offers its route. "Customer not found" when no
// row has the id.
class CustomerScreen : public QWidget {
    Q_OBJECT
public:
    CustomerScreen(const shell::ui::ScreenContext& context, std::string customerId, QWidget* parent = nullptr);

    const std::string& customerId() const { return customerId_; }
    // The row as drawn now; none while loading, after a failure or when no row has the id.
    const std::optional<db::Customer>& shownCustomer() const { return shown_; }

private:
    void refresh();
    void showBody(QWidget* widget);
    QWidget* customerBody(const db::Customer& customer);
    QWidget* detailsCard(const db::Customer& customer, QWidget* parent);
    QWidget* wayOnButtons(const db::Customer& customer, QWidget* parent);
    void openChat(const db::Customer& customer);

    const shell::ui::ScreenContext context_;
    const std::string customerId_;
    state::RebuildScheduler* scheduler_;
    QLabel* title_;
    QToolButton* editButton_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    std::optional<db::Customer> shown_;
    bool drawn_ = false;
};

} // namespace vp::customers::ui
