/*
 * Paints the item cards as list rows and turns mouse and keyboard input on them into actions. The
 * delegate draws a row from the fonts, measures, hover and focus state that the view holds, and
 * hit-testing uses the same card layout as the painting. A press, release or key is resolved to a
 * row and a chip or the menu button, and ends in editPriceOf or openMenuOf, which call the
 * handlers in actions_. Text widths and row heights are cached on the model's cards and last until
 * the catalogue is rebuilt. A model reset clears the remembered chip, press and hover, since row
 * numbers change with it.
 */
#include "pricing/ui/item_list_view.h"

#include "shell/error_hooks.h"
#include "kit/card.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/painted_rows.h"
#include "kit/theme.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace vp::pricing::ui {

using namespace kit;

namespace {

// These four are used both to measure the mark in itemListMetrics and to paint it, so a change
// moves both.
constexpr int kMarkPadLeft = 6;
constexpr int kMarkPadRight = 8;
constexpr int kMarkIcon = 14;
constexpr int kMarkGap = 4;
// 14 + 1 = 15 on each side, the same room the layout adds around a chip's text.
constexpr int kChipTextInset = kChipPadX + kChipBorder;
// A price list grows by a few texts per change; past this the widths are measured afresh.
constexpr qsizetype kMaxCachedChipWidths = 400'000;

// Shared by measuring and painting, so the mark is as wide as the text drawn in it.
const QString& perKgText()
{
    static const QString text = QStringLiteral("per kg");
    return text;
}

// Eliding is skipped unless the layout found the text too wide, which spares a text measurement on
// each paint of a fitting text.
QString elided(const QFont& font, const QString& text, int width, bool cut)
{
    return cut ? elidedLine(font, text, std::max(0, width)) : text;
}

// The card with its soft shadow, drawn once per size and theme: a list of thousands of cards
// has only a few sizes, and a picture is copied much faster than the shadow's paths are filled.
constexpr int kShadowRoomSide = 2;
// A card of 300 by 120 has a picture of 304 by 124; there is no extra room above it.
constexpr int kShadowRoomBottom = 4;

void paintCardPicture(QPainter& p, const QRect& card, const QColor& fill)
{
    // A painter without a device counts as having a ratio of 1.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize size(card.width() + 2 * kShadowRoomSide, card.height() + kShadowRoomBottom);
    // The key names each thing the picture depends on. Without the colours in it, a change of
    // theme would keep showing cards in the old ones.
    const QString key = QStringLiteral("vpItemCard:%1x%2@%3:%4:%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr)
                            .arg(fill.rgba())
                            .arg(currentAppTheme().colors.shadow.rgba());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // The pixmap is sized in device pixels, 608 by 248 for a 304 by 124 picture at ratio 2.
        // Setting the ratio afterwards lets the painting below use the list's own units.
        picture = QPixmap(size * dpr);
        picture.setDevicePixelRatio(dpr);
        // A new pixmap has undefined contents, and the corners and shadow room are not fully
        // painted over.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paintCard(painter, QRectF(kShadowRoomSide, 0, card.width(), card.height()), fill);
        // Painting has to be finished before the pixmap is handed to the cache.
        painter.end();
        QPixmapCache::insert(key, picture);
    }
    // Moved left by the shadow room, so the card inside the picture lands exactly on its
    // rectangle.
    p.drawPixmap(card.topLeft() - QPoint(kShadowRoomSide, 0), picture);
}

// Layouts start at x = 0; this moves all their rectangles to where the row really begins. Null
// rectangles, such as the mark of an item priced per piece, are left alone.
ItemCardLayout shifted(ItemCardLayout l, int dx)
{
    if (dx == 0)
        return l;
    for (QRect* r : {&l.row, &l.card, &l.name, &l.perKgMark, &l.category, &l.menu})
        if (!r->isNull())
            r->translate(dx, 0);
    for (QRect& chip : l.chips)
        chip.translate(dx, 0);
    return l;
}

} // namespace

