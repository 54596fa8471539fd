/*
 * Shows the items of the chosen service as groups of painted tiles and turns mouse and keyboard
 * input into order lines. rebuild() works out groups and prices from the page and gives each
 * group's tiles to an ItemTileGrid, which paints them and reports presses, taps and holds by item
 * id. ItemGrid takes the keys itself: it keeps one marked item and the number typed on it, and
 * passes both down to be drawn. Both routes look up the item's current price, then add a line or
 * open a dialog, and tell the page when the order changed.
 */
#include "counter/ui/item_grid.h"

#include "counter/ui/quantity_dialog.h"
#include "counter/ui/weight_dialog.h"
#include "pricing/price_list_providers.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/painted_rows.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleHints>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace vp::counter::ui {

using namespace kit;
using shell::guarded;

namespace {

constexpr int kMinCellWidth = 150;
constexpr int kCellHeight = 88;
constexpr int kSpacing = 8;
constexpr int kPadding = 12;
constexpr qreal kRadius = 12;

} // namespace

// The tiles of one group, painted in a grid of equal cells that grows in height with the count.
// Tiles are drawn, not made of widgets, so a page of many items rebuilds at once.
class ItemTileGrid : public QWidget {
public:
    struct Tile {
        std::string garmentTypeId;
        QString name;
        bool perKg = false;
        ItemTileView view;
        // The name as last wrapped, and the width it was wrapped to.
        mutable QStringList nameLines;
        // paintEvent() fills this cache through a const Tile, hence mutable. -1 matches no real
        // width, so a new tile is wrapped when it is first painted.
        mutable int nameWidth = -1;
    };

    std::function<void(const std::string&)> onTap;
    std::function<void(const std::string&)> onHold;
    // A tile clicked, so the keyboard mark follows the mouse.
    std::function<void(const std::string&)> onPress;

