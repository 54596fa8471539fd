#include "customers/ui/customer_list_view.h"

#include "shell/error_hooks.h"
#include "shell/ui/kit/avatar.h"
#include "shell/ui/kit/icon.h"
#include "shell/ui/kit/theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace vp::customers::ui {

using namespace kit;

namespace {

// Wider rows are hard to read; the rest of the width stays empty on both sides.
constexpr int kMaxColumnWidth = 720;
constexpr int kSideMargin = 16;
constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kBadgeSize = 40;
constexpr int kGap = 16;
constexpr int kLineGap = 2;
constexpr int kButtonSize = 40;
constexpr int kButtonIcon = 24;

QFont nameFont() { return themeFont(TextStyle::title); }
QFont phoneFont() { return themeFont(TextStyle::body); }

int rowHeight()
{
    const int lines = QFontMetrics(nameFont()).height() + kLineGap + QFontMetrics(phoneFont()).height();
    return kPadY + std::max(kBadgeSize, lines) + kPadY;
}

} // namespace

CustomerRowDelegate::CustomerRowDelegate(CustomerListView* view) : QStyledItemDelegate(view), view_(view) {}

CustomerRowDelegate::Layout CustomerRowDelegate::layout(const QRect& row, const QModelIndex& index) const
{
    Layout l;
    const int columnWidth = std::max(0, std::min(kMaxColumnWidth, row.width() - 2 * kSideMargin));
    const QRect column(row.left() + (row.width() - columnWidth) / 2, row.top(), columnWidth, rowHeight());
    const QRect inner = column.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const auto middle = [&](int height) { return inner.top() + (inner.height() - height) / 2; };
    l.badge = QRect(inner.left(), middle(kBadgeSize), kBadgeSize, kBadgeSize);

    int textRight = inner.right() + 1;
    if (view_->offersOrders()) {
        l.ordersButton = QRect(inner.right() + 1 - kButtonSize, middle(kButtonSize), kButtonSize, kButtonSize);
        textRight = l.ordersButton.left() - kGap / 2;
    }
    const int textLeft = l.badge.right() + 1 + kGap;
    const int textWidth = std::max(0, textRight - textLeft);
    const int nameHeight = QFontMetrics(nameFont()).height();
    const int phoneHeight = QFontMetrics(phoneFont()).height();
    const int top = middle(nameHeight + kLineGap + phoneHeight);
    l.name = QRect(textLeft, top, textWidth, nameHeight);
    l.phone = QRect(textLeft, top + nameHeight + kLineGap, textWidth, phoneHeight);
    l.nameText = QFontMetrics(nameFont()).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
    l.phoneText =
        QFontMetrics(phoneFont()).elidedText(index.data(kCustomerPhoneRole).toString(), Qt::ElideRight, textWidth);
    // The divider starts under the text, as list dividers do, and is left out under the last row.
    if (index.row() + 1 < index.model()->rowCount())
        l.divider = QRect(textLeft, column.bottom(), column.right() + 1 - textLeft, 1);
    return l;
}

QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    const int width = view_->viewport()->width() > 0 ? view_->viewport()->width() : 600;
    return {width, rowHeight()};
}

void CustomerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = currentAppTheme().colors;
    const Layout l = layout(option.rect, index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    paintInitialAvatar(*p, QRectF(l.badge), index.data(kCustomerInitialRole).toString(), view_->font());
    p->setFont(nameFont());
    p->setPen(c.onSurface);
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.nameText);
    p->setFont(phoneFont());
    p->setPen(c.onSurfaceVariant);
    p->drawText(l.phone, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.phoneText);
    if (!l.ordersButton.isEmpty()) {
        const QPoint mouse = view_->viewport()->mapFromGlobal(QCursor::pos());
        if ((option.state & QStyle::State_MouseOver) && l.ordersButton.contains(mouse)) {
            QColor wash = c.onSurface;
            wash.setAlphaF(0.08);
            p->setPen(Qt::NoPen);
            p->setBrush(wash);
            p->drawEllipse(l.ordersButton);
        }
        const int inset = (kButtonSize - kButtonIcon) / 2;
        paintIcon(*p, "receipt_long", QRectF(l.ordersButton.adjusted(inset, inset, -inset, -inset)), c.onSurfaceVariant);
    }
    if (!l.divider.isEmpty())
        p->fillRect(l.divider, c.outlineVariant);
    p->restore();
}

bool CustomerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // A name cut short shows whole in a tooltip over it.
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const Layout l = layout(option.rect, index);
        if (l.ordersButton.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Orders"), view->viewport(), l.ordersButton);
            return true;
        }
        const QString whole = index.data(Qt::DisplayRole).toString();
        if (l.nameText != whole) {
            QToolTip::showText(event->globalPos(), whole, view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool CustomerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.isValid()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && layout(option.rect, index).ordersButton.contains(mouse->position().toPoint())) {
            view_->openOrdersOf(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

CustomerListView::CustomerListView(QWidget* parent)
    : kit::ListViewWithRoom(parent), model_(new CustomerListModel(this)), delegate_(new CustomerRowDelegate(this))
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // The rows open nothing yet, so the list takes the wheel but not the keyboard.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setBackgroundRole(QPalette::Window);
    setModel(model_);
    setItemDelegate(delegate_);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
}

void CustomerListView::setOpenOrders(std::function<void(const db::Customer&)> open)
{
    openOrders_ = std::move(open);
    viewport()->update();
}

void CustomerListView::openOrdersOf(int row)
{
    const db::Customer* customer = model_->customerAt(row);
    if (!customer || !openOrders_)
        return;
    // A copy: what opens may refill the list under it.
    const db::Customer chosen = *customer;
    shell::runGuarded([&] { openOrders_(chosen); });
}

} // namespace vp::customers::ui