ItemListFonts itemListFonts()
{
    ItemListFonts f;
    // The weights are set here, ahead of any measuring, because a bolder font has wider text.
    // Measuring and painting must use these same fonts.
    f.name = themeFont(TextStyle::title);
    f.name.setWeight(QFont::Bold);
    f.small = themeFont(TextStyle::small);
    f.chip = themeFont(TextStyle::body);
    f.chip.setWeight(QFont::Medium);
    f.heading = themeFont(TextStyle::title);
    f.heading.setWeight(QFont::DemiBold);
    return f;
}

ItemListMetrics itemListMetrics(const ItemListFonts& f)
{
    ItemListMetrics m;
    m.nameHeight = QFontMetrics(f.name).height();
    m.smallHeight = QFontMetrics(f.small).height();
    m.chipTextHeight = QFontMetrics(f.chip).height();
    m.headingHeight = QFontMetrics(f.heading).height();
    // With a text 40 wide this is 6 + 14 + 4 + 40 + 8 = 72.
    m.perKgMarkWidth = kMarkPadLeft + kMarkIcon + kMarkGap + QFontMetrics(f.small).horizontalAdvance(perKgText()) + kMarkPadRight;
    return m;
}

ItemListDelegate::ItemListDelegate(ItemListView* view) : QStyledItemDelegate(view), view_(view) {}

QSize ItemListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The height depends on the width through the wrapping of the chips, so both are taken for the
    // same width.
    const int width = rowWidth(*view_);
    return {width, view_->rowHeight(index.row(), width)};
}

void ItemListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = currentAppTheme().colors;
    const ItemListFonts& f = view_->fonts();
    const ItemListMetrics& m = view_->metrics();
    const ItemListCard* card = view_->itemModel()->cardAt(index.row());
    // The painter is shared by the rows, so both ways out of this function restore it.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!card) {
        const QRect text = headingTextRect(option.rect.top(), option.rect.width(), m).translated(option.rect.left(), 0);
        p->setFont(f.heading);
        p->setPen(c.primary);
        const QString heading = index.data(Qt::DisplayRole).toString();
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    elidedLine(f.heading, heading, text.width()));
        p->restore();
        return;
    }

    // The layout is computed anew on each paint, from cached measures; hit-testing does the same
    // through cardLayout and so finds the same rectangles.
    const ItemCardLayout l = shifted(layoutItemCard(option.rect.top(), option.rect.width(), view_->measuresOf(*card), m),
                                     option.rect.left());
    paintCardPicture(*p, l.card, c.surfaceContainerLow);
    const bool ringed = view_->showsFocusRing() && (option.state & QStyle::State_HasFocus);
    // -1 means the ring goes around the whole card; otherwise it goes around the chip of that
    // index.
    const int ringedChip = ringed ? view_->keyboardChip() : -1;
    if (ringed && ringedChip < 0) {
        p->setPen(QPen(c.primary, 2));
        p->setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path, so the path is moved in by 1 to keep
        // the ring within the card. The radius shrinks by the same 1 to follow the corner.
        p->drawRoundedRect(QRectF(l.card).adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    }

    p->setFont(f.name);
    // The name of a hidden item is drawn in the weaker text colour.
    p->setPen(card->item.active ? c.onSurface : c.onSurfaceVariant);
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                elided(f.name, card->title, l.name.width(), l.nameCut));

    if (!l.perKgMark.isNull()) {
        p->fillRect(l.perKgMark, c.secondaryContainer);
        const QRect mark = l.perKgMark;
        paintIcon(*p, "scale",
                  QRectF(mark.left() + kMarkPadLeft, mark.top() + (mark.height() - kMarkIcon) / 2.0, kMarkIcon, kMarkIcon),
                  c.onSecondaryContainer);
        p->setFont(f.small);
        p->setPen(c.onSecondaryContainer);
        p->drawText(mark.adjusted(kMarkPadLeft + kMarkIcon + kMarkGap, 0, 0, 0),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, perKgText());
    }

    // The width is zero for a blank category and also when a narrow card leaves no room for it.
    if (l.category.width() > 0) {
        p->setFont(f.small);
        p->setPen(c.onSurfaceVariant);
        p->drawText(l.category, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                    elided(f.small, card->category, l.category.width(), l.categoryCut));
    }

    const QColor wash = washColour(0.08f);
    if (view_->menuHovered(index.row()))
        paintButtonWash(*p, l.menu, wash);
    // Centres the icon in the larger clickable square.
    const int inset = (kItemMenuSize - kIconSize) / 2;
    paintIcon(*p, "more_vert", QRectF(l.menu.adjusted(inset, inset, -inset, -inset)), c.onSurfaceVariant);

    // The chips as the kit's chip rows draw them: outlined, rounded, the hovered one washed.
    const auto [hoveredRow, hoveredChip] = view_->hoveredChip();
    p->setFont(f.chip);
    // Bounded by both lists, as the rectangles come from the measures and the texts from the card.
    for (std::size_t i = 0; i < l.chips.size() && i < static_cast<std::size_t>(card->chips.size()); ++i) {
        // Half a pixel in, so the centre of the one-pixel outline runs through the middle of the
        // pixels and the line stays sharp.
        const QRectF box = QRectF(l.chips[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setBrush(hoveredRow == index.row() && hoveredChip == static_cast<int>(i) ? QBrush(wash) : QBrush(Qt::NoBrush));
        if (ringedChip == static_cast<int>(i))
            p->setPen(QPen(c.primary, 2));
        else
            p->setPen(QPen(c.outline, kChipBorder));
        // The ringed chip's outline is 2 wide and needs a whole pixel of inset to stay inside its
        // rectangle.
        p->drawRoundedRect(ringedChip == static_cast<int>(i) ? QRectF(l.chips[i]).adjusted(1, 1, -1, -1) : box,
                           kChipRadius, kChipRadius);
        const QRect text = l.chips[i].adjusted(kChipTextInset, 0, -kChipTextInset, 0);
        p->setPen(c.onSurfaceVariant);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    elided(f.chip, card->chips[static_cast<qsizetype>(i)], text.width(), l.chipCut[i]));
    }
    p->restore();
}

