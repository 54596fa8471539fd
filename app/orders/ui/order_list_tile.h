#pragma once

#include "kit/list_view_with_room.h"

// One order as a row of the order lists, and the list that shows them: a model of the rows, a
// delegate that paints each one, and the view that opens an order's page when its row is
// clicked (or Enter pressed on it).

#include "orders/order_details.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"
#include "shell/workflow.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vp::orders::ui {

// What one order's row shows.
struct OrderListTile {
    // "#" + number + two blanks + the customer's name.
    std::string title;
    // "Due " + its due time (or "Collected " + the collection time once collected), "Owes " +
    // the balance while something is owed, "by " + who took it in; joined by " · ".
    std::string subtitle;
    // In progress and past its due time: the subtitle is drawn in the error colour.
    bool overdue = false;
    // The bolt mark, labelled "Express".
    bool express = false;
    // The chip at the end: "Cancelled", the name of the order's stage, or "In progress".
    std::string stage;

    friend bool operator==(const OrderListTile&, const OrderListTile&) = default;
};

// The tile of a row. A cancelled order owes nothing: its refunds bring paid down while its
// total stays, so its tile never shows "Owes". `userNames` maps user ids to names.
OrderListTile orderListTile(const OrderWithCustomer& row, const shell::Workflow& workflow,
                            const std::map<std::string, std::string>& userNames, std::int64_t nowMs);

// What the model answers besides Qt::DisplayRole (the title).
enum OrderListRole {
    kOrderIdRole = Qt::UserRole + 1,
    kOrderSubtitleRole,
    kOrderOverdueRole,
    kOrderExpressRole,
    kOrderStageRole,
};

// The rows of a list, in the order of its query. An equal list changes nothing, so a write
// elsewhere leaves the scroll position alone.
class OrderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<OrderWithCustomer> rows, const shell::Workflow& workflow,
                 const std::map<std::string, std::string>& userNames, std::int64_t nowMs);

    // Null outside the rows.
    const OrderWithCustomer* rowAt(int row) const;
    const OrderListTile* tileAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<OrderWithCustomer> rows_;
    std::vector<OrderListTile> tiles_;
};

class OrderListView;

// Paints a tile: the title and the subtitle on the left, each ending in "…" when it does not
// fit (a tooltip shows the whole), then the express bolt and the stage chip; a thin divider
// between rows. Colours are read while painting, so a switch of theme needs no rebuild.
class OrderListTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Layout {
        QRect title;
        QString titleText;
        QRect subtitle;
        QString subtitleText;
        QRect express; // empty without the bolt
        QRect stageChip;
        QRect divider; // empty under the last row
    };

    explicit OrderListTileDelegate(OrderListView* view);

    Layout layout(const QRect& row, const QModelIndex& index) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    OrderListView* view_;
};

// The list of orders. A click on a row, or Enter on the current row, opens that order's page
// (openOrderPage). It keeps room under the last row for a floating button.
class OrderListView : public kit::ListViewWithRoom {
    Q_OBJECT
public:
    explicit OrderListView(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    // The rows with the stage names and staff names as the container has them now, overdue as
    // of its clock.
    void setRows(std::vector<OrderWithCustomer> rows);

    OrderListModel* orderModel() const { return model_; }
    OrderListTileDelegate* tileDelegate() const { return delegate_; }


    // Opens the order of the row, as a click does.
    void openRow(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const shell::ui::ScreenContext context_;
    state::Container& container_;
    OrderListModel* model_;
    OrderListTileDelegate* delegate_;
};

} // namespace vp::orders::ui
