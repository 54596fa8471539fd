/*
 * Turns orders into list rows: the texts and flags of each row are worked out once, kept in a
 * model beside the order itself, painted by a delegate and opened by the view.
 * OrderListView::setRows reads the workflow, the staff names and the clock and passes them to the
 * model, which builds a tile per order and resets itself when something differs. The delegate gets
 * the tiles back through data() and its roles. Painting and tooltips share layout(), so a tip's
 * area matches what was drawn.
 */
#include "orders/ui/order_list_tile.h"

#include "orders/order_search.h"
#include "orders/order_stages.h"
#include "orders/ui/order_detail_route.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/painted_rows.h"
#include "kit/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vp::orders::ui {

using namespace kit;

namespace {

// The express mark's colour in both themes: a warm orange that reads on light and dark.
const QColor kExpressOrange(0xEF, 0x6C, 0x00);

constexpr int kGap = 12;
constexpr int kBoltSize = 20;
constexpr int kChipPadX = 10;
constexpr int kChipHeight = 26;

QFont titleFont() { return themeFont(TextStyle::title); }
QFont subtitleFont() { return themeFont(TextStyle::body); }
QFont chipFont() { return themeFont(TextStyle::label); }

// Depends on fonts and constants, not on the order, so each row comes out equally high; the view's
// uniform item sizes rely on that.
int rowHeight() { return twoLineRowHeight(titleFont(), subtitleFont(), kChipHeight, kDenseListRowPadY); }

QString qt(const std::string& text) { return QString::fromStdString(text); }

} // namespace

OrderListTile orderListTile(const OrderWithCustomer& row, const shell::Workflow& workflow,
                            const std::map<std::string, std::string>& userNames, std::int64_t nowMs)
{
    const db::Order& order = row.order;
    OrderListTile tile;
    tile.title = "#" + order.number + "  " + row.customer.name;

    // The parts are joined in the order they are pushed. A collected order without a collection
    // time falls back to its due time. The balance is the difference still open: a total of 5000
    // with 2000 paid gives 3000, while a paid or overpaid order gets no such part.
    std::vector<std::string> parts;
    if (order.status == kCollectedStatus && order.collectedAt)
        parts.push_back("Collected " + shell::formatDateTime(*order.collectedAt));
    else
        parts.push_back("Due " + shell::formatDateTime(order.dueAt));
    // A cancelled order's refunds bring paid down while its total stays: it owes nothing.
    if (order.status != kCancelledStatus && order.total > order.paid)
        parts.push_back("Owes " + shell::formatMoney(order.total - order.paid));
    // An id missing from the map drops the part, so a raw id never reaches the row.
    if (order.createdBy)
        if (const auto name = userNames.find(*order.createdBy); name != userNames.end())
            parts.push_back("by " + name->second);
    tile.subtitle = shell::joinTexts(parts, " · ");

    // Strictly before: an order due at 1000 is not overdue at 1000 but is at 1001. The flag is
    // fixed for the nowMs given and does not move with the clock until the tiles are built again.
    tile.overdue = isInProgress(order.status) && order.dueAt.ms < nowMs;
    tile.express = order.express;
    tile.stage = stageName(workflow, order.status);
    return tile;
}

void OrderListModel::setRows(std::vector<OrderWithCustomer> rows, const shell::Workflow& workflow,
                             const std::map<std::string, std::string>& userNames, std::int64_t nowMs)
{
    std::vector<OrderListTile> tiles;
    tiles.reserve(rows.size());
    for (const auto& row : rows)
        tiles.push_back(orderListTile(row, workflow, userNames, nowMs));
    // The rows alone are not enough to compare: a renamed stage, a changed staff name or a due
    // time that has just passed alters a tile while its order stays equal.
    if (rows == rows_ && tiles == tiles_)
        return;
    // Both vectors change inside one reset, so index i means the same order in each of them and
    // views drop their old indexes before reading again.
    beginResetModel();
    rows_ = std::move(rows);
    tiles_ = std::move(tiles);
    endResetModel();
}

const OrderWithCustomer* OrderListModel::rowAt(int row) const
{
    // The pointer leads into rows_ itself and must not be kept past a setRows that replaces the
    // rows.
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

const OrderListTile* OrderListModel::tileAt(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < tiles_.size() ? &tiles_[static_cast<std::size_t>(row)]
                                                                     : nullptr;
}

int OrderListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children, so a valid parent answers 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant OrderListModel::data(const QModelIndex& index, int role) const
{
    const OrderListTile* tile = tileAt(index.row());
    if (!index.isValid() || !tile)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return qt(tile->title);
    case Qt::AccessibleTextRole: {
        QString spoken = qt(tile->title + ", " + tile->subtitle);
        if (tile->express)
            spoken += QStringLiteral(", Express");
        return spoken + ", " + qt(tile->stage);
    }
    case kOrderIdRole:
        // Indexed without a check of its own: the tile found above proves the row is in range, as
        // rows_ and tiles_ have equal length.
        return qt(rows_[static_cast<std::size_t>(index.row())].order.id);
    case kOrderSubtitleRole:
        return qt(tile->subtitle);
    case kOrderOverdueRole:
        return tile->overdue;
    case kOrderExpressRole:
        return tile->express;
    case kOrderStageRole:
        return qt(tile->stage);
    default:
        return {};
    }
}

OrderListTileDelegate::OrderListTileDelegate(OrderListView* view) : QStyledItemDelegate(view), view_(view) {}