// metrics_ is measured with fonts_, so fonts_ has to be initialised first; C++ does that in the
// order the members are declared.
ItemListView::ItemListView(bool perKg, QWidget* parent)
    : kit::ListViewWithRoom(parent), model_(new ItemListModel(perKg, this)), delegate_(new ItemListDelegate(this)),
      fonts_(itemListFonts()), metrics_(itemListMetrics(fonts_))
{
    setObjectName("itemList");
    setUpPaintedList(*this);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(perKg ? QStringLiteral("Items by weight") : QStringLiteral("Items"));
    setModel(model_);
    setItemDelegate(delegate_);
    verticalScrollBar()->setSingleStep(24);
    // A child of the viewport, so rectangles from cardLayout can be given to it as they are. It
    // stays hidden and merely marks a place for the menu.
    menuAnchor_ = new QWidget(viewport());
    menuAnchor_->setObjectName("itemMenuAnchor");
    menuAnchor_->hide();
    // These all hold row or chip numbers, which after a reset may belong to another item or to
    // none. Clearing pressed_ also means that a press before the reset and a release after it open
    // nothing.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        keyChip_ = -1;
        pressed_ = {};
        hovered_ = {-1, -1};
        hoveredMenu_ = -1;
    });
}

const ItemCardMeasures& ItemListView::measuresOf(const ItemListCard& card) const
{
    // Measured at the first layout and then kept on the card, so scrolling and resizing measure no
    // text again.
    if (card.measures)
        return *card.measures;
    // Checked before the card's chips are added, so the cache may pass the limit by the chips of
    // one card.
    if (chipWidths_.size() > kMaxCachedChipWidths)
        chipWidths_.clear();
    ItemCardMeasures m;
    m.name = QFontMetrics(fonts_.name).horizontalAdvance(card.title);
    m.category = card.category.isEmpty() ? 0 : QFontMetrics(fonts_.small).horizontalAdvance(card.category);
    m.perKg = card.item.perKg;
    const QFontMetrics chip(fonts_.chip);
    m.chips.reserve(static_cast<std::size_t>(card.chips.size()));
    for (const QString& text : card.chips) {
        // Chips with equal texts are measured once for the whole list, as many items share the
        // same price text.
        auto it = chipWidths_.constFind(text);
        if (it == chipWidths_.constEnd())
            it = chipWidths_.insert(text, chip.horizontalAdvance(text));
        m.chips.push_back(*it);
    }
    card.measures = std::move(m);
    // A height found with earlier measures no longer counts.
    card.heightAtWidth = -1;
    return *card.measures;
}

