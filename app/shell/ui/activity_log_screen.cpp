/*
 * Shows the activity log as a painted list under a row of category chips. Choosing a chip or
 * asking for older entries changes filter_ and calls refresh, which watches the matching rows and
 * the staff names and lets fillList turn them into model entries. The delegate measures and paints
 * those entries, while the closing row holds a real button set on top of it. shownFilter_,
 * shownRows_, shownNames_ and body_ record what is on screen, so fillList can skip needless
 * rebuilds and keep the reading position.
 */
#include "shell/ui/activity_log_screen.h"

#include "orders/ui/routes.h"
#include "shell/activity_log.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/staff.h"
#include "kit/body_slot.h"
#include "kit/chip.h"
#include "kit/chip_scroll_row.h"
#include "kit/async_value_view.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/page_title_bar.h"
#include "kit/painted_rows.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::shell::ui {

using namespace kit;

namespace {

// Room on the right of a row that opens its order, for the chevron.
constexpr int kChevronZone = 40;
// Fixed, because the closing row has no entry whose text could be measured; it has to leave room
// for the button and its margins.
constexpr int kMoreRowHeight = 72;

const char* const kEmptyText =
    "Nothing here yet. Discounts, refunds, cancellations, removed items, order changes, price "
    "changes and wrong PINs show here, with who did them (kept for 2 years). Sign-ins are under "
    "\"Sign-ins\" (kept for 90 days).";

// The part of a row's width that holds its content.
QRect contentColumn(const QRect& row)
{
    // Wider rows are hard to read; the rest of the width stays empty on both sides.
    return centredColumn(row, row.height(), kWideMaxWidth, 0);
}


// Rows painted as the list's look: icon, text, the date and who under it, a chevron for those
// that open an order, a thin line between rows. Everything is drawn as plain text.
class ActivityRowDelegate : public QStyledItemDelegate {
public:
    ActivityRowDelegate(QListView* view, ActivityListModel* model)
        : QStyledItemDelegate(view), view_(view), model_(model)
    {
    }

    // Measures the wrapped text with the same layoutTexts that paint uses. The two must agree on
    // the width, or painted text would be cut off or leave gaps.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = rowWidth(*view_);
        if (model_->isMoreRow(index.row()))
            return {width, kMoreRowHeight};
        const auto* e = model_->entry(index.row());
        if (!e)
            return {width, 0};
        const Texts t = layoutTexts(QRect(0, 0, width, 0), *e);
        return {width, std::max(56, kListRowPadY * 2 + t.details.height() + space::xs + t.meta.height())};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* e = model_->entry(index.row());
        // The closing row has no entry, so nothing is painted there and the button widget set on
        // it is all that shows.
        if (!e)
            return;
        const auto& colours = currentAppTheme().colors;
        const bool opens = !e->orderId.isEmpty();
        const QRect column = contentColumn(option.rect);
        // The wash covers the row as drawn, not the empty sides of a wide window.
        if (const QColor wash = rowWash(option.state, 0.08, 0.12); opens && wash.isValid())
            p->fillRect(column, wash);
        const Texts t = layoutTexts(option.rect, *e);

        // Centres the icon on the first line of the details, not on the whole row, so it stays
        // beside the start of a long text. When the icon is taller than the line the offset is
        // held at 0: a line of 20 and an icon of 24 would otherwise give -2.
        const int iconTop = t.details.top() + std::max(0, (QFontMetrics(bodyFont()).height() - kIconSize) / 2);
        paintIcon(*p, activityIconName(e->icon), QRectF(column.left() + kListRowPadX, iconTop, kIconSize, kIconSize),
                  colours.primary);

        // The view uses one painter for its rows, so the font and pen set here are put back before
        // the next row is drawn.
        p->save();
        p->setFont(bodyFont());
        p->setPen(colours.onSurface);
        p->drawText(t.details, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e->details);
        p->setFont(metaFont());
        p->setPen(colours.onSurfaceVariant);
        p->drawText(t.meta, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e->meta);
        if (opens) {
            const QPointF c(column.right() - kListRowPadX - space::sm, option.rect.center().y());
            paintIcon(*p, "chevron_right", QRectF(c.x() - kIconSize / 2, c.y() - kIconSize / 2, kIconSize, kIconSize),
                      colours.onSurfaceVariant);
        }
        // Compared with entryCount, not rowCount, so the last entry has no line under it even when
        // the closing button row follows.
        if (index.row() + 1 < model_->entryCount())
            paintDivider(*p, QRect(column.left(), option.rect.bottom(), column.width(), 1));
        p->restore();
    }

private:
    struct Texts {
        QRect details;
        QRect meta;
    };