    explicit ItemTileGrid(QWidget* parent) : QWidget(parent)
    {
        setObjectName("itemTiles");
        // Without tracking, move events arrive only while a button is down, and the hover shade
        // and the hand cursor would not follow the mouse.
        setMouseTracking(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The height follows from the width through the number of columns, so the layout has to
        // ask heightForWidth() instead of relying on one fixed hint.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        holdTimer_.setSingleShot(true);
        holdTimer_.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        QObject::connect(&holdTimer_, &QTimer::timeout, this, guarded([this] {
                             // Set before the callback, so that the release that ends this press
                             // is not taken as a tap as well.
                             held_ = true;
                             // setTiles() can run while the button is down and leave fewer tiles,
                             // so the pressed index is checked again here.
                             if (pressed_ >= 0 && pressed_ < static_cast<int>(tiles_.size()) && onHold)
                                 onHold(tiles_[static_cast<std::size_t>(pressed_)].garmentTypeId);
                         }));
    }

    void setTiles(std::vector<Tile> tiles)
    {
        // Wrapping is carried over by position, and only when the count is unchanged and the name
        // at that position is the same. The width comes along with the lines, so paintEvent()
        // still wraps again if the text area has changed. The old tiles may be emptied by the move
        // because they are replaced right after.
        const bool sameCount = tiles.size() == tiles_.size();
        // Names rarely change between rebuilds: keep their wrapping.
        for (std::size_t i = 0; sameCount && i < tiles.size(); ++i)
            if (tiles[i].name == tiles_[i].name) {
                tiles[i].nameLines = std::move(tiles_[i].nameLines);
                tiles[i].nameWidth = tiles_[i].nameWidth;
            }
        tiles_ = std::move(tiles);
        // The height depends on the width and the number of tiles alone, so new prices or counts
        // need a repaint but no new layout.
        if (!sameCount)
            updateGeometry();
        update();
    }
    const std::vector<Tile>& tiles() const { return tiles_; }

    // The tile drawn with the focus ring; -1 for none.
    void setMarked(int index)
    {
        if (index == marked_)
            return;
        marked_ = index;
        update();
    }

    // A number typed on the tile at `index`, drawn on it until it is added; -1 for none.
    void setTyped(int index, QString text)
    {
        if (index == typedIndex_ && text == typedText_)
            return;
        typedIndex_ = index;
        typedText_ = std::move(text);
        update();
    }

    // The added spacing makes up for the last column, which has no gap after it. Three columns
    // need 3 * 150 + 2 * 8 = 466 px: (466 + 8) / 158 is 3, while 465 px gives 2. A width below one
    // cell still gives one column, which also keeps the divisions by this count valid.
    int columnsFor(int width) const { return std::max(1, (width + kSpacing) / (kMinCellWidth + kSpacing)); }

    QRect cellRect(std::size_t index) const
    {
        const int columns = columnsFor(width());
        // The columns share the width left after the gaps, and pixels lost in the division stay
        // free at the right. At 500 px there are 3 columns of (500 - 16) / 3 = 161 px, so tile 4
        // is in row 1, column 1, at x = 169 and y = 96.
        const int cellWidth = (width() - (columns - 1) * kSpacing) / columns;
        const int row = static_cast<int>(index) / columns;
        const int column = static_cast<int>(index) % columns;
        return {column * (cellWidth + kSpacing), row * (kCellHeight + kSpacing), cellWidth, kCellHeight};
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (tiles_.empty())
            return 0;
        const int columns = columnsFor(width);
        // Rounds up to whole rows: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, which is 3 * 88
        // + 2 * 8 = 280 px. No tiles are handled above, as the gaps would otherwise come out
        // negative.
        const int rows = (static_cast<int>(tiles_.size()) + columns - 1) / columns;
        return rows * kCellHeight + (rows - 1) * kSpacing;
    }
    QSize sizeHint() const override { return {kMinCellWidth * 3 + kSpacing * 2, heightForWidth(kMinCellWidth * 3 + kSpacing * 2)}; }
    QSize minimumSizeHint() const override { return {kMinCellWidth, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& c = currentAppTheme().colors;
        QFont nameFont = themeFont(TextStyle::body, font());
        nameFont.setWeight(QFont::DemiBold);
        QFont priceFont = themeFont(TextStyle::body, font());
        QFont summaryFont = font();
        summaryFont.setPixelSize(11);
        QFont badgeFont = font();
        badgeFont.setPixelSize(12);
        badgeFont.setWeight(QFont::DemiBold);
        const QFontMetrics nameMetrics(nameFont), priceMetrics(priceFont), summaryMetrics(summaryFont);

        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            const QRect cell = cellRect(i);
            // A tile outside the area to repaint is skipped before its text is wrapped or
            // measured.
            if (!cell.intersects(event->rect()))
                continue;
            const Tile& tile = tiles_[i];
            const ItemTileView& v = tile.view;
            // The inset is half of the widest border, 1.5 px, so the stroke stays inside the cell.
            const QRectF box = QRectF(cell).adjusted(0.75, 0.75, -0.75, -0.75);
            // The count decides the base look: a tile with a count is filled and has no border.
            // One without a count has a thin outline, or a stronger one in the primary colour if
            // it has a summary.
            QColor fill = v.count > 0 ? c.primaryContainer : c.surfaceContainerLow;
            if (v.offered && static_cast<int>(i) == hovered_)
                fill = overlay(fill, c.onSurface, static_cast<int>(i) == pressed_ ? 0.12 : 0.06);
            p.setPen(Qt::NoPen);
            if (v.count == 0 && !v.summary.empty())
                p.setPen(QPen(c.primary, 1.5));
            else if (v.count == 0)
                p.setPen(QPen(c.outlineVariant, 1));
            p.setBrush(fill);
            p.drawRoundedRect(box, kRadius, kRadius);

            const QColor textColour = v.count > 0 ? c.onPrimaryContainer : c.onSurface;
            // Keeps the name clear of the count badge, which takes 26 px plus 6 px to the edge and
            // leaves a 2 px gap. A 161 px cell gives the name 137 px without a badge and 115 px
            // with one, so the first piece added makes the name wrap again.
            const int right = v.count > 0 ? 34 : kPadding;
            const int textWidth = cell.width() - kPadding - right;
            int y = cell.top() + kPadding;
            p.setFont(nameFont);
            p.setPen(v.offered ? textColour : c.onSurfaceVariant);
            if (tile.nameWidth != textWidth) {
                tile.nameLines = wrappedLines(nameFont, tile.name, textWidth, 2, QTextOption::WordWrap);
                tile.nameWidth = textWidth;
            }
            for (const QString& line : tile.nameLines) {
                p.drawText(QRect(cell.left() + kPadding, y, textWidth, nameMetrics.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, line);
                y += nameMetrics.height();
            }
            y += 2;
            p.setFont(priceFont);
            p.setPen(v.offered ? c.primary : c.onSurfaceVariant);
            const int fullWidth = cell.width() - 2 * kPadding;
            p.drawText(QRect(cell.left() + kPadding, y, fullWidth, priceMetrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       priceMetrics.elidedText(QString::fromStdString(v.priceLabel), Qt::ElideRight, fullWidth));
            y += priceMetrics.height();
            if (!v.summary.empty()) {
                p.setFont(summaryFont);
                p.setPen(v.count > 0 ? c.onPrimaryContainer : c.onSurfaceVariant);
                p.drawText(QRect(cell.left() + kPadding, y, fullWidth, summaryMetrics.height()),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           summaryMetrics.elidedText(QString::fromStdString(v.summary), Qt::ElideRight, fullWidth));
            }
            if (v.count > 0) {
                // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach
                // the real edge before the 6 px margin and the 13 px radius are taken off. The
                // pill below does the same with right() and bottom().
                const QPointF centre(cell.right() + 1 - 6 - 13, cell.top() + 6 + 13);
                p.setPen(Qt::NoPen);
                p.setBrush(c.primary);
                p.drawEllipse(centre, 13, 13);
                p.setFont(badgeFont);
                p.setPen(c.onPrimary);
                p.drawText(QRectF(centre.x() - 13, centre.y() - 13, 26, 26), Qt::AlignCenter,
                           QString::number(v.count));
            }
            if (static_cast<int>(i) == marked_) {
                // The kit's focus ring: the primary colour, 2 px, just inside the tile's edge.
                p.setPen(QPen(c.primary, 2));
                // The brush still holds a colour from the drawing above and would fill the ring
                // over the tile's text.
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(cell).adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2, kRadius - 2);
            }
            if (static_cast<int>(i) == typedIndex_ && !typedText_.isEmpty()) {
                // What Enter will add, in the tile's bottom corner: "× 12", or "2.5 kg" by weight.
                const QString shown = tile.perKg ? typedText_ + QStringLiteral(" kg") : QStringLiteral("\u00d7 ") + typedText_;
                const QFontMetrics typedMetrics(badgeFont);
                const int w = typedMetrics.horizontalAdvance(shown) + 2 * kSpacing;
                const QRectF pill(cell.right() + 1 - 6 - w, cell.bottom() + 1 - 6 - 22, w, 22);
                p.setPen(Qt::NoPen);
                p.setBrush(c.primary);
                p.drawRoundedRect(pill, 11, 11);
                p.setFont(badgeFont);
                p.setPen(c.onPrimary);
                p.drawText(pill, Qt::AlignCenter, shown);
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // A tile that is not offered gives -1 here, so it starts no hold, moves no mark and cannot
        // be tapped on release.
        pressed_ = enabledTileAt(event->position().toPoint());
        held_ = false;
        if (pressed_ >= 0) {
            holdTimer_.start();
            if (onPress)
                onPress(tiles_[static_cast<std::size_t>(pressed_)].garmentTypeId);
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        // Cleared before anything else, so the press is over whichever way the release is judged.
        const int pressed = std::exchange(pressed_, -1);
        holdTimer_.stop();
        update();
        // A tap has to end on the tile where it began, with no hold reported in between. The
        // comparison also shows that the index is still valid if the tiles changed during the
        // press.
        if (pressed < 0 || held_ || enabledTileAt(event->position().toPoint()) != pressed)
            return;
        // The callback gets a reference into tiles_, which setTiles() replaces, so it must not use
        // the id after a rebuild.
        if (onTap)
            onTap(tiles_[static_cast<std::size_t>(pressed)].garmentTypeId);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int over = enabledTileAt(event->position().toPoint());
        // Leaving the pressed tile cancels the hold for good, but pressed_ stays: coming back and
        // letting go there is still a tap.
        if (over != pressed_ && pressed_ >= 0)
            holdTimer_.stop();
        if (over != hovered_) {
            hovered_ = over;
            setCursor(over >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }

    bool event(QEvent* event) override
    {
        // How to enter a quantity or a weight, on the tiles that can be added.
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int over = enabledTileAt(help->pos());
            if (over >= 0)
                QToolTip::showText(help->globalPos(),
                                   tiles_[static_cast<std::size_t>(over)].perKg ? weightHint() : quantityHint(), this,
                                   cellRect(static_cast<std::size_t>(over)));
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

    static QString quantityHint()
    {
        return QString::fromStdString(
            shell::desktopWording("Long-press to enter a quantity, or type it and press Enter."));
    }
    static QString weightHint() { return QStringLiteral("Type the weight in kg and press Enter, or click to enter it."); }

    void leaveEvent(QEvent*) override
    {
        hovered_ = -1;
        update();
    }

private:
    // Gives -1 for the gaps between cells, for the space after the last tile and for a tile that
    // is not offered, so callers need no check of their own.
    int enabledTileAt(QPoint point) const
    {
        for (std::size_t i = 0; i < tiles_.size(); ++i)
            if (cellRect(i).contains(point))
                return tiles_[i].view.offered ? static_cast<int>(i) : -1;
        return -1;
    }

    std::vector<Tile> tiles_;
    QTimer holdTimer_;
    int pressed_ = -1;
    int hovered_ = -1;
    int marked_ = -1;
    int typedIndex_ = -1;
    QString typedText_;
    bool held_ = false;
};

// Builds only the parts that stay, the notice and the stretch below it. The group boxes are made
// by rebuild() when they are first needed.
ItemGrid::ItemGrid(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("itemGrid");
    setAccessibleName(QStringLiteral("Items"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(space::lg);
    noPrices_ = new QLabel(QString::fromUtf8(kNoPricesYetAtCounter), this);
    noPrices_->setObjectName("noPricesNotice");
    noPrices_->setTextFormat(Qt::PlainText);
    noPrices_->setWordWrap(true);
    setTextRole(noPrices_, TextRole::onSurfaceVariant);
    noPrices_->hide();
    column_->addWidget(noPrices_);
    column_->addStretch(1);
    deletedPricesWatch_ = page.container.listen(pricing::deletedPricesProvider,
                                                std::function<void(const pricing::PriceMapValue&)>(
                                                [this](const pricing::PriceMapValue& value) {
                                                    const auto* map = value.valueOrNull();
                                                    // A value with no map, or with the map already held,
                                                    // is ignored, so repeated notices do not rebuild the
                                                    // tiles.
                                                    if (!map || *map == deletedPrices_)
                                                        return;
                                                    deletedPrices_ = *map;
                                                    rebuild();
                                                }));
    // Takes a map that is already loaded, without a rebuild. From then on the listener above keeps
    // deletedPrices_ up to date.
    if (const auto* map = page.container.read(pricing::deletedPricesProvider).valueOrNull())
        deletedPrices_ = *map;
}

ItemGrid::~ItemGrid() = default;

// Afterwards groups_[g].items[i] and tile i of grids_[g] are the same item, and a Place relies on
// that to index both. The mark is kept as an id rather than a position, so it stays on its item
// when the order or the groups change.
void ItemGrid::rebuild()
{
    const auto& state = page().state;
    const auto& inputs = page().inputs;
    const auto service = chosenService(state, inputs);
    // With no service chosen there are no groups, so the loop below does not reach service->id.
    groups_ = service ? groupItems(itemCandidates(state, inputs), packageOnlyItems(state, inputs))
                      : std::vector<ItemGroup>{};
    // Said only once both price lists have loaded: an empty list still loading is no news.
    const bool pricesLoaded = page().container.read(pricing::pricesProvider).hasValue() &&
                              page().container.read(pricing::deletedPricesProvider).hasValue();
    noPrices_->setVisible(pricesLoaded && pricing::noPricesSet(inputs.prices, deletedPrices_));

    // Boxes are added when there are too few and are not removed. A surplus box is only hidden and
    // its grid keeps its old tiles, which is why the lookups below also stop at groups_.size().
    while (groupBoxes_.size() < groups_.size()) {
        auto* box = new QWidget(this);
        box->setObjectName("itemGroup");
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(space::sm);
        auto* headingRow = new QHBoxLayout;
        headingRow->setSpacing(space::snug);
        auto* scale = new IconMark("scale", 16, box);
        scale->setObjectName("byWeightIcon");
        headingRow->addWidget(scale);
        auto* heading = plainLabel(QString(), box);
        heading->setObjectName("itemGroupTitle");
        heading->setFont(themeFont(TextStyle::label));
        setTextRole(heading, TextRole::onSurfaceVariant);
        headingRow->addWidget(heading, 1);
        col->addLayout(headingRow);
        auto* grid = new ItemTileGrid(box);
        grid->onTap = [this](const std::string& id) { tapItem(id); };
        grid->onHold = [this](const std::string& id) { holdItem(id); };
        grid->onPress = [this](const std::string& id) {
            // A typed number belongs to the marked tile, so pressing another tile drops it, while
            // pressing the same tile keeps it.
            if (id != marked_)
                setTyped({});
            marked_ = id;
            showMark(false);
        };
        col->addWidget(grid);
        // The last entry of the column is the stretch, so a new box goes in just before it and the
        // groups stay packed at the top.
        column_->insertWidget(column_->count() - 1, box);
        groupBoxes_.push_back(box);
        headings_.push_back(heading);
        scaleMarks_.push_back(scale);
        grids_.push_back(grid);
    }

    for (std::size_t g = 0; g < groupBoxes_.size(); ++g) {
        if (g >= groups_.size()) {
            groupBoxes_[g]->hide();
            continue;
        }
        const ItemGroup& group = groups_[g];
        headings_[g]->setVisible(group.title.has_value());
        headings_[g]->setText(QString::fromStdString(group.title.value_or("")));
        scaleMarks_[g]->setVisible(group.title.has_value() && group.byWeight);
        std::vector<ItemTileGrid::Tile> tiles;
        tiles.reserve(group.items.size());
        for (const auto& item : group.items) {
            const auto price = tilePrice(inputs.prices, deletedPrices_, item.id, service->id);
            // The empty lines and the -1 mean that the name is not wrapped yet; setTiles() puts in
            // the earlier wrapping where it can.
            tiles.push_back({item.id, QString::fromStdString(item.name), item.perKg,
                             itemTile(state, inputs, item, service->id, price), {}, -1});
        }
        grids_[g]->setTiles(std::move(tiles));
        grids_[g]->setAccessibleName(QString::fromStdString(group.title.value_or("")));
        groupBoxes_[g]->show();
    }

    // Tab passes by a grid with nothing to add.
    const auto first = firstOffered();
    // TabFocus lets Tab reach the grid but gives it no focus on a click, so a mouse user's focus
    // stays where it was.
    setFocusPolicy(first ? Qt::TabFocus : Qt::NoFocus);
    const auto place = placeOf(marked_);
    // A mark whose item is gone or no longer offered moves to the first offered tile if the grid
    // has the focus, and is cleared otherwise. The typed number goes too, or it would be added to
    // another item.
    if (!place || !offeredAt(*place)) {
        marked_ = first && hasFocus() ? groups_[first->group].items[first->index].id : std::string();
        setTyped({});
    }
    showMark(false);
}

std::optional<std::string> ItemGrid::markedItem() const
{
    // An id that no longer has a tile counts as no mark.
    if (marked_.empty() || !placeOf(marked_))
        return std::nullopt;
    return marked_;
}

// Searches the tiles in the order shown and returns the first match. Stopping at both sizes keeps
// the old tiles of hidden grids out.
std::optional<ItemGrid::Place> ItemGrid::placeOf(const std::string& garmentTypeId) const
{
    if (garmentTypeId.empty())
        return std::nullopt;
    for (std::size_t g = 0; g < groups_.size() && g < grids_.size(); ++g) {
        const auto& tiles = grids_[g]->tiles();
        for (std::size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i].garmentTypeId == garmentTypeId)
                return Place{g, i};
    }
    return std::nullopt;
}

bool ItemGrid::offeredAt(Place place) const
{
    return place.group < groups_.size() && place.group < grids_.size() &&
           place.index < grids_[place.group]->tiles().size() && grids_[place.group]->tiles()[place.index].view.offered;
}

std::optional<ItemGrid::Place> ItemGrid::firstOffered() const
{
    for (std::size_t g = 0; g < groups_.size() && g < grids_.size(); ++g)
        for (std::size_t i = 0; i < grids_[g]->tiles().size(); ++i)
            if (offeredAt({g, i}))
                return Place{g, i};
    return std::nullopt;
}

std::optional<ItemGrid::Place> ItemGrid::lastOffered() const
{
    // The index is unsigned, so it is tested before it is lowered: the body sees the last group
    // down to group 0, and the loop ends without wrapping round.
    for (std::size_t g = std::min(groups_.size(), grids_.size()); g-- > 0;)
        for (std::size_t i = grids_[g]->tiles().size(); i-- > 0;)
            if (offeredAt({g, i}))
                return Place{g, i};
    return std::nullopt;
}

// Gives the neighbouring tile for an arrow key, going on into the next group that has tiles, or
// nullopt at the end. The tile may be one that is not offered; keyPressEvent() steps on past
// those. `from` must be an existing tile, since size(from.group) - 1 would wrap round for an empty
// group.
std::optional<ItemGrid::Place> ItemGrid::step(Place from, int key) const
{
    const std::size_t groupCount = std::min(groups_.size(), grids_.size());
    const auto size = [&](std::size_t g) { return grids_[g]->tiles().size(); };
    const auto columns = [&](std::size_t g) {
        return static_cast<std::size_t>(grids_[g]->columnsFor(grids_[g]->width()));
    };
    const std::size_t cols = columns(from.group);
    const std::size_t column = from.index % cols;
    switch (key) {
    case Qt::Key_Right:
        if (from.index + 1 < size(from.group))
            return Place{from.group, from.index + 1};
        for (std::size_t g = from.group + 1; g < groupCount; ++g)
            if (size(g) > 0)
                return Place{g, 0};
        return std::nullopt;
    case Qt::Key_Left:
        if (from.index > 0)
            return Place{from.group, from.index - 1};
        for (std::size_t g = from.group; g-- > 0;)
            if (size(g) > 0)
                return Place{g, size(g) - 1};
        return std::nullopt;
    case Qt::Key_Down:
        // With 7 tiles in 3 columns, Down from tile 1 goes to 4. From 4 there is no tile 7, but 4
        // / 3 = 1 is above the last row, 6 / 3 = 2, so it goes to tile 6. From 6 it leaves the
        // group and keeps column 0.
        if (from.index + cols < size(from.group))
            return Place{from.group, from.index + cols};
        // Below a short last row: its last tile.
        if (from.index / cols < (size(from.group) - 1) / cols)
            return Place{from.group, size(from.group) - 1};
        for (std::size_t g = from.group + 1; g < groupCount; ++g)
            if (size(g) > 0)
                return Place{g, std::min(column, size(g) - 1)};
        return std::nullopt;
    case Qt::Key_Up:
        if (from.index >= cols)
            return Place{from.group, from.index - cols};
        for (std::size_t g = from.group; g-- > 0;)
            if (size(g) > 0) {
                // The index of the first tile in the last row. For 8 tiles in 3 columns that is 7
                // / 3 * 3 = 6, so Up from column 1 below lands on tile 7. Column 2 would give 8
                // and is held to the last tile, 7.
                const std::size_t lastRow = (size(g) - 1) / columns(g) * columns(g);
                return Place{g, std::min(lastRow + column, size(g) - 1)};
            }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// `place` must come from the current groups_, as it is not checked here. Unlike a mouse press,
// this scrolls the tile into view.
void ItemGrid::markPlace(Place place)
{
    const std::string id = groups_[place.group].items[place.index].id;
    if (id != marked_)
        setTyped({});
    marked_ = id;
    showMark(true);
}

void ItemGrid::setTyped(QString typed)
{
    typed_ = std::move(typed);
    // Emptying the text also ends the spoilt state, so setTyped({}) is the full reset that the
    // other methods use.
    if (typed_.isEmpty())
        typedSpoilt_ = false;
    showMark(false);
}

// Returns true when the key was used up, even if it changed nothing, and false when
// keyPressEvent() should try it as something else. Spaces are turned away, which leaves the Space
// key free to act as a click.
bool ItemGrid::typeOnTile(const QString& text)
{
    const auto place = placeOf(marked_);
    if (text.size() != 1 || !text[0].isPrint() || text[0].isSpace() || !place || !offeredAt(*place))
        return false;
    const QChar c = text[0];
    const bool perKg = grids_[place->group]->tiles()[place->index].perKg;
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // A comma is taken as the decimal point and stored as '.', so "2,5" is kept as "2.5". A second
    // point is not accepted and falls into the case below.
    const bool point = perKg && (c == QLatin1Char('.') || c == QLatin1Char(',')) && !typed_.contains(QLatin1Char('.'));
    // One wrong character discards the whole entry, and what follows is swallowed until a reset.
    // Typing 1, x, 2 therefore leaves nothing to add, rather than 12 or 2. typed_ is cleared
    // directly because setTyped({}) would also clear the flag.
    if (typedSpoilt_ || (!digit && !point)) {
        typed_.clear();
        typedSpoilt_ = true;
        showMark(false);
        return true;
    }
    // Enough for the most a line holds (100000) or a weighing (1000.00 kg).
    if (typed_.size() >= (perKg ? 7 : 6))
        return true;
    setTyped(typed_ + (point ? QChar(QLatin1Char('.')) : c));
    return true;
}

void ItemGrid::addTyped(const std::string& garmentTypeId)
{
    const std::string typed = typed_.toStdString();
    // The text is taken off the tile before anything can fail, so after a message the user starts
    // with an empty entry.
    setTyped({});
    const auto t = target(garmentTypeId);
    if (!t)
        return;
    if (t->item.perKg) {
        const auto weight = parseWeight(typed);
        if (!weight) {
            showMessage(this, "Type a weight above 0 and up to 1,000 kg, then press Enter.");
            return;
        }
        addWeighedLine(page().state, page().inputs, t->item, t->service, t->price, *weight);
        page().changed();
        return;
    }
    // The English locale groups digits with commas whatever the system's own locale is, to match
    // the English text of the messages.
    const std::string most = QLocale(QLocale::English).toString(static_cast<qlonglong>(kMaxLineQuantity)).toStdString();
    const auto qty = parseQuantity(typed);
    if (!qty) {
        showMessage(this, "Type a number of pieces from 1 to " + most + ", then press Enter.");
        return;
    }
    // A quantity that is valid alone can still be refused when the line would then hold too many
    // pieces.
    if (!addItem(page().state, page().inputs, t->item, t->service, t->price, *qty)) {
        showMessage(this, "One line holds at most " + most + " pieces.");
        return;
    }
    page().changed();
}

// Brings the grids and the accessible description in line with marked_, typed_ and the focus, so
// it has to run after a change to either of them. `scroll` is true for moves by keyboard and for
// gaining the focus, and false where the view should stay still.
void ItemGrid::showMark(bool scroll)
{
    const auto place = placeOf(marked_);
    const bool shown = place && hasFocus();
    for (std::size_t g = 0; g < grids_.size(); ++g) {
        // The other grids get -1, which clears a ring or typed number left from an earlier mark.
        // Without the focus this holds for all of them, though marked_ itself is kept.
        const int index = shown && place->group == g ? static_cast<int>(place->index) : -1;
        grids_[g]->setMarked(index);
        grids_[g]->setTyped(index, typed_);
    }
    if (!place) {
        setAccessibleDescription(QString());
        return;
    }
    const ItemTileView& view = grids_[place->group]->tiles()[place->index].view;
    // Screen readers see one widget and not its painted tiles, so its description stands for the
    // marked one. With 3 of an item in the order and 12 typed, it reads as the name, the price
    // label, 3, the summary if there is one, and "typed 12".
    QString description = QString::fromStdString(groups_[place->group].items[place->index].name + ", " + view.priceLabel);
    if (view.count > 0)
        description += ", " + QString::number(view.count);
    if (!view.summary.empty())
        description += ", " + QString::fromStdString(view.summary);
    if (shown && !typed_.isEmpty())
        description += ", typed " + typed_;
    // An unchanged text is not set or announced again, as many calls here change nothing that is
    // read out.
    if (description != accessibleDescription()) {
        setAccessibleDescription(description);
        if (shown && QAccessible::isActive()) {
            QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
    if (!shown || !scroll)
        return;
    // Only the nearest scroll area around the grid is moved. The margins are half a tile plus the
    // spacing, measured from its centre, so the whole tile comes into view and not just its
    // middle.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
            const QRect cell = tileRect(marked_);
            const QPoint centre = mapTo(area->widget(), cell.center());
            area->ensureVisible(centre.x(), centre.y(), cell.width() / 2 + kSpacing, cell.height() / 2 + kSpacing);
            break;
        }
}

bool ItemGrid::event(QEvent* event)
{
    // While a number is typed, Escape and Backspace belong to it, not to the page.
    if (event->type() == QEvent::ShortcutOverride && (!typed_.isEmpty() || typedSpoilt_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Escape || key->key() == Qt::Key_Backspace) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // running a shortcut, and keyPressEvent() then edits the number.
            event->accept();
            return true;
        }
    }
    return NewOrderSection::event(event);
}

// The order of the checks matters: editing the typed number comes first, then typing, moving, and
// clicking or holding; the base class gets the rest. The keypad flag is removed so that keys on
// the number pad work like the others.
void ItemGrid::keyPressEvent(QKeyEvent* event)
{
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const auto place = placeOf(marked_);
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Escape || key == Qt::Key_Backspace) &&
        (!typed_.isEmpty() || typedSpoilt_)) {
        event->accept();
        // Backspace turns "12" into "1", and then into an empty text, which is a full reset.
        // Escape, or either key on a spoilt entry, resets at once.
        setTyped(key == Qt::Key_Escape || typedSpoilt_ ? QString() : typed_.chopped(1));
        return;
    }
    // Shift too: some keyboards type their digits with it.
    if ((modifiers & ~Qt::ShiftModifier) == Qt::NoModifier && typeOnTile(event->text())) {
        event->accept();
        return;
    }
    const auto clickAndHold = [&] {
        return key == Qt::Key_Menu ||
               ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::ShiftModifier);
    };
    if (modifiers == Qt::NoModifier &&
        (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
        std::optional<Place> next = place;
        if (!place) {
            next = firstOffered();
        } else {
            // Past the tiles that cannot be added, as past a disabled button.
            do
                next = step(*next, key);
            while (next && !offeredAt(*next));
        }
        if (next)
            markPlace(*next);
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Home || key == Qt::Key_End)) {
        if (const auto next = key == Qt::Key_Home ? firstOffered() : lastOffered())
            markPlace(*next);
        event->accept();
        return;
    }
    const bool click = modifiers == Qt::NoModifier &&
                       (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
    if (click || clickAndHold()) {
        event->accept();
        // A key held down is one click, as a held mouse button is.
        if (event->isAutoRepeat() || !place)
            return;
        // A copy, because adding an item can lead to a rebuild that changes marked_ while the id
        // is still in use.
        const std::string id = marked_;
        const bool typed = !typed_.isEmpty();
        // Here typed_ is empty, so without this check Enter would count as a plain click and add
        // one piece in place of the mistyped number.
        if (typedSpoilt_) {
            setTyped({});
            return;
        }
        // Holding opens a dialog for the amount, so a number typed on the tile is dropped and not
        // carried over.
        if (!click)
            setTyped({});
        shell::runGuarded([&] {
            if (click && typed)
                addTyped(id);
            else if (click)
                tapItem(id);
            else
                holdItem(id);
        });
        return;
    }
    NewOrderSection::keyPressEvent(event);
}

void ItemGrid::focusInEvent(QFocusEvent* event)
{
    NewOrderSection::focusInEvent(event);
    const auto place = placeOf(marked_);
    // Coming back to the grid returns to the item marked before, if it can still be added;
    // otherwise the mark starts at the first one that can.
    if (!place || !offeredAt(*place)) {
        const auto first = firstOffered();
        marked_ = first ? groups_[first->group].items[first->index].id : std::string();
    }
    showMark(true);
}

void ItemGrid::focusOutEvent(QFocusEvent* event)
{
    NewOrderSection::focusOutEvent(event);
    // A half-typed number does not wait for the focus to return, but marked_ does. Qt has already
    // moved the focus by now, so showMark() takes the ring off.
    typed_.clear();
    typedSpoilt_ = false;
    showMark(false);
}

// The rectangle is in this widget's coordinates, whatever group the tile is in, and is empty when
// no group shown has the item.
QRect ItemGrid::tileRect(const std::string& garmentTypeId) const
{
    for (std::size_t g = 0; g < groups_.size() && g < grids_.size(); ++g) {
        const auto& tiles = grids_[g]->tiles();
        for (std::size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i].garmentTypeId == garmentTypeId) {
                const QRect cell = grids_[g]->cellRect(i);
                return QRect(grids_[g]->mapTo(this, cell.topLeft()), cell.size());
            }
    }
    return {};
}

std::optional<ItemTileView> ItemGrid::tileView(const std::string& garmentTypeId) const
{
    for (std::size_t g = 0; g < groups_.size() && g < grids_.size(); ++g)
        for (const auto& tile : grids_[g]->tiles())
            if (tile.garmentTypeId == garmentTypeId)
                return tile.view;
    return std::nullopt;
}

// Looks up the service and the price again at the moment of the action, so a line is not added at
// a price from an earlier rebuild. No service, an item no longer in the groups or an item without
// a price gives nullopt, and the callers then stop.
std::optional<ItemGrid::Target> ItemGrid::target(const std::string& garmentTypeId) const
{
    const auto service = chosenService(page().state, page().inputs);
    if (!service)
        return std::nullopt;
    for (const auto& group : groups_)
        for (const auto& item : group.items)
            if (item.id == garmentTypeId) {
                const auto price = tilePrice(page().inputs.prices, deletedPrices_, item.id, service->id);
                if (!price)
                    return std::nullopt;
                return Target{item, *service, *price};
            }
    return std::nullopt;
}

void ItemGrid::tapItem(const std::string& garmentTypeId)
{
    const auto t = target(garmentTypeId);
    if (!t)
        return;
    if (t->item.perKg) {
        askWeightAndAdd(page(), this, t->item, t->service, t->price);
        return;
    }
    // One tap is one piece. The page is told only if addItem() took it.
    if (addItem(page().state, page().inputs, t->item, t->service, t->price, 1))
        page().changed();
}

void ItemGrid::holdItem(const std::string& garmentTypeId)
{
    const auto t = target(garmentTypeId);
    if (!t)
        return;
    if (t->item.perKg)
        askWeightAndAdd(page(), this, t->item, t->service, t->price);
    else
        askQuantityAndAdd(t->item, t->service, t->price);
}

void ItemGrid::askQuantityAndAdd(const db::GarmentType& item, const db::Service& service, const db::Price& price)
{
    // The dialog answers later, when groups_ and the prices may have changed, so item, service and
    // price are captured as copies. The state and inputs are read only when the answer comes, and
    // an answer without a quantity adds nothing.
    showQuantityDialog(this, item.name, [this, item, service, price](std::optional<std::int64_t> qty) {
        if (qty && addItem(page().state, page().inputs, item, service, price, *qty))
            page().changed();
    });
}

} // namespace vp::counter::ui