int ItemListView::rowHeight(int row, int width) const
{
    const ItemListCard* card = model_->cardAt(row);
    if (!card)
        return headingRowHeight(metrics_);
    // One height is remembered, for the last width asked about; after a resize a row is worked out
    // again when it is next needed.
    if (card->heightAtWidth != width) {
        card->height = itemCardRowHeight(width, measuresOf(*card), metrics_);
        // Set after the height is computed, because measuresOf resets it to -1 when it measures
        // the card for the first time.
        card->heightAtWidth = width;
    }
    return card->height;
}

ItemCardLayout ItemListView::cardLayout(int row) const
{
    const ItemListCard* card = model_->cardAt(row);
    if (!card)
        return {};
    // visualRect is in viewport coordinates and follows scrolling, so the layout can be compared
    // directly with mouse positions.
    const QRect rect = visualRect(model_->index(row));
    return shifted(layoutItemCard(rect.top(), rect.width(), measuresOf(*card), metrics_), rect.left());
}

QString ItemListView::shownName(int row) const
{
    const ItemListCard* card = model_->cardAt(row);
    if (!card)
        return {};
    const ItemCardLayout l = cardLayout(row);
    return elided(fonts_.name, card->title, l.name.width(), l.nameCut);
}

QString ItemListView::shownChip(int row, int chip) const
{
    const ItemListCard* card = model_->cardAt(row);
    const ItemCardLayout l = cardLayout(row);
    if (!card || chip < 0 || chip >= static_cast<int>(l.chips.size()) || chip >= card->chips.size())
        return {};
    const auto i = static_cast<std::size_t>(chip);
    // The same text width the delegate uses: a chip 100 wide leaves 100 - 30 = 70 for its text.
    return elided(fonts_.chip, card->chips[chip], l.chips[i].width() - 2 * kChipTextInset, l.chipCut[i]);
}

void ItemListView::editPriceOf(int row, int chip)
{
    // A chip's index is used as the index of its service, which holds because the model makes one
    // chip per service in the same order.
    const ItemListCard* card = model_->cardAt(row);
    const auto& services = model_->services();
    if (!card || chip < 0 || chip >= static_cast<int>(services.size()) || !actions_.editPrice)
        return;
    // Copies: what opens may refill the list under it.
    const db::GarmentType item = card->item;
    const db::Service service = services[static_cast<std::size_t>(chip)];
    shell::runGuarded([&] { actions_.editPrice(item, service); });
}

void ItemListView::openMenuOf(int row)
{
    const ItemListCard* card = model_->cardAt(row);
    if (!card || !actions_.openMenu)
        return;
    // Copied for the same reason as in editPriceOf: the card may be replaced while the handler
    // runs.
    const db::GarmentType item = card->item;
    // The menu opens under the drawn button, as it would under a real one.
    scrollTo(model_->index(row));
    // Read after the scrolling, which may have moved the row.
    menuAnchor_->setGeometry(cardLayout(row).menu);
    shell::runGuarded([&] { actions_.openMenu(item, menuAnchor_); });
}

