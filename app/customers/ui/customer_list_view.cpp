/*
 * Shows customers as painted rows with a badge, a name and a phone, and turns clicks and Enter
 * into calls to the handlers set on the view. The delegate works out a row's geometry in one
 * place, and painting, tooltips and clicks all use it, so the orders button is drawn, explained
 * and hit at the same spot. Which parts of a row respond depends on the handlers present. A click
 * goes from the delegate back to the view, which finds the customer in the model, copies it and
 * calls the handler.
 */
#include "customers/ui/customer_list_view.h"

#include "shell/error_hooks.h"
#include "kit/avatar.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/painted_rows.h"
#include "kit/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vp::customers::ui {

using namespace kit;

namespace {


QFont nameFont() { return themeFont(TextStyle::title); }
QFont phoneFont() { return themeFont(TextStyle::body); }

// Both sizeHint and layout use this, so the space a row gets matches the space it is painted in.
// It depends on no row's content, which setUniformItemSizes in the view's constructor relies on.
int rowHeight() { return twoLineRowHeight(nameFont(), phoneFont(), kAvatarSize, kDenseListRowPadY); }

} // namespace

CustomerRowDelegate::CustomerRowDelegate(CustomerListView* view) : QStyledItemDelegate(view), view_(view) {}

CustomerRowDelegate::Layout CustomerRowDelegate::layout(const QRect& row, const QModelIndex& index) const
{
    Layout l;
    const QRect column = centredColumn(row, rowHeight());
    const QRect inner = column.adjusted(kListRowPadX, kDenseListRowPadY, -kListRowPadX, -kDenseListRowPadY);
    // Gives the top of something centred in the row: with an inner area 60 high that starts at
    // 100, a badge 40 high begins at 100 + (60 - 40) / 2 = 110.
    const auto middle = [&](int height) { return inner.top() + (inner.height() - height) / 2; };
    l.badge = QRect(inner.left(), middle(kAvatarSize), kAvatarSize, kAvatarSize);

    // QRect::right() is the last pixel inside the rectangle, so the edge just past it is one more:
    // a rectangle from 0 with width 400 has right() 399 and the text may run to 400.
    int textRight = inner.right() + 1;
    // Without orders to offer, the button's rectangle stays empty: paint skips it, no click can
    // fall in it and the text runs on into its place.
    if (view_->offersOrders()) {
        l.ordersButton =
            QRect(inner.right() + 1 - kIconButtonSize, middle(kIconButtonSize), kIconButtonSize, kIconButtonSize);
        textRight = l.ordersButton.left() - kListRowGap / 2;
    }
    const int textLeft = l.badge.right() + 1 + kListRowGap;
    // In a very narrow list the badge and the button can leave less than nothing for the text; the
    // width then stops at zero.
    const int textWidth = std::max(0, textRight - textLeft);
    const TwoLines lines = twoLines(inner, textLeft, textWidth, nameFont(), phoneFont());
    l.name = lines.first;
    l.phone = lines.second;
    // The shortened text is kept with the geometry so that helpEvent can compare it with the whole
    // name and offer a tooltip only for a name that was cut.
    l.nameText = elidedLine(nameFont(), index.data(Qt::DisplayRole).toString(), textWidth);
    l.phoneText = elidedLine(phoneFont(), index.data(kCustomerPhoneRole).toString(), textWidth);
    // The divider starts under the text, as list dividers do.
    l.divider = dividerUnder(index, textLeft, column.right() + 1, column.bottom());
    return l;
}

QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {rowWidth(*view_), rowHeight()};
}

void CustomerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = currentAppTheme().colors;
    const Layout l = layout(option.rect, index);
    // The painter is shared with the other rows, so the font, pen and render hint set here are put
    // back by restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (view_->opensCustomers()) {
        // A row that opens its customer shows it under the pointer, and the keyboard's row
        // while the list has the focus.
        const QRect column = centredColumn(option.rect, rowHeight());
        const bool keyboardRow = view_->hasFocus() && view_->currentIndex() == index;
        // Over the orders button the row itself is not tinted, because a click there opens the
        // orders and not the customer.
        const bool pointed = pointerOn(*view_, option, column) && !pointerOn(*view_, option, l.ordersButton);
        if (keyboardRow || pointed) {
            QPainterPath path;
            path.addRoundedRect(QRectF(column), 12, 12);
            // The keyboard's row gets the stronger tint, also when the pointer is on it.
            p->fillPath(path, washColour(keyboardRow ? 0.12 : 0.06));
        }
    }
    paintInitialAvatar(*p, QRectF(l.badge), index.data(kCustomerInitialRole).toString(), view_->font());
    p->setFont(nameFont());
    p->setPen(c.onSurface);
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.nameText);
    p->setFont(phoneFont());
    p->setPen(c.onSurfaceVariant);
    p->drawText(l.phone, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.phoneText);
    if (!l.ordersButton.isEmpty()) {
        if (pointerOn(*view_, option, l.ordersButton))
            paintButtonWash(*p, l.ordersButton, washColour(0.08));
        // Centres the icon in its button: a button of 40 and an icon of 24 would leave (40 - 24) /
        // 2 = 8 on each side.
        const int inset = (kIconButtonSize - kIconSize) / 2;
        paintIcon(*p, "receipt_long", QRectF(l.ordersButton.adjusted(inset, inset, -inset, -inset)), c.onSurfaceVariant);
    }
    paintDivider(*p, l.divider);
    p->restore();
}