    static QFont bodyFont() { return themeFont(TextStyle::body); }
    static QFont metaFont() { return themeFont(TextStyle::small); }

    // Places both texts for a row. Only the top, left and width of the row matter: sizeHint passes
    // a height of 0 and adds up the resulting heights, while paint passes the real rectangle.
    static Texts layoutTexts(const QRect& row, const ActivityListModel::Entry& e)
    {
        const QRect column = contentColumn(row);
        const int left = column.left() + kListRowPadX + kIconSize + kListRowGap;
        const int right = column.right() - (e.orderId.isEmpty() ? kListRowPadX : kChevronZone);
        // The floor keeps the width positive in a very narrow window, where the icon and the
        // chevron would take up all the room.
        const int width = std::max(40, right - left);
        // The box is made far taller than any text needs, so that only the width decides where
        // lines break and the returned height is that of the whole text.
        const QRect detailsBox = QFontMetrics(bodyFont()).boundingRect(
            QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e.details);
        const QRect metaBox = QFontMetrics(metaFont()).boundingRect(
            QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, e.meta);
        Texts t;
        t.details = QRect(left, row.top() + kListRowPadY, width, detailsBox.height());
        // QRect::bottom() is top + height - 1, hence the + 1: details at top 10 with height 20 end
        // at 29, and the gap before the second text is counted from 30.
        t.meta = QRect(left, t.details.bottom() + 1 + space::xs, width, metaBox.height());
        return t;
    }

    QListView* view_;
    ActivityListModel* model_;
};

// Enter opens the current entry, as a click does.
class ActivityListView : public QListView {
public:
    using QListView::QListView;
    // Set by the screen. While it is empty, Enter falls through to QListView's own handling.
    std::function<void(const QModelIndex&)> onOpen;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
            onOpen) {
            onOpen(currentIndex());
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

// Maps each kind to the name paintIcon draws it by. A value outside the listed kinds falls out of
// the switch and gets the pencil's icon.
const char* activityIconName(ActivityIcon icon)
{
    switch (icon) {
    case ActivityIcon::enterDoor:
        return "login";
    case ActivityIcon::padlock:
        return "lock";
    case ActivityIcon::shieldQuestion:
        return "gpp_maybe";
    case ActivityIcon::percent:
        return "percent";
    case ActivityIcon::undo:
        return "undo";
    case ActivityIcon::shoppingBag:
        return "shopping_bag";
    case ActivityIcon::crossedCircle:
        return "block";
    case ActivityIcon::circleMinus:
        return "remove_circle_outline";
    case ActivityIcon::membershipCard:
        return "card_membership";
    case ActivityIcon::noEntry:
        return "do_not_disturb_on";
    case ActivityIcon::pencil:
        return "edit";
    case ActivityIcon::circlePlus:
        return "add_circle_outline";
    case ActivityIcon::notePencil:
        return "edit_note";
    case ActivityIcon::uTurn:
        return "u_turn_left";
    case ActivityIcon::personTick:
        return "how_to_reg";
    case ActivityIcon::syncWarning:
        return "sync_problem";
    case ActivityIcon::priceTag:
        return "sell";
    case ActivityIcon::megaphone:
        return "campaign";
    }
    return "edit";
}

// ---- ActivityListModel ----

void ActivityListModel::setEntries(std::vector<Entry> entries, bool endsWithMore)
{
    // The reset makes the view drop its index widgets, the current entry and its layout. The
    // button of the closing row goes with it, so fillList has to set a new one after each call.
    beginResetModel();
    entries_ = std::move(entries);
    endsWithMore_ = endsWithMore;
    endResetModel();
}

const ActivityListModel::Entry* ActivityListModel::entry(int row) const
{
    // The closing row's number equals entryCount, so it gives null here just like a row out of
    // range; callers have to handle null.
    if (row < 0 || row >= entryCount())
        return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

int ActivityListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist only under the invalid root index, and no entry has children.
    if (parent.isValid())
        return 0;
    return entryCount() + (endsWithMore_ ? 1 : 0);
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Answered before the entry is looked up, because the closing row has no entry and would
    // otherwise return an empty value instead of true.
    if (role == kActivityIsMoreRole)
        return isMoreRow(index.row());
    const Entry* e = entry(index.row());
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e->details;
    case kActivityMetaRole:
    case Qt::AccessibleDescriptionRole:
        return e->meta;
    case kActivityOrderIdRole:
        return e->orderId;
    case kActivityActionRole:
        return e->action;
    default:
        return {};
    }
}

