#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QWidget>

#include <string>

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace vp::kit {
class FloatingButton;
}

namespace vp::customers::ui {

class CustomerListView;

// The Customers tab: the title, the search field (objectName "customerSearch", hint "Name or
// phone"), the customers that match it (the list "customerList", its model a
// CustomerListModel; "No customers yet" when none do) and the floating "Add customer" button
// ("addCustomerButton"). Every change of the search text watches customerSearchProvider for
// the new text; while that list loads, the last one stays on screen.
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomersScreen(state::Container& container, QWidget* parent = nullptr);

    CustomerListView* list() const { return list_; }

private:
    void rebuild();
    void showBody(QWidget* widget);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QLineEdit* search_;
    std::string watchedText_;
    bool watching_ = false;
    QWidget* bodyHolder_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    CustomerListView* list_;
    QWidget* empty_;
    kit::FloatingButton* addButton_;
};

} // namespace vp::customers::ui