bool CustomerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // A name cut short shows whole in a tooltip over it.
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const Layout l = layout(option.rect, index);
        // The button lies inside the row's rectangle, so its tip is listed ahead of the tip for
        // the whole row.
        if (showRowTip(*event, view->viewport(),
                       {{l.ordersButton, QStringLiteral("Orders"), l.ordersButton},
                        {option.rect, wholeIfCut(l.nameText, index.data(Qt::DisplayRole).toString()), option.rect}}))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool CustomerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    // A row opens when the left button is let go, not when it is pressed, and only if the pointer
    // is still within the row.
    if (event->type() == QEvent::MouseButtonRelease && index.isValid()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            // The button is tested first, as it is part of the row: the other way round a click on
            // it would open the customer.
            if (layout(option.rect, index).ordersButton.contains(mouse->position().toPoint()))
                view_->openOrdersOf(index.row());
            else if (view_->opensCustomers())
                view_->openCustomerOf(index.row());
            else
                return QStyledItemDelegate::editorEvent(event, model, option, index);
            // Tells the view that the click has been dealt with.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The model and the delegate are children of the view and are deleted with it.
CustomerListView::CustomerListView(QWidget* parent)
    : kit::ListViewWithRoom(parent), model_(new CustomerListModel(this)), delegate_(new CustomerRowDelegate(this))
{
    setUpPaintedList(*this);
    setUniformItemSizes(true);
    // Until its rows open something the list takes the wheel but not the keyboard.
    setFocusPolicy(Qt::NoFocus);
    setModel(model_);
    setItemDelegate(delegate_);
    // Makes Qt repaint when the pointer enters or leaves the viewport, so that a tint does not
    // stay behind.
    viewport()->setAttribute(Qt::WA_Hover);
}

void CustomerListView::setOpenOrders(std::function<void(const db::Customer&)> open)
{
    openOrders_ = std::move(open);
    // The handler decides whether the rows show the button and how wide their texts are, so they
    // are painted anew. Their height stays the same and needs no new layout.
    viewport()->update();
}

void CustomerListView::openOrdersOf(int row)
{
    const db::Customer* customer = model_->customerAt(row);
    // Covers both a row outside the list and a view with no handler; neither does anything.
    if (!customer || !openOrders_)
        return;
    // A copy: what opens may refill the list under it.
    const db::Customer chosen = *customer;
    shell::runGuarded([&] { openOrders_(chosen); });
}

// An empty function takes the ability away again, and with it the keyboard focus.
void CustomerListView::setOpenCustomer(std::function<void(const db::Customer&)> open)
{
    openCustomer_ = std::move(open);
    // Tab reaches the rows, the arrows move between them and Enter opens one.
    setFocusPolicy(openCustomer_ ? Qt::StrongFocus : Qt::NoFocus);
}

void CustomerListView::openCustomerOf(int row)
{
    const db::Customer* customer = model_->customerAt(row);
    if (!customer || !openCustomer_)
        return;
    // Copied as in openOrdersOf: the pointer leads into the model's rows, which setCustomers
    // clears.
    const db::Customer chosen = *customer;
    shell::runGuarded([&] { openCustomer_(chosen); });
}

void CustomerListView::focusInEvent(QFocusEvent* event)
{
    // The keyboard starts on the first row, so Enter at once opens someone.
    if (!currentIndex().isValid() && model_->rowCount() > 0)
        setCurrentIndex(model_->index(0, 0));
    kit::ListViewWithRoom::focusInEvent(event);
    // The tint of the keyboard's row depends on the focus, so the rows are repainted when it
    // comes, and in focusOutEvent when it goes.
    viewport()->update();
}

void CustomerListView::focusOutEvent(QFocusEvent* event)
{
    kit::ListViewWithRoom::focusOutEvent(event);
    viewport()->update();
}

void CustomerListView::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the number pad. With no handler, or no
    // current row, the key goes on to the base class like any other.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && openCustomer_) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            openCustomerOf(current.row());
            event->accept();
            // Stops here so that the base class does not handle the same key press a second time.
            return;
        }
    }
    kit::ListViewWithRoom::keyPressEvent(event);
}

} // namespace vp::customers::ui