void ItemListView::keepPlaceWhile(const std::function<void()>& change)
{
    // The scroll position and the current item's id are taken before the change. The id is used
    // because the item may stand in another row afterwards, or in none.
    const int scrolled = verticalScrollBar()->value();
    const ItemListCard* current = model_->cardAt(currentIndex().row());
    const std::string currentId = current ? current->item.id : std::string();
    change();
    // Qt may put off laying out the rows. Done now, it gives the scroll bar its new range, so the
    // value set below is not clamped to the old one.
    executeDelayedItemsLayout();
    // The card first: making it current would scroll to it.
    if (!currentId.empty())
        if (const int row = model_->rowOf(currentId); row >= 0)
            selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
    // If the list became shorter, the scroll bar clamps this to its new end.
    verticalScrollBar()->setValue(scrolled);
}

// The search starts beside `from`, so -1 with step 1 begins at the first row and the row count
// with step -1 at the last. With rows heading, card, card, heading, card, going down from row 2
// gives 4 and going up from row 1 gives -1.
int ItemListView::nextCard(int from, int step) const
{
    const int rows = model_->rowCount();
    for (int row = from + step; row >= 0 && row < rows; row += step)
        if (model_->cardAt(row))
            return row;
    return -1;
}

QModelIndex ItemListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int rows = model_->rowCount();
    int row = -1;
    switch (action) {
    case MoveDown:
    case MoveNext:
        row = nextCard(current, 1);
        break;
    case MoveUp:
    case MovePrevious:
        // With no current row, Up goes to the first card, as Down does.
        row = current < 0 ? nextCard(-1, 1) : nextCard(current, -1);
        break;
    case MoveHome:
        row = nextCard(-1, 1);
        break;
    case MoveEnd:
        row = nextCard(rows, -1);
        break;
    case MovePageDown:
    case MovePageUp: {
        // A page's move may end on a heading: the card next to it in the same direction.
        const QModelIndex moved = QListView::moveCursor(action, modifiers);
        const int step = action == MovePageDown ? 1 : -1;
        row = moved.isValid() ? (model_->cardAt(moved.row()) ? moved.row() : nextCard(moved.row(), step)) : -1;
        break;
    }
    default:
        // Left and Right end here without a new index; keyPressEvent uses them to move between the
        // chips of a card.
        return {};
    }
    // At either end the current card stays current. A list without any card gives an invalid
    // index.
    if (row < 0)
        row = current >= 0 ? current : nextCard(-1, 1);
    return row >= 0 ? model_->index(row) : QModelIndex();
}

void ItemListView::focusInEvent(QFocusEvent* event)
{
    // Set before the base class handles the event, so a repaint it causes already sees the right
    // ring state.
    keyboardRing_ = focusByKeyboard(event);
    QListView::focusInEvent(event);
}

void ItemListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // On a new row the ring starts at the card itself, not at the chip number reached on the last
    // one.
    keyChip_ = -1;
    QListView::currentChanged(current, previous);
}

void ItemListView::keyPressEvent(QKeyEvent* event)
{
    // A key shows the ring again after a mouse press has hidden it.
    keyboardRing_ = true;
    const int row = currentIndex().row();
    const ItemListCard* card = model_->cardAt(row);
    // With a modifier held, the keys below go to the base class instead.
    if (card && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (keyChip_ >= 0)
                editPriceOf(row, keyChip_);
            else
                openMenuOf(row);
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Left: {
            const int last = static_cast<int>(card->chips.size()) - 1;
            // The ring moves between -1, the card, and the last chip without wrapping round. On a
            // card with three chips, Right goes from -1 to 0, 1 and 2 and then stays; without
            // chips it stays at -1.
            keyChip_ = std::clamp(keyChip_ + (event->key() == Qt::Key_Right ? 1 : -1), -1, last);
            // The current row has not changed, so nothing else asks for this repaint.
            viewport()->update(visualRect(currentIndex()));
            event->accept();
            return;
        }
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
    // The ring may just have appeared or moved to another row, so the whole viewport is painted
    // again.
    viewport()->update();
}

// Resolves a point in the viewport to a row with at most one of a chip or the menu button. On the
// rest of a card the row alone is set; headings and empty space give a default target.
ItemListView::Target ItemListView::targetAt(QPoint point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !model_->cardAt(index.row()))
        return {};
    const ItemCardLayout l = cardLayout(index.row());
    Target t;
    t.row = index.row();
    t.chip = chipAt(l, point);
    t.menu = t.chip < 0 && l.menu.contains(point);
    return t;
}

