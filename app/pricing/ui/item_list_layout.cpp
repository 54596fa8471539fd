/*
 * Works out the rectangles of a list row from text widths and line heights alone, with no widget
 * or painter. A row's height and the places of its chips both come from placeChips, so the height
 * reserved for a card fits the lines its chips take. layoutItemCard asks itemCardRowHeight for the
 * height first, then fills the title row from both ends and wraps the chips below it. Rows are
 * taken to start at x = 0; a caller whose row starts elsewhere moves the result sideways.
 */
#include "pricing/ui/item_list_layout.h"

#include <algorithm>

namespace vp::pricing::ui {

namespace {

// The card's insets, as the kit's section card with the item's body inside it has them.
constexpr int kInsetLeft = 32;
constexpr int kInsetTop = 26;
constexpr int kInsetRight = 24;     // the title row
constexpr int kChipsInsetRight = 32; // the chips keep a little more room at the end
constexpr int kInsetBottom = 28;
constexpr int kShadowSide = 1;
constexpr int kShadowBottom = 3;
constexpr int kRowGap = 8;       // title row to chips
constexpr int kTitleSpacing = 8; // between the parts of the title row
constexpr int kHeadingAbove = 8;
constexpr int kHeadingBelow = 8;

int chipHeight(const ItemListMetrics& m)
{
    // A text line of 20 or less gives 20 + 10 + 2 = 32; one of 24 gives 36.
    return std::max(kChipMinTextHeight, m.chipTextHeight) + 2 * kChipPadY + 2 * kChipBorder;
}

int titleHeight(const ItemListMetrics& m)
{
    return std::max({kItemMenuSize, m.nameHeight, m.smallHeight});
}

// Lays the chips out from (left, top) across `width`; the height they take.
int placeChips(int left, int top, int width, const ItemCardMeasures& measures, const ItemListMetrics& m,
               ItemCardLayout* out)
{
    if (measures.chips.empty())
        return 0;
    const int height = chipHeight(m);
    // At least one pixel, so a list narrower than the insets still gives chips a positive width.
    const int room = std::max(1, width);
    int x = left;
    int y = top;
    for (const int text : measures.chips) {
        const int natural = text + 2 * (kChipPadX + kChipBorder);
        const int w = std::min(natural, room);
        // The first chip of a line stays where it is, so a chip as wide as the room has a line to
        // itself without a blank line before it.
        if (x > left && x + w > left + room) {
            x = left;
            y += height + kChipSpacing;
        }
        if (out) {
            out->chips.emplace_back(x, y, w, height);
            // Pushed together with the rectangle, so both vectors share one index.
            out->chipCut.push_back(natural > room);
        }
        x += w + kChipSpacing;
    }
    // y is the top of the last line by now: two lines of 32 take 64 plus one kChipSpacing.
    return y + height - top;
}

} // namespace

QRect itemListColumn(int top, int width, int height)
{
    const int column = std::max(0, std::min(kItemListMaxColumn, width - 2 * kItemListSideMargin));
    return {(width - column) / 2, top, column, height};
}

ItemCardLayout layoutItemCard(int top, int width, const ItemCardMeasures& measures, const ItemListMetrics& m)
{
    ItemCardLayout l;
    const int height = itemCardRowHeight(width, measures, m);
    l.row = QRect(0, top, width, height);
    const QRect column = itemListColumn(top, width, height);
    l.card = QRect(column.left() + kShadowSide, top, std::max(0, column.width() - 2 * kShadowSide),
                   height - kItemCardGap - kShadowBottom);

    // Title row: name, "per kg" mark, room, category, menu.
    const int titleTop = l.card.top() + kInsetTop;
    const int title = titleHeight(m);
    const auto middle = [&](int h) { return titleTop + (title - h) / 2; };
    const int left = l.card.left() + kInsetLeft;
    const int right = l.card.left() + l.card.width() - kInsetRight; // one past the last pixel
    l.menu = QRect(right - kItemMenuSize, middle(kItemMenuSize), kItemMenuSize, kItemMenuSize);
    const int categoryRight = l.menu.left() - kTitleSpacing;
    int categoryWidth = std::min(measures.category, kItemCategoryMaxWidth);
    const int markWidth = measures.perKg ? m.perKgMarkWidth + kTitleSpacing : 0;
    // The name gives way first, then the category, so neither runs into the menu button.
    const int nameRoom = std::max(0, categoryRight - (categoryWidth > 0 ? categoryWidth + kTitleSpacing : 0) - markWidth - left);
    // With 400 between the left inset and categoryRight, a category capped at 160 and no mark, the
    // name can take 400 - 168 = 232.
    const int nameWidth = std::min(measures.name, nameRoom);
    l.nameCut = measures.name > nameRoom;
    if (categoryWidth > 0) {
        // This shortens the category once the name is down to zero width; as long as the name has
        // room left, the category already fits.
        const int categoryRoom = std::max(0, categoryRight - left - nameWidth - markWidth - kTitleSpacing);
        categoryWidth = std::min(categoryWidth, categoryRoom);
    }
    l.categoryCut = measures.category > categoryWidth;
    l.name = QRect(left, middle(m.nameHeight), nameWidth, m.nameHeight);
    if (measures.perKg)
        l.perKgMark = QRect(left + nameWidth + kTitleSpacing, middle(m.smallHeight + 2), m.perKgMarkWidth, m.smallHeight + 2);
    l.category = QRect(categoryRight - categoryWidth, middle(m.smallHeight), categoryWidth, m.smallHeight);

    const int chipsRight = l.card.left() + l.card.width() - kChipsInsetRight;
    placeChips(left, titleTop + title + kRowGap, chipsRight - left, measures, m, &l);
    return l;
}

int itemCardRowHeight(int width, const ItemCardMeasures& measures, const ItemListMetrics& m)
{
    const QRect column = itemListColumn(0, width, 0);
    // The card and chip widths must stay the same sums as in layoutItemCard, or the chips would
    // wrap to another number of lines than the row has height for.
    const int cardWidth = std::max(0, column.width() - 2 * kShadowSide);
    const int chips = placeChips(0, 0, cardWidth - kInsetLeft - kChipsInsetRight, measures, m, nullptr);
    // A card without chips drops the gap above them as well.
    return kInsetTop + titleHeight(m) + (chips > 0 ? kRowGap + chips : 0) + kInsetBottom + kShadowBottom + kItemCardGap;
}

int chipAt(const ItemCardLayout& layout, QPoint point)
{
    for (std::size_t i = 0; i < layout.chips.size(); ++i)
        if (layout.chips[i].contains(point))
            return static_cast<int>(i);
    return -1;
}

int headingRowHeight(const ItemListMetrics& m) { return kHeadingAbove + m.headingHeight + kHeadingBelow; }

QRect headingTextRect(int top, int width, const ItemListMetrics& m)
{
    const QRect column = itemListColumn(top, width, headingRowHeight(m));
    return {column.left(), top + kHeadingAbove, column.width(), m.headingHeight};
}

} // namespace vp::pricing::ui
