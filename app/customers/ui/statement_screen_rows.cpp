/*
 * Turns invoices and receipts into rows of text and paints them in a list that is as tall as its
 * content, leaving scrolling to the page around it. The view passes rows to its model, then fixes
 * its own height to the sum of what the delegate's heightFor() gives at the current width. The
 * delegate places the same texts in layout() when painting, so the two must measure alike or rows
 * are cut off or left with gaps.
 */
#include "customers/ui/statement_screen_rows.h"

#include "orders/payments.h"
#include "shell/formatters.h"
#include "kit/metrics.h"
#include "kit/painted_rows.h"
#include "kit/theme.h"

#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace vp::customers::ui {

using namespace kit;

namespace {

constexpr int kPadY = space::sm;
constexpr int kGap = space::lg; // between the texts and the amounts
constexpr int kMaxDetailLines = 2;

QFont titleFont() { return themeFont(TextStyle::body); }
QFont detailFont() { return themeFont(TextStyle::small); }
QFont amountFont()
{
    QFont f = themeFont(TextStyle::body);
    f.setWeight(QFont::DemiBold);
    return f;
}
QFont noteFont()
{
    QFont f = themeFont(TextStyle::body);
    f.setPixelSize(12);
    return f;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// The amount and the note under it share one column, as wide as the wider of them: 70 and 90 give
// 90. Zero means neither is there, and callers then drop the gap as well. Each text is measured in
// the font that paint() uses for it.
int rightWidth(const StatementListRow& row)
{
    int w = 0;
    if (!row.amount.empty())
        w = QFontMetrics(amountFont()).horizontalAdvance(q(row.amount));
    if (!row.note.empty())
        w = std::max(w, QFontMetrics(noteFont()).horizontalAdvance(q(row.note)));
    return w;
}

} // namespace

// A total of 5000 with 2000 paid reads "owes" 3000 in the error colour; with 5000 or 6000 paid it
// reads "paid", since an overpayment leaves less than 1 as well.
StatementListRow invoiceRow(const StatementInvoice& invoice, const Clock& clock)
{
    StatementListRow row;
    row.title = "#" + invoice.number + " · " + shell::formatDate(invoice.receivedAt, clock);
    // Returns with amount and note empty, so a cancelled invoice shows nothing as owed and its
    // texts get the full width.
    if (invoice.cancelled) {
        row.detail = "Cancelled";
        return row;
    }
    row.detail = invoice.itemsText;
    row.amount = shell::formatMoney(invoice.total);
    // What is left below one unit of the currency counts as paid.
    const std::int64_t left = invoice.total - invoice.paid;
    if (left < 1) {
        row.note = "paid";
    } else {
        row.note = "owes " + shell::formatMoney(left);
        row.noteIsError = true;
    }
    return row;
}

// A refund is a negative amount: -2000 puts "Refund · " before the payment method and keeps its
// sign in the amount.
StatementListRow receiptRow(const StatementReceipt& receipt, const Clock& clock)
{
    StatementListRow row;
    row.title = shell::formatDate(receipt.at, clock) + " · #" + receipt.orderNumber;
    row.detail = (receipt.amount < 0 ? "Refund · " : "") + orders::paymentMethodLabel(receipt.method);
    row.amount = shell::formatMoney(receipt.amount);
    return row;
}

// The swap has to stand between the two reset calls, which make the attached view drop the indexes
// and layout it holds for the old rows.
void StatementRowsModel::setRows(std::vector<StatementListRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The list is flat: a valid parent is one of the rows, and rows have no children.
int StatementRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Only the title is given out as the item's text. The delegate does not use it; it takes the whole
// row from the view by its index.
QVariant StatementRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return q(rows_[static_cast<std::size_t>(index.row())].title);
}

StatementRowDelegate::StatementRowDelegate(StatementRowsView* view) : QStyledItemDelegate(view), view_(view) {}

// The row is as tall as the taller side plus padding. On the left, a title 20 high over two detail
// lines of 16 makes 20 + space::xxs + 32; on the right stand the amount and the note.
int StatementRowDelegate::heightFor(const StatementListRow& row, int width) const
{
    const int right = rightWidth(row);
    // Held at zero for a width smaller than the amounts need, as before the first layout.
    const int textWidth = std::max(0, width - (right > 0 ? right + kGap : 0));
    const QFontMetrics title(titleFont()), detail(detailFont());
    const auto lines = static_cast<int>(wrappedLines(detailFont(), q(row.detail), textWidth, kMaxDetailLines).size());
    const int left = title.height() + (lines > 0 ? space::xxs + lines * detail.lineSpacing() : 0);
    int ends = 0;
    if (!row.amount.empty())
        ends += QFontMetrics(amountFont()).height();
    if (!row.note.empty())
        ends += space::xxs + QFontMetrics(noteFont()).height();
    return kPadY + std::max(left, ends) + kPadY;
}

// Splits the row as heightFor() does, so a change to fonts, gaps or line limits in one belongs in
// the other. Texts that are empty keep a null rectangle.
StatementRowDelegate::Layout StatementRowDelegate::layout(const QRect& rowRect, const QModelIndex& index) const
{
    Layout l;
    const auto& row = view_->rows().at(static_cast<std::size_t>(index.row()));
    const QRect inner = rowRect.adjusted(0, kPadY, 0, -kPadY);
    const int right = rightWidth(row);
    const int textWidth = std::max(0, inner.width() - (right > 0 ? right + kGap : 0));
    const QFontMetrics title(titleFont()), detail(detailFont());
    l.title = QRect(inner.left(), inner.top(), textWidth, title.height());
    l.titleText = elidedLine(titleFont(), q(row.title), textWidth);
    l.detailLines = wrappedLines(detailFont(), q(row.detail), textWidth, kMaxDetailLines);
    // QRect::bottom() is the last pixel inside, hence the 1: a title from 8, 20 high, has its
    // bottom at 27, and the next free pixel is 28.
    int y = l.title.bottom() + 1 + space::xxs;
    for (int i = 0; i < l.detailLines.size(); ++i) {
        l.detail.push_back(QRect(inner.left(), y, textWidth, detail.height()));
        y += detail.lineSpacing();
    }
    int ry = inner.top();
    if (!row.amount.empty()) {
        const int h = QFontMetrics(amountFont()).height();
        // The same off-by-one holds across: in a row 300 wide from 0, right() is 299, so a column
        // of 90 starts at 210 and ends flush with the edge.
        l.amount = QRect(inner.right() + 1 - right, ry, right, h);
        ry += h + space::xxs;
    }
    if (!row.note.empty())
        l.note = QRect(inner.right() + 1 - right, ry, right, QFontMetrics(noteFont()).height());
    l.divider = dividerUnder(index, rowRect.left(), rowRect.right() + 1, rowRect.bottom());
    return l;
}

// Takes the viewport's width, as fitHeight() does when it can, so that the row heights add up to
// the height the list is fixed to.
QSize StatementRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = view_->viewport()->width();
    return {width, heightFor(view_->rows().at(static_cast<std::size_t>(index.row())), width)};
}

void StatementRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& c = currentAppTheme().colors;
    const auto& row = view_->rows().at(static_cast<std::size_t>(index.row()));
    const Layout l = layout(option.rect, index);
    // The painter is shared with the other rows, so its font and pen are put back at the end.
    p->save();
    p->setFont(titleFont());
    p->setPen(c.onSurface);
    p->drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.titleText);
    p->setFont(detailFont());
    p->setPen(c.onSurfaceVariant);
    for (int i = 0; i < l.detailLines.size(); ++i)
        p->drawText(l.detail[static_cast<std::size_t>(i)], Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    l.detailLines[i]);
    // The rectangle is null when the row has no amount, as for a cancelled invoice.
    if (!l.amount.isEmpty()) {
        p->setFont(amountFont());
        p->setPen(c.onSurface);
        p->drawText(l.amount, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, q(row.amount));
    }
    if (!l.note.isEmpty()) {
        p->setFont(noteFont());
        p->setPen(row.noteIsError ? c.error : c.onSurfaceVariant);
        p->drawText(l.note, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, q(row.note));
    }
    paintDivider(*p, l.divider);
    p->restore();
}

// Since the list is made to fit all its rows, it needs no scroll bar, and it takes no focus
// because its rows are only read.
StatementRowsView::StatementRowsView(QWidget* parent)
    : QListView(parent), model_(new StatementRowsModel(this)), delegate_(new StatementRowDelegate(this))
{
    setUpPaintedList(*this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setModel(model_);
    setItemDelegate(delegate_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The painted rows sit on the card, not on a field's base.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void StatementRowsView::setRows(std::vector<StatementListRow> rows)
{
    model_->setRows(std::move(rows));
    fitHeight();
}

int StatementRowsView::contentHeight(int width) const
{
    int total = 0;
    for (const auto& row : model_->rows())
        total += delegate_->heightFor(row, width);
    return total;
}

// Before its first layout the viewport may have no width, and the widget's own is used instead.
// The minimum is checked too, so a height that merely happens to match still gets fixed.
void StatementRowsView::fitHeight()
{
    const int h = contentHeight(viewport()->width() > 0 ? viewport()->width() : width());
    if (h != height() || minimumHeight() != h)
        setFixedHeight(h);
}

void StatementRowsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // fitHeight() itself causes a resize; reacting to changes of width alone keeps the two from
    // setting each other off.
    if (event->size().width() != event->oldSize().width()) {
        // Rows wrap anew at another width: their heights change with it.
        scheduleDelayedItemsLayout();
        fitHeight();
    }
}

// An ignored wheel event goes on to the parent, so the page scrolls even with the pointer over the
// rows.
void StatementRowsView::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

} // namespace vp::customers::ui