void ItemListView::setHover(const Target& target)
{
    const std::pair<int, int> chip = target.chip >= 0 ? std::pair{target.row, target.chip} : std::pair{-1, -1};
    const int menu = target.menu ? target.row : -1;
    // The mouse moves far more often than its target changes, so an unchanged target repaints
    // nothing.
    if (chip == hovered_ && menu == hoveredMenu_)
        return;
    // Both the rows losing the hover and those gaining it need painting; -1 stands for none.
    for (const int row : {hovered_.first, hoveredMenu_, chip.first, menu})
        if (row >= 0)
            viewport()->update(visualRect(model_->index(row)));
    hovered_ = chip;
    hoveredMenu_ = menu;
    if (chip.first >= 0 || menu >= 0)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void ItemListView::mousePressEvent(QMouseEvent* event)
{
    keyboardRing_ = false;
    // Found before the base class acts on the press, since that may change the current row and
    // scroll the list under the pointer. Other buttons clear any earlier press.
    pressed_ = event->button() == Qt::LeftButton ? targetAt(event->position().toPoint()) : Target{};
    QListView::mousePressEvent(event);
}

void ItemListView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared first, so a press is used for one release at most, even if a handler
    // opened below brings further mouse events.
    const Target pressed = pressed_;
    pressed_ = {};
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressed.row < 0)
        return;
    const Target released = targetAt(event->position().toPoint());
    // Acts only when released on what was pressed, so dragging off a chip before letting go
    // cancels the click.
    if (released.row != pressed.row || released.chip != pressed.chip || released.menu != pressed.menu)
        return;
    // A click elsewhere on the card matches neither case and has no action beyond what the base
    // class did.
    if (released.chip >= 0)
        editPriceOf(released.row, released.chip);
    else if (released.menu)
        openMenuOf(released.row);
}

void ItemListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    setHover(targetAt(event->position().toPoint()));
}

void ItemListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    // Without this the last chip or button would stay washed after the pointer has left the list.
    setHover({});
}

// Tooltips are handled here because chips and the menu button are painted and have no widgets to
// carry their own.
bool ItemListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Target t = targetAt(help->pos());
        const ItemListCard* card = model_->cardAt(t.row);
        bool shown = false;
        if (card) {
            const ItemCardLayout l = cardLayout(t.row);
            const bool onChip = t.chip >= 0 && t.chip < card->chips.size();
            // An empty rectangle when the pointer is on no chip, paired with an empty text below.
            const QRect chip = onChip ? l.chips[static_cast<std::size_t>(t.chip)] : QRect();
            // A chip offers its full text whether it is cut or not, while the name offers its
            // title only when it is drawn shortened.
            shown = showRowTip(*help, viewport(),
                               {{chip, onChip ? card->chips[t.chip] : QString(), chip},
                                {l.menu, QStringLiteral("Item menu"), l.menu},
                                {l.name, l.nameCut ? card->title : QString(), l.name}});
        }
        // Moving from a chip to a bare part of the card must take the old tip away.
        if (!shown) {
            QToolTip::hideText();
            event->ignore();
        }
        // Reported as handled in both cases, so the base class does not look for a tooltip from
        // the model.
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace vp::pricing::ui
