#pragma once

#include "kit/list_view_with_room.h"

#include "pricing/ui/item_list_layout.h"
#include "pricing/ui/item_list_model.h"
#include "pricing/ui/items_tab.h"

#include <QFont>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

namespace vp::pricing::ui {

class ItemListView;

// The list's fonts, as the theme has them, and their sizes.
struct ItemListFonts {
    QFont name;
    QFont small;
    QFont chip;
    QFont heading;
};
ItemListFonts itemListFonts();
ItemListMetrics itemListMetrics(const ItemListFonts& fonts);

// Paints a row: a category heading in the primary colour, or an item's card as the kit's
// section card draws it, with the name in bold (" (hidden)" and dimmed for a hidden item), the
// "per kg" mark, the category, the menu button and the price chips wrapped over lines, every
// text ending in "…" when it does not fit. Colours are read while painting, so a switch between
// light and dark needs no rebuild. Everything is drawn as plain text.
class ItemListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ItemListDelegate(ItemListView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ItemListView* view_;
};

// The list of one tab's cards; it scrolls by itself, so only the rows in sight are painted. A
// click on a chip asks for its price, on the "⋮" button for the item's menu. It takes the
// keyboard: Up and Down go from card to card, Left and Right from chip to chip of the card, and
// Enter opens the chosen chip's price, or the card's menu while no chip is chosen. It keeps room
// under the last card, so the floating button over the page's corner never covers it.
class ItemListView : public kit::ListViewWithRoom {
    Q_OBJECT
public:
    ItemListView(bool perKg, QWidget* parent = nullptr);

    ItemListModel* itemModel() const { return model_; }
    void setActions(ItemsTabActions actions) { actions_ = std::move(actions); }


    // A card's geometry as it is painted now, in the viewport's coordinates; empty for a heading.
    ItemCardLayout cardLayout(int row) const;
    // The texts as painted at the present width: the name, and a chip's text, each ending in
    // "…" when cut.
    QString shownName(int row) const;
    QString shownChip(int row, int chip) const;

    // What a click on the chip or the menu button does.
    void editPriceOf(int row, int chip);
    void openMenuOf(int row);

    // Font sizes and the natural widths of a card's texts, measured once.
    const ItemListFonts& fonts() const { return fonts_; }
    const ItemListMetrics& metrics() const { return metrics_; }
    const ItemCardMeasures& measuresOf(const ItemListCard& card) const;
    int rowHeight(int row, int width) const;

    // A row refilled by a change of the price list keeps the reader's place and the keyboard's
    // card; `change` is what refills the model.
    void keepPlaceWhile(const std::function<void()>& change);

    // The chip the mouse is over, for its hover wash: row and chip, or -1.
    std::pair<int, int> hoveredChip() const { return hovered_; }
    bool menuHovered(int row) const { return hoveredMenu_ == row && row >= 0; }
    // The focus ring shows on the keyboard's card only while the keyboard moves through the list.
    bool showsFocusRing() const { return keyboardRing_ && hasFocus(); }
    // The chip of the keyboard's card that Left and Right picked, or -1 for the card itself.
    int keyboardChip() const { return keyChip_; }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Target {
        int row = -1;
        int chip = -1;
        bool menu = false;
    };
    Target targetAt(QPoint point) const;
    void setHover(const Target& target);
    int nextCard(int from, int step) const;

    ItemListModel* model_;
    ItemListDelegate* delegate_;
    ItemsTabActions actions_;
    ItemListFonts fonts_;
    ItemListMetrics metrics_;
    QWidget* menuAnchor_;
    Target pressed_;
    std::pair<int, int> hovered_{-1, -1};
    int hoveredMenu_ = -1;
    bool keyboardRing_ = false;
    int keyChip_ = -1;
    mutable QHash<QString, int> chipWidths_; // kept across refills: most chips read as before
};

} // namespace vp::pricing::ui
