#pragma once

#include "orders/order_details.h"
#include "orders/ui/order_detail_flows.h"
#include "orders/ui/routes.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vp::orders::ui {

// The page of one order, from which everything that happens to it after the counter starts.
// It keeps nothing of its own: it is drawn from the order's details and the readings around
// them, and drawn again whenever one of them changes, so every change shows at once. Each part
// of the column is made again only when what it is drawn from changed, so the customer's
// packages coming in redraw the customer card, not fifty item rows. A page opened by saving a
// new order (justSaved) also holds the card that hands out its documents. The document sections
// come from the OrderDocumentActions slot and "Add items" from the counter's NewOrder route;
// without them the page has neither.
class OrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    OrderDetailScreen(const shell::ui::ScreenContext& context, std::string orderId, bool justSaved,
                      OrderDetailFlows flows, QWidget* parent = nullptr);
    ~OrderDetailScreen() override;

    const std::string& orderId() const { return orderId_; }
    bool justSaved() const { return justSaved_; }

    // The order as drawn now; none while loading, after an error or when there is no such order.
    const std::optional<OrderDetails>& shownDetails() const { return shown_; }

    // What an entry of the "Fix this order" menu runs: "edit", "refund" or "cancel".
    void runFixEntry(const std::string& value);

private:
    struct Column;

    void refresh();
    void showDetails(const std::shared_ptr<const OrderDetails>& details);
    void drawParts(const std::shared_ptr<const OrderDetails>& details);
    QWidget* savedCard(const OrderDetails& details, QWidget* parent);
    void showOther(QWidget* widget);
    void fillMenu(const OrderDetails& details);
    void openAddItems(const OrderDetails& details);
    // "Added n items", with what the AddedItemsActions slot offers to do with them.
    void offerForAddedItems(const std::string& orderId, const std::vector<std::string>& ids);
    // The document buttons of the slot's contributions for the receipt or the invoice; null when
    // none offers any.
    QWidget* documentActions(const OrderDetails& details, bool receipt, QWidget* parent) const;
    // The first garment tag control the slot's contributions make for the place; null when none
    // offers one.
    QWidget* tagControl(const std::shared_ptr<const OrderDetails>& details, OrderTagPlace place,
                        const db::OrderItem* line, QWidget* parent);

    const shell::ui::ScreenContext context_;
    state::Container& container_;
    const std::string orderId_;
    const bool justSaved_;
    const OrderDetailFlows flows_;
    state::RebuildScheduler* scheduler_;
    std::optional<std::string> watchedCustomer_;

    QLabel* title_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QVBoxLayout* bodyLayout_;
    // The scrolling column of a loaded order; kept across redraws so the place read stays.
    QScrollArea* scroll_;
    QVBoxLayout* columnLayout_;
    // The parts of the column as drawn, with what each was drawn from; none while another view shows.
    std::unique_ptr<Column> column_;
    // The loading, error or not-found view while one shows.
    QWidget* other_ = nullptr;
    std::optional<OrderDetails> shown_;
    // The same details, shared by the parts and the flows they start instead of copied to each.
    std::shared_ptr<const OrderDetails> drawn_;
};

} // namespace vp::orders::ui
