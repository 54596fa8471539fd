#pragma once

#include "database/tables/customers.h"
#include "orders/order_search.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vp::kit {
class FloatingButton;
}

namespace vp::orders::ui {

class OrderListView;

// What the orders list opens with; every field may be left out (the Orders tab leaves out all).
struct OrdersListStart {
    // The customer whose orders are shown: the floating button then starts an order for them.
    std::optional<db::Customer> customer{};
    // A stage id, or "cancelled", to start on; none starts on All.
    std::optional<std::string> initialStatus{};
    std::string initialSearch{};
    // Opened as a page of its own: a back arrow before the title.
    bool pushed = false;
};

inline constexpr const char* kOrderSearchHint = "Order no., tag, name or phone (or scan a tag)";
inline constexpr const char* kNoMatchingOrders = "No matching orders";
inline constexpr const char* kNoOrdersHere = "No orders here";
inline constexpr const char* kRemindCustomersToCollect = "Remind customers to collect";

// The shop's orders by stage, and the search over them. Controls: the search field
// ("orderSearch", with "clearSearch" while searching), the chip row ("statusChips": "chip_all",
// "chip_" + a stage id, "chip_cancelled" while some order is cancelled; hidden while
// searching), the list ("orderList", an OrderListView), the empty text ("ordersEmptyText"), the
// floating "newOrderButton" and, on the Ready chip, "remindButton".
//
// While the search text (trimmed) is not empty, every order but the cancelled ones is searched
// whatever chip is selected; the chip keeps its selection for when the search is cleared. Each
// text and chip watches its own member of orderSearchProvider; the last list stays on screen
// while the next one loads.
class OrdersListScreen : public QWidget {
    Q_OBJECT
public:
    OrdersListScreen(const shell::ui::ScreenContext& context, OrdersListStart start = {}, QWidget* parent = nullptr);

    // What "Remind customers to collect" does; the button is offered on the Ready chip once
    // this is set.
    void setRemindCustomers(std::function<void()> remind);

    const std::optional<std::string>& statusFilter() const { return statusFilter_; }
    // Selects a chip's status (none for All), as a click on it does.
    void selectStatus(std::optional<std::string> status);

    OrderListView* list() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Chip {
        std::optional<std::string> status;
        QString label;
    };

    void rebuild();
    void updateChips(const std::vector<Chip>& chips);
    void showBody(QWidget* widget);
    void startNewOrder();

    shell::ui::ScreenContext context_;
    OrdersListStart start_;
    std::optional<std::string> statusFilter_;
    std::function<void()> remind_;
    bool focusedOnce_ = false;

    state::RebuildScheduler* scheduler_;
    QLineEdit* search_;
    QAction* clear_;
    QToolButton* remindButton_;
    QScrollArea* chipRow_;
    QWidget* chipStrip_;
    QHBoxLayout* chipLayout_;
    std::vector<std::pair<Chip, QPushButton*>> chips_;

    OrderSearchKey watchedKey_;
    bool watching_ = false;
    QWidget* bodyHolder_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    OrderListView* list_;
    QWidget* empty_;
    QLabel* emptyText_;
    kit::FloatingButton* newOrderButton_;
};

} // namespace vp::orders::ui
