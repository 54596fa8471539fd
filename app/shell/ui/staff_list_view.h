#pragma once

#include "kit/list_view_with_room.h"

#include "shell/ui/staff_list_model.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace vp::shell::ui {

class StaffListView;

// One person as a card: the avatar, the name (ending in "…" when it does not fit, with
// " (inactive)" kept whole), the role label under it, and "You" on the signed-in user's card,
// a pencil on the others. The cards share a centred column of a readable width, with a gap
// between them. Colours are read while painting, so a switch between light and dark needs no
// rebuild. Everything is drawn as plain text.
class StaffRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Where a row's parts go inside the row's rectangle, and the texts as drawn there.
    struct Layout {
        QRect card;
        QRect avatar;
        QRect name;
        QString nameText;
        QRect role;
        QString roleText;
        QRect trailing; // "You" or the pencil
    };

    explicit StaffRowDelegate(StaffListView* view);

    Layout layout(const QRect& row, const QModelIndex& index) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    StaffListView* view_;
};

// The list of staff cards. A click on a card, or Enter or Space on the current card, asks for
// that person's dialog; the arrow keys move between cards. The list keeps room under the last
// card, so a button floating over the page's corner never covers it.
class StaffListView : public kit::ListViewWithRoom {
    Q_OBJECT
public:
    explicit StaffListView(QWidget* parent = nullptr);

    StaffListModel* staffModel() const { return model_; }
    StaffRowDelegate* rowDelegate() const { return delegate_; }

    // Room left under the last card when the list is scrolled to its end.

    // The row whose card holds a point of the viewport; invalid between and beside cards.
    QModelIndex cardAt(const QPoint& viewportPos) const;

    bool isHovered(const QModelIndex& index) const { return index.isValid() && index == hovered_; }
    bool isPressed(const QModelIndex& index) const { return index.isValid() && index == pressed_; }
    // The focus ring shows while the keyboard, not the mouse, moves through the list.
    bool showsFocusRing() const { return keyboardFocus_; }

signals:
    void openRequested(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void setHovered(const QModelIndex& index);

    StaffListModel* model_;
    StaffRowDelegate* delegate_;
    QPersistentModelIndex hovered_;
    QPersistentModelIndex pressed_;
    bool keyboardFocus_ = false;
};

} // namespace vp::shell::ui