// ---- ActivityLogScreen ----

ActivityLogScreen::ActivityLogScreen(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), context_(context), container_(context.container)
{
    setObjectName("activityLogScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title bar is every page's; the chips share the list's centred column.
    addPageTitleBar(this, outer, QStringLiteral("Activity log"));
    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* topColumn = new QWidget(top);
    topColumn->setMaximumWidth(kWideMaxWidth);
    topRow->addStretch();
    topRow->addWidget(topColumn, 1);
    topRow->addStretch();
    auto* topCol = new QVBoxLayout(topColumn);
    topCol->setContentsMargins(space::sm, 0, space::sm, space::xs);
    topCol->setSpacing(space::xs);
    outer->addWidget(top);

    chipRow_ = new ChipScrollRow(QStringLiteral("categoryChips"), topColumn);
    auto* chipStrip = new QWidget;
    chipStrip->setObjectName("categoryChipStrip");
    auto* chipLayout = new QHBoxLayout(chipStrip);
    chipLayout->setContentsMargins(kListRowPadX - space::sm, space::xs, kListRowPadX - space::sm, space::sm);
    chipLayout->setSpacing(space::sm);
    auto addChip = [&](std::optional<std::string> key, const QString& label) {
        auto* chip = new kit::Chip(label, QString::fromStdString("chip_" + key.value_or("all")), chipStrip);
        connect(chip, &QPushButton::clicked, this, guarded([this, key] { choose(key); }));
        chipLayout->addWidget(chip);
        // The key is moved only now, after the object name and the click handler have taken their
        // copies; moving it earlier would leave them with an emptied key.
        chips_.emplace_back(std::move(key), chip);
    };
    addChip(std::nullopt, "All");
    for (const auto& category : activityCategories())
        addChip(std::string(category.key), QString::fromUtf8(category.label.data(), category.label.size()));
    chipLayout->addStretch();
    chipRow_->setWidget(chipStrip);
    topCol->addWidget(chipRow_);

    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName("activityBody");
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder_, 1);

    // Kept under its own type as well, since onOpen belongs to ActivityListView and list_ is a
    // plain QListView pointer.
    auto* list = new ActivityListView(bodyHolder_);
    list_ = list;
    list_->setObjectName("activityList");
    setUpPaintedList(*list_);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFocusPolicy(Qt::TabFocus);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    model_ = new ActivityListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new ActivityRowDelegate(list_, model_));
    // onOpen is called straight from a key event and not through a connected signal, so it is
    // guarded here to keep an exception from escaping into Qt's event handling.
    list->onOpen = [this](const QModelIndex& index) { runGuarded([&] { openEntry(index); }); };
    connect(list_, &QListView::clicked, this, guarded([this](const QModelIndex& index) { openEntry(index); }));
    connect(list_, &QListView::entered, this, guarded([this](const QModelIndex& index) {
                // The closing row has no order id either, so it gets the arrow; its button sets
                // its own pointing hand.
                const bool opens = !index.data(kActivityOrderIdRole).toString().isEmpty();
                list_->viewport()->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
            }));
    // Both the list and the empty text start hidden; showBody decides which body is seen once
    // there is a value.
    list_->hide();

    auto* empty = new QWidget(bodyHolder_);
    empty_ = empty;
    empty_->setObjectName("activityEmpty");
    auto* emptyRow = new QHBoxLayout(empty);
    emptyRow->setContentsMargins(space::xxl, space::xl, space::xxl, space::xl);
    auto* emptyText = new QLabel(kEmptyText, empty);
    emptyText->setObjectName("activityEmptyText");
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setMaximumWidth(480);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The text takes up to its maximum width; only what is left over goes to the sides.
    emptyRow->addStretch(1);
    emptyRow->addWidget(emptyText, 100);
    emptyRow->addStretch(1);
    empty_->hide();

    // Made after the chips, the list and the empty text, because its callback runs refresh, which
    // touches all of them. The first refresh comes last, as it already needs scheduler_.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();
}

void ActivityLogScreen::choose(std::optional<std::string> category)
{
    // A new filter starts again at one page, so a limit raised in one category is not carried over
    // to the next.
    filter_ = ActivityFilter{std::move(category), kActivityPageSize};
    refresh();
}

void ActivityLogScreen::showOlder()
{
    // The limit grows and the whole list is asked for again from the newest entry: with pages of
    // 300, the first press asks for 600 rows, not for rows 301 to 600.
    filter_.limit += kActivityPageSize;
    refresh();
}

