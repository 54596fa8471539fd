/*
 * Draws the staff as cards and turns clicks and keys on them into openRequested. One layout
 * function gives the geometry for painting, tooltips and hit testing, so what reacts to the
 * pointer is exactly the card that is drawn, not the gap around it. The view keeps the hovered and
 * pressed cards and whether focus is being driven by the keyboard; the delegate reads these back
 * while painting, so each change of them has to be followed by a repaint of the affected row.
 */
#include "shell/ui/staff_list_view.h"

#include "kit/avatar.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/painted_rows.h"
#include "kit/theme.h"

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vp::shell::ui {

using namespace kit;

namespace {


// Has to equal the suffix StaffListModel adds for Qt::DisplayRole, because helpEvent compares the
// drawn name with that text.
const QString kInactiveSuffix = QStringLiteral(" (inactive)");
const QString kYou = QStringLiteral("You");

QFont nameFont() { return themeFont(TextStyle::title); }
QFont roleFont() { return themeFont(TextStyle::body); }
QFont youFont() { return themeFont(TextStyle::label); }

int cardHeight() { return twoLineRowHeight(nameFont(), roleFont(), kAvatarSize, kListRowPadY); }

// The name within `width`: a long name ends in "…" and " (inactive)" stays whole after it, so
// a switched-off person is still seen as such.
QString elidedName(const QString& name, bool active, int width)
{
    const QFontMetrics fm(nameFont());
    if (active)
        return fm.elidedText(name, Qt::ElideRight, width);
    const int suffixWidth = fm.horizontalAdvance(kInactiveSuffix);
    // The suffix is kept whole only while it takes at most half the width. With a suffix of 60 and
    // a width of 200, a name of 180 is cut to 140 and the suffix follows; at a width of 100 name
    // and suffix are cut as one text.
    if (fm.horizontalAdvance(name + kInactiveSuffix) <= width || suffixWidth * 2 > width)
        return fm.elidedText(name + kInactiveSuffix, Qt::ElideRight, width);
    return fm.elidedText(name, Qt::ElideRight, width - suffixWidth) + kInactiveSuffix;
}

} // namespace

// ---- StaffRowDelegate ----

StaffRowDelegate::StaffRowDelegate(StaffListView* view) : QStyledItemDelegate(view), view_(view) {}

// Works from the row rectangle and the model's data alone, so paint, helpEvent and cardAt get the
// same result for the same row.
StaffRowDelegate::Layout StaffRowDelegate::layout(const QRect& row, const QModelIndex& index) const
{
    Layout l;
    l.card = centredColumn(row, cardHeight());
    const QRect inner = l.card.adjusted(kListRowPadX, kListRowPadY, -kListRowPadX, -kListRowPadY);
    const auto middle = [&](int height) { return inner.top() + (inner.height() - height) / 2; };
    l.avatar = QRect(inner.left(), middle(kAvatarSize), kAvatarSize, kAvatarSize);

    const bool isYou = index.data(kStaffIsYouRole).toBool();
    const int trailingWidth = isYou ? QFontMetrics(youFont()).horizontalAdvance(kYou) : kIconSize;
    const int trailingHeight = isYou ? QFontMetrics(youFont()).height() : kIconSize;
    // QRect::right() is the last pixel inside, hence the + 1: with inner spanning 0 to 299 and a
    // trailing width of 40, the rectangle starts at 260 and ends at 299.
    l.trailing = QRect(inner.right() + 1 - trailingWidth, middle(trailingHeight), trailingWidth, trailingHeight);

    const int textLeft = l.avatar.right() + 1 + kListRowGap;
    // Clamped so that a very narrow view gives an empty text column rather than a negative width.
    const int textWidth = std::max(0, l.trailing.left() - kListRowGap - textLeft);
    const TwoLines lines = twoLines(inner, textLeft, textWidth, nameFont(), roleFont());
    l.name = lines.first;
    l.role = lines.second;
    l.nameText = elidedName(index.data(kStaffNameRole).toString(), index.data(kStaffActiveRole).toBool(), textWidth);
    l.roleText = elidedLine(roleFont(), index.data(kStaffRoleLabelRole).toString(), textWidth);
    return l;
}

QSize StaffRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Does not depend on the index, which setUniformItemSizes in the view's constructor relies on.
    // The gap belongs to the row but not to the card.
    return {rowWidth(*view_), cardHeight() + kListCardGap};
}

void StaffRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = currentAppTheme().colors;
    const Layout l = layout(option.rect, index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    QColor fill = c.surfaceContainerLow;
    if (view_->isPressed(index))
        fill = c.surfaceContainerHigh;
    else if (view_->isHovered(index))
        fill = c.surfaceContainer;
    // Half a pixel inwards, so the 1 px outline covers whole pixels when antialiased instead of
    // blurring over two.
    const QRectF card = QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(c.outlineVariant, 1));
    p->setBrush(fill);
    p->drawRoundedRect(card, 12, 12);
    if ((option.state & QStyle::State_HasFocus) && view_->showsFocusRing()) {
        p->setPen(QPen(c.primary, 2));
        p->setBrush(Qt::NoBrush);
        // One pixel further in with the radius reduced by the same amount, which keeps the ring
        // parallel to the card's corners.
        p->drawRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
    }

    paintInitialAvatar(*p, QRectF(l.avatar), index.data(kStaffInitialRole).toString(), view_->font());

    const bool active = index.data(kStaffActiveRole).toBool();
    p->setFont(nameFont());
    p->setPen(active ? c.onSurface : c.onSurfaceVariant);
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.nameText);
    p->setFont(roleFont());
    p->setPen(c.onSurfaceVariant);
    p->drawText(l.role, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.roleText);

    if (index.data(kStaffIsYouRole).toBool()) {
        p->setFont(youFont());
        p->setPen(c.primary);
        p->drawText(l.trailing, Qt::AlignCenter | Qt::TextSingleLine, kYou);
    } else {
        paintIcon(*p, "edit", QRectF(l.trailing), c.onSurfaceVariant);
    }
    p->restore();
}

bool StaffRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    // A name cut short shows whole in a tooltip over its card.
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const Layout l = layout(option.rect, index);
        // The display text carries the inactive suffix just as the drawn name does, so an uncut
        // name of an inactive user still matches.
        if (showRowTip(*event, view->viewport(),
                       {{l.card, wholeIfCut(l.nameText, index.data(Qt::DisplayRole).toString()), l.card}}))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- StaffListView ----

StaffListView::StaffListView(QWidget* parent)
    : kit::ListViewWithRoom(parent), model_(new StaffListModel(this)), delegate_(new StaffRowDelegate(this))
{
    setUpPaintedList(*this);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::StrongFocus);
    setModel(model_);
    setItemDelegate(delegate_);
}

QModelIndex StaffListView::cardAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return {};
    // indexAt also answers for the space around a card, so the point is tested against the card
    // itself.
    return delegate_->layout(visualRect(index), index).card.contains(viewportPos) ? index : QModelIndex();
}

void StaffListView::setHovered(const QModelIndex& index)
{
    // Mouse moves within one card end here, without a repaint.
    if (index == hovered_)
        return;
    // The card being left is repainted too, or it would keep its hover fill.
    if (hovered_.isValid())
        viewport()->update(visualRect(hovered_));
    hovered_ = index;
    if (index.isValid()) {
        viewport()->update(visualRect(index));
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void StaffListView::keyPressEvent(QKeyEvent* event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Enter on the number pad arrives with KeypadModifier, so that one is masked out; with any
    // other modifier the key goes on to QListView.
    if (opens && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!currentIndex().isValid()) {
            // Left unaccepted so that a parent widget can still use the key.
            event->ignore();
            return;
        }
        keyboardFocus_ = true;
        viewport()->update(visualRect(currentIndex()));
        emit openRequested(currentIndex());
        event->accept();
        return;
    }
    // The first key after mouse use brings the ring back. The current row is repainted here
    // because the key may not move to another row.
    if (!keyboardFocus_) {
        keyboardFocus_ = true;
        if (currentIndex().isValid())
            viewport()->update(visualRect(currentIndex()));
    }
    QListView::keyPressEvent(event);
}

void StaffListView::mousePressEvent(QMouseEvent* event)
{
    // Using the mouse hides the focus ring until the next key press or Tab into the list.
    keyboardFocus_ = false;
    const QModelIndex card = cardAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && card.isValid()) {
        pressed_ = card;
        viewport()->update(visualRect(card));
    }
    QListView::mousePressEvent(event);
}

void StaffListView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(cardAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void StaffListView::mouseReleaseEvent(QMouseEvent* event)
{
    // Copied and cleared first, so the card no longer counts as pressed while the base class and
    // openRequested's receivers run. Being persistent, the copy follows its row if the model
    // changes meanwhile and turns invalid if the row is removed.
    const QPersistentModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    if (pressed.isValid())
        viewport()->update(visualRect(pressed));
    QListView::mouseReleaseEvent(event);
    // A press that leaves its card before the release opens nothing, as with a button.
    if (event->button() == Qt::LeftButton && pressed.isValid() && cardAt(event->position().toPoint()) == pressed)
        emit openRequested(pressed);
}

void StaffListView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so that cardAt below measures against the new positions.
    QListView::scrollContentsBy(dx, dy);
    // The card under a resting pointer changes as the list moves under it.
    if (viewport()->underMouse())
        setHovered(cardAt(viewport()->mapFromGlobal(QCursor::pos())));
}

void StaffListView::leaveEvent(QEvent* event)
{
    setHovered({});
    QListView::leaveEvent(event);
}

void StaffListView::focusInEvent(QFocusEvent* event)
{
    // Focus arriving by a click or by the window becoming active shows no ring; only Tab and
    // Shift+Tab do.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QListView::focusInEvent(event);
}

} // namespace vp::shell::ui
