#pragma once

// Where everything of an item list's row stands: a category heading, or an item's card with its
// title row and its price chips wrapped over as many lines as the width needs. Painting and
// hit-testing both go through these functions, so a click lands on the chip that was drawn.

#include "kit/metrics.h"

#include <QPoint>
#include <QRect>

#include <vector>

namespace vp::pricing::ui {

// Sizes that come from the fonts, measured once (itemListMetrics in item_list_view.h); tests
// give their own.
struct ItemListMetrics {
    int nameHeight = 0;     // a line of the item's name
    int smallHeight = 0;    // a line of the category and of the "per kg" mark
    int chipTextHeight = 0; // a line of a chip's text
    int headingHeight = 0;  // a line of a category heading
    int perKgMarkWidth = 0; // the whole "per kg" mark, icon and text
};

// The natural widths of a card's texts in their fonts.
struct ItemCardMeasures {
    int name = 0;
    int category = 0;
    bool perKg = false;
    std::vector<int> chips; // the text of each chip, in the services' order
};

// The list is one column centred in the row, as wide as the room allows up to this.
inline constexpr int kItemListMaxColumn = kit::kListMaxWidth;
inline constexpr int kItemListSideMargin = kit::kListRowPadX;
inline constexpr int kItemCardGap = kit::kListCardGap; // between two cards
inline constexpr int kItemCategoryMaxWidth = 160; // the category keeps this much; a long name gives way first
inline constexpr int kItemMenuSize = kit::kIconButtonSize;
inline constexpr int kChipPadX = 14;
inline constexpr int kChipPadY = 5;
inline constexpr int kChipBorder = 1;
inline constexpr int kChipMinTextHeight = 20;
inline constexpr int kChipSpacing = kit::space::sm;

struct ItemCardLayout {
    QRect row;  // the whole row, the gap under the card included
    QRect card; // the card's own rectangle, its shadow left out
    QRect name;
    bool nameCut = false; // the name is drawn ending in "…"
    QRect perKgMark;      // empty for an item priced per piece
    QRect category;
    bool categoryCut = false;
    QRect menu;
    std::vector<QRect> chips;
    std::vector<bool> chipCut; // the chip's text is drawn ending in "…"
};

// The card of an item in the row that starts at `top` across `width`.
ItemCardLayout layoutItemCard(int top, int width, const ItemCardMeasures& measures, const ItemListMetrics& metrics);

// The height of that card's row.
int itemCardRowHeight(int width, const ItemCardMeasures& measures, const ItemListMetrics& metrics);

// The chip under `point`, or -1 (between two chips, or off them).
int chipAt(const ItemCardLayout& layout, QPoint point);

// A category heading's row, and where its text stands in it.
int headingRowHeight(const ItemListMetrics& metrics);
QRect headingTextRect(int top, int width, const ItemListMetrics& metrics);

// The centred column of a row across `width`.
QRect itemListColumn(int top, int width, int height);

} // namespace vp::pricing::ui