// Works from the right edge inwards. With inner from 0 to 399 and an 80 wide chip, the chip starts
// at 320, the texts may reach 308, and a bolt takes 288 to 307 and moves that limit to 282.
OrderListTileDelegate::Layout OrderListTileDelegate::layout(const QRect& row, const QModelIndex& index) const
{
    Layout l;
    const QRect column = centredColumn(row, rowHeight(), kListMaxWidth);
    const QRect inner = column.adjusted(kListRowPadX, kDenseListRowPadY, -kListRowPadX, -kDenseListRowPadY);
    const auto middle = [&](int height) { return inner.top() + (inner.height() - height) / 2; };

    // The end of the row first: the texts take what is left.
    const QString stage = index.data(kOrderStageRole).toString();
    const int chipWidth = QFontMetrics(chipFont()).horizontalAdvance(stage) + 2 * kChipPadX;
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, hence
    // the + 1 before the chip's width is taken off.
    l.stageChip = QRect(inner.right() + 1 - chipWidth, middle(kChipHeight), chipWidth, kChipHeight);
    int textRight = l.stageChip.left() - kGap;
    if (index.data(kOrderExpressRole).toBool()) {
        l.express = QRect(textRight - kBoltSize, middle(kBoltSize), kBoltSize, kBoltSize);
        textRight = l.express.left() - kGap / 2;
    }

    // A long stage name in a narrow row can push the limit left of the texts' start; the width
    // then stays at 0 instead of going negative.
    const int textWidth = std::max(0, textRight - inner.left());
    const TwoLines lines = twoLines(inner, inner.left(), textWidth, titleFont(), subtitleFont());
    l.title = lines.first;
    l.subtitle = lines.second;
    l.titleText = elidedLine(titleFont(), index.data(Qt::DisplayRole).toString(), textWidth);
    l.subtitleText = elidedLine(subtitleFont(), index.data(kOrderSubtitleRole).toString(), textWidth);
    l.divider = dividerUnder(index, inner.left(), column.right() + 1 - kListRowPadX, column.bottom());
    return l;
}

QSize OrderListTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {rowWidth(*view_), rowHeight()};
}

void OrderListTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = currentAppTheme().colors;
    const Layout l = layout(option.rect, index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The wash covers the row's full width, while the contents keep to the centred column. An
    // invalid colour means there is nothing to fill.
    if (const QColor wash = rowWash(option.state, 0.05, 0.10); wash.isValid())
        p->fillRect(option.rect, wash);
    p->setFont(titleFont());
    p->setPen(c.onSurface);
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.titleText);
    p->setFont(subtitleFont());
    p->setPen(index.data(kOrderOverdueRole).toBool() ? c.error : c.onSurfaceVariant);
    p->drawText(l.subtitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.subtitleText);
    // Without the express flag layout() leaves this rectangle at its default, which is empty.
    if (!l.express.isEmpty())
        paintIcon(*p, "bolt", QRectF(l.express), kExpressOrange);

    QPainterPath chip;
    chip.addRoundedRect(QRectF(l.stageChip).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->fillPath(chip, c.secondaryContainer);
    p->setFont(chipFont());
    p->setPen(c.onSecondaryContainer);
    p->drawText(l.stageChip, Qt::AlignCenter | Qt::TextSingleLine, index.data(kOrderStageRole).toString());

    paintDivider(*p, l.divider);
    p->restore();
}

bool OrderListTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // Laid out again from the same rectangle and roles as in paint(), so the elided texts
        // compared here are the ones on the screen.
        const Layout l = layout(option.rect, index);
        const QString title = wholeIfCut(l.titleText, index.data(Qt::DisplayRole).toString());
        const QString subtitle = wholeIfCut(l.subtitleText, index.data(kOrderSubtitleRole).toString());
        if (showRowTip(*event, view->viewport(),
                       {{l.express, QStringLiteral("Express"), option.rect},
                        {l.title, title, option.rect},
                        {l.subtitle, subtitle, option.rect}}))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

OrderListView::OrderListView(const shell::ui::ScreenContext& context, QWidget* parent)
    : kit::ListViewWithRoom(parent), context_(context), container_(context.container), model_(new OrderListModel(this)),
      delegate_(new OrderListTileDelegate(this))
{
    setUpPaintedList(*this);
    // Lets the view measure one row and use that size for the rest, which holds because sizeHint()
    // ignores the index.
    setUniformItemSizes(true);
    // Reached with Tab after the search field; the wheel scrolls it with or without the focus.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    setModel(model_);
    setItemDelegate(delegate_);
    connect(this, &QListView::clicked, this,
            shell::guarded([this](const QModelIndex& index) { openRow(index.row()); }));
}

void OrderListView::setRows(std::vector<OrderWithCustomer> rows)
{
    // Read once per call: a later change of stages, names or time shows after the next setRows.
    // The model still skips the reset when the outcome is equal.
    const auto& workflow = container_.read(shell::workflowProvider);
    const auto& names = container_.read(shell::userNamesProvider);
    const std::int64_t now = container_.read(clockProvider)->nowMs();
    model_->setRows(std::move(rows), workflow, names, now);
}

void OrderListView::openRow(int row)
{
    // A row outside the list gives null and opens nothing.
    if (const OrderWithCustomer* order = model_->rowAt(row))
        openOrderPage(context_, {.orderId = order->order.id});
}

void OrderListView::keyPressEvent(QKeyEvent* event)
{
    // Handled here and not passed on to QListView. Without a current row, Enter goes to the base
    // class like other keys.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        shell::runGuarded([&] { openRow(currentIndex().row()); });
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vp::orders::ui
