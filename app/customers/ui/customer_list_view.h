#pragma once

#include "kit/list_view_with_room.h"

#include "customers/ui/customer_list_model.h"

#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace vp::customers::ui {

class CustomerListView;

// One customer as a row: the round badge with the name's initial, the name (ending in "…" when
// it does not fit) and the formatted phone under it, and at its end, once the list has
// somewhere to open them, the "Orders" icon button; a thin divider between rows. Colours are
// read while painting, so a switch between light and dark needs no rebuild. Everything is
// drawn as plain text.
class CustomerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Layout {
        QRect badge;
        QRect name;
        QString nameText;
        QRect phone;
        QString phoneText;
        QRect ordersButton; // empty while the list opens no orders
        QRect divider;      // empty under the last row
    };

    explicit CustomerRowDelegate(CustomerListView* view);

    Layout layout(const QRect& row, const QModelIndex& index) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    CustomerListView* view_;
};

// The list of customers. It keeps room under the last row, so the floating button over the
// page's corner never covers it.
class CustomerListView : public kit::ListViewWithRoom {
    Q_OBJECT
public:
    explicit CustomerListView(QWidget* parent = nullptr);

    CustomerListModel* customerModel() const { return model_; }
    CustomerRowDelegate* rowDelegate() const { return delegate_; }


    // What a row's "Orders" button does with the row's customer; the rows show the button once
    // this is set.
    void setOpenOrders(std::function<void(const db::Customer&)> open);
    bool offersOrders() const { return static_cast<bool>(openOrders_); }
    void openOrdersOf(int row);

    // What a click on a row (beside its "Orders" button) or Enter on the current row does with
    // the row's customer; the list takes the keyboard once this is set.
    void setOpenCustomer(std::function<void(const db::Customer&)> open);
    bool opensCustomers() const { return static_cast<bool>(openCustomer_); }
    void openCustomerOf(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CustomerListModel* model_;
    CustomerRowDelegate* delegate_;
    std::function<void(const db::Customer&)> openOrders_;
    std::function<void(const db::Customer&)> openCustomer_;
};

} // namespace vp::customers::ui