void ActivityLogScreen::openEntry(const QModelIndex& index)
{
    // Entries without an order and the closing row both give an empty id and do nothing, whether
    // clicked or opened with Enter.
    const std::string orderId = index.data(kActivityOrderIdRole).toString().toStdString();
    if (orderId.empty() || !context_.screens.offers<orders::ui::OrderPage>())
        return;
    context_.screens.open(context_, orders::ui::OrderPage{.orderId = orderId});
}

void ActivityLogScreen::refresh()
{
    // setChecked does not emit clicked, so marking the chosen chip does not call choose again.
    for (auto& [key, chip] : chips_)
        chip->setChecked(key == filter_.category);

    const auto& names = scheduler_->watch(userNamesProvider);
    const auto& value = scheduler_->watch(activityLogProvider(filter_));

    // A longer list of the same category is on its way: the shorter one stays meanwhile, so
    // the place the owner was reading does not vanish under a spinner.
    if (value.isLoading() && body_ == list_ && shownFilter_ && shownFilter_->category == filter_.category) {
        // Stops a second press from raising the limit again while the longer list is still
        // loading.
        for (auto* more : list_->findChildren<QPushButton*>("showOlderButton"))
            more->setEnabled(false);
        return;
    }
    QWidget* next = asyncValueView(
        value,
        [&](const std::vector<db::Activity>& rows) -> QWidget* {
            if (rows.empty()) {
                // Recorded here because fillList, which otherwise does it, is not called for an
                // empty result.
                shownFilter_ = filter_;
                shownRows_.clear();
                return empty_;
            }
            fillList(rows, names);
            return list_;
        },
        bodyHolder_);
    showBody(next);
}

void ActivityLogScreen::fillList(const std::vector<db::Activity>& rows, const std::map<std::string, std::string>& names)
{
    // Leaves the list alone when nothing it shows has changed, which keeps the scroll position and
    // the current entry. The names count too, as they are part of each entry's second line.
    if (shownFilter_ == filter_ && shownRows_ == rows && shownNames_ == names && body_ == list_)
        return;
    // Both values are read before setEntries, whose reset disturbs the scroll bar, and before
    // shownFilter_ is overwritten below.
    const bool sameCategory = shownFilter_ && shownFilter_->category == filter_.category && body_ == list_;
    const int scroll = list_->verticalScrollBar()->value();

    std::vector<ActivityListModel::Entry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        ActivityListModel::Entry e;
        e.details = QString::fromStdString(row.details);
        e.meta = QString::fromStdString(formatDateTime(row.createdAt) + " \u00B7 " + activityActorText(row, names));
        // An empty id is what marks an entry that opens nothing: the delegate then leaves out the
        // chevron and the wash.
        e.orderId = QString::fromStdString(row.orderId.value_or(""));
        e.action = QString::fromStdString(row.action);
        e.icon = activityIconOf(row.action);
        entries.push_back(std::move(e));
    }
    // A full page means there may be more: 300 rows at a limit of 300 show the button, 299 do not.
    // If exactly 300 exist, one press asks for 600, gets 300 again and the button goes away.
    const bool more = static_cast<std::int64_t>(rows.size()) >= filter_.limit;
    model_->setEntries(std::move(entries), more);

    if (more) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(space::lg, space::md, space::lg, space::md);
        auto* button = new QPushButton("Show older entries", holder);
        button->setObjectName("showOlderButton");
        button->setProperty("vpFill", "primary");
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, guarded([this] { showOlder(); }));
        row->addStretch();
        row->addWidget(button);
        row->addStretch();
        // Only possible after setEntries, since this index is valid only once the model counts the
        // closing row. The view takes ownership of the holder and deletes it when the widget is
        // replaced or the model is reset.
        list_->setIndexWidget(model_->index(model_->entryCount()), holder);
    }
    if (sameCategory) {
        // Lays the rows out now instead of later, so that the scroll bar's range covers the new
        // rows; setValue would otherwise clamp the old position to an outdated range.
        list_->doItemsLayout();
        list_->verticalScrollBar()->setValue(scroll);
    } else {
        list_->scrollToTop();
    }

    shownFilter_ = filter_;
    shownRows_ = rows;
    shownNames_ = names;
}

void ActivityLogScreen::showBody(QWidget* widget)
{
    // The one place where body_ can change. refresh and fillList compare it with list_ to tell
    // whether the list is what is on screen.
    replaceBody(bodyLayout_, body_, widget, {list_, empty_});
}

} // namespace vp::shell::ui
