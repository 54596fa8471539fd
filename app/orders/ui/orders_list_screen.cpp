/*
 * Typing, choosing a chip and a change in a watched provider all end in rebuild(), which turns the
 * search text and the selected status into one query key and updates the chips, buttons and body
 * from what it watches. The constructor makes the widgets once and runs the first rebuild last,
 * because rebuild() uses nearly all of them. Chip buttons are replaced when the set of statuses
 * changes; otherwise they are relabelled in place. The body switches between the list, the empty
 * note and whatever stands for loading or failure, and showBody() does the swap.
 */
#include "orders/ui/orders_list_screen.h"

#include "orders/ui/order_list_tile.h"
#include "orders/ui/routes.h"
#include "counter/ui/routes.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "kit/shortcut_keys.h"
#include "kit/async_value_view.h"
#include "kit/body_slot.h"
#include "kit/centred_row.h"
#include "kit/chip.h"
#include "kit/chip_scroll_row.h"
#include "kit/empty_list_note.h"
#include "kit/floating_button.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "kit/tab_page_title.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;
using shell::runScreenGuarded;

namespace {


// No status gives "chip_all", and the status "ready" gives "chip_ready".
QString chipName(const std::optional<std::string>& status)
{
    return QString::fromStdString("chip_" + status.value_or("all"));
}

// The label uses the first word of the customer's name: "Ada Obi" gives "New order for Ada". With
// no customer, or a name of nothing but spaces, it stays "New order".
QString newOrderLabel(const std::optional<db::Customer>& customer)
{
    if (!customer)
        return QStringLiteral("New order");
    // SkipEmptyParts drops the empty part that a leading space would put first, and value(0) gives
    // an empty string instead of failing when no word is left.
    const QString first =
        QString::fromStdString(customer->name).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
    return first.isEmpty() ? QStringLiteral("New order") : QStringLiteral("New order for ") + first;
}

} // namespace

// The filter is read from start_, not from start, which has been moved from by then. This relies
// on start_ being declared before statusFilter_ in the class.
OrdersListScreen::OrdersListScreen(const shell::ui::ScreenContext& context, OrdersListStart start, QWidget* parent)
    : QWidget(parent), context_(context), start_(std::move(start)), statusFilter_(start_.initialStatus)
{
    setObjectName("ordersListScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Made before the branch because both kinds of title bar place this one button. The click
    // looks at remind_ when it happens, so the action may be set or replaced after construction.
    remindButton_ = iconButton("campaign", kRemindCustomersToCollect, "remindButton", this);
    connect(remindButton_, &QToolButton::clicked, this, guarded([this] {
                if (remind_)
                    remind_();
            }));
    remindButton_->hide();
    if (start_.pushed) {
        QLabel* heading = addPageTitleBar(this, outer, QStringLiteral("Orders"));
        heading->parentWidget()->layout()->addWidget(remindButton_);
        // A contribution may return null to add nothing to the bar. The others follow the remind
        // button in the order the registry gives them.
        for (const auto& contribute : context_.screens.contributions<OrdersListAppBar>())
            if (QWidget* w = contribute(context_, heading->parentWidget()))
                heading->parentWidget()->layout()->addWidget(w);
    } else {
        auto* bar = new QWidget(this);
        bar->setObjectName("titleBar");
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(0, 0, 0, 0);
        auto* title = new TabPageTitle(QStringLiteral("Orders"), bar);
        barRow->addWidget(title, 1);
        barRow->addWidget(remindButton_);
        for (const auto& contribute : context_.screens.contributions<OrdersListAppBar>())
            if (QWidget* w = contribute(context_, bar))
                barRow->addWidget(w);
        // The list must not jump down when the Ready chip shows the remind button.
        QSizePolicy keepRoom = remindButton_->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        remindButton_->setSizePolicy(keepRoom);
        outer->addWidget(
            centredRow(bar, this, QMargins(space::xxl, kTabPageTitleTop, space::xxl, space::sm), kListMaxWidth));
    }

    search_ = new QLineEdit;
    search_->setObjectName("orderSearch");
    search_->setAccessibleName(QString::fromUtf8(kOrderSearchHint));
    search_->setPlaceholderText(QString::fromUtf8(kOrderSearchHint));
    kit::markSearchField(search_);
    search_->setMinimumHeight(kFieldHeight);
    search_->addAction(icon("search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    clear_ = search_->addAction(icon("close", ThemeRole::onSurfaceVariant), QLineEdit::TrailingPosition);
    clear_->setObjectName("clearSearch");
    clear_->setToolTip(QStringLiteral("Clear"));
    clear_->setVisible(false);
    connect(clear_, &QAction::triggered, this, guarded([this] { search_->clear(); }));
    // The starting text goes in before textChanged is connected further down. Otherwise it would
    // run rebuild() while the scheduler, list and chip row do not exist yet.
    search_->setText(QString::fromStdString(start_.initialSearch));
    outer->addWidget(centredRow(search_, this, QMargins(space::xxl, space::xs, space::xxl, space::xs), kListMaxWidth));

    chipRow_ = new ChipScrollRow(QStringLiteral("statusChips"), this);
    chipStrip_ = new QWidget;
    chipStrip_->setObjectName("statusChipStrip");
    chipLayout_ = new QHBoxLayout(chipStrip_);
    chipLayout_->setContentsMargins(0, space::xs, 0, space::sm);
    chipLayout_->setSpacing(space::sm);
    // The stretch stays last: updateChips() inserts the chips by index in front of it, which keeps
    // them together at the left.
    chipLayout_->addStretch();
    chipRow_->setWidget(chipStrip_);
    // The strip has no chips yet, so its hint covers little more than the layout's margins, and
    // the added 36 has to hold the chips. The height is set once and does not follow later changes
    // of the chips.
    chipRow_->setFixedHeight(chipStrip_->sizeHint().height() + 36);
    outer->addWidget(centredRow(chipRow_, this, QMargins(space::xxl, 0, space::xxl, 0), kListMaxWidth));

    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName("ordersBody");
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder_, 1);

    // The list starts hidden and outside the layout; showBody() brings it in once there are rows
    // to show.
    list_ = new OrderListView(context_, bodyHolder_);
    list_->setObjectName("orderList");
    list_->setAccessibleName(QStringLiteral("Orders"));
    list_->setBottomRoom(kFloatingButtonRoom);
    list_->hide();

    empty_ = emptyListNote(QString::fromUtf8(kNoOrdersHere), "ordersEmpty", "ordersEmptyText", bodyHolder_);
    emptyText_ = empty_->findChild<QLabel*>("ordersEmptyText");

    newOrderButton_ = new FloatingButton(QStringLiteral("add"), newOrderLabel(start_.customer), this);
    newOrderButton_->setObjectName("newOrderButton");
    newOrderButton_->setAccessibleName(newOrderButton_->text());
    newOrderButton_->setVisible(context_.screens.offers<counter::ui::NewOrder>());
    connect(newOrderButton_, &QAbstractButton::clicked, this, guarded([this] { startNewOrder(); }));

    // Made after the widgets, since its callback runs rebuild(). The textChanged connection and
    // the first direct rebuild both come after it, because rebuild() watches its providers through
    // this scheduler.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { runScreenGuarded([this] { rebuild(); }); });
    connect(search_, &QLineEdit::textChanged, this, guarded([this] { runScreenGuarded([this] { rebuild(); }); }));
    // Focus given to the screen as a whole lands in the search field.
    setFocusProxy(search_);
    runScreenGuarded([this] { rebuild(); });
    newOrderButton_->placeInCorner();
}

// The button's visibility is worked out here as well as in rebuild(), since either the action or
// the filter may change first. An empty function hides the button again.
void OrdersListScreen::setRemindCustomers(std::function<void()> remind)
{
    remind_ = std::move(remind);
    remindButton_->setVisible(remind_ && statusFilter_ == "ready");
}

// During a search the new status is only remembered: rebuild() leaves it out of the key until the
// text is cleared.
void OrdersListScreen::selectStatus(std::optional<std::string> status)
{
    statusFilter_ = std::move(status);
    runScreenGuarded([this] { rebuild(); });
}

// The offer is checked again here, although the button is hidden without it. The customer the
// screen was opened with, if there is one, goes along to the new order.
void OrdersListScreen::startNewOrder()
{
    if (context_.screens.offers<counter::ui::NewOrder>())
        context_.screens.open(context_, counter::ui::NewOrder{.customer = start_.customer});
}

// Safe to run as often as needed: it derives everything from the current text, filter and provider
// values. The key comes first, then the watches, then the controls, and the body last because it
// may return early while loading.
void OrdersListScreen::rebuild()
{
    const QString text = search_->text();
    const bool searching = !text.trimmed().isEmpty();
    // Trimming only decides whether this is a search; the key carries the text as typed. With
    // Ready selected, "12" gives the key {"12", none}, while two spaces give {"  ", "ready"} and
    // still show the Ready list.
    const OrderSearchKey key{text.toStdString(), searching ? std::nullopt : statusFilter_};
    // Moving to another list lets the last one's query go once this screen no longer shows it.
    if (watching_ && key != watchedKey_)
        scheduler_->unwatch(orderSearchProvider(watchedKey_));
    // The key is kept so that the next rebuild knows which query to unwatch. Until watching_ is
    // set, watchedKey_ is only a default value and must not be unwatched.
    watchedKey_ = key;
    watching_ = true;

    const OrderCountsValue& counts = scheduler_->watch(orderCountsByStatusProvider);
    const shell::Workflow& workflow = scheduler_->watch(shell::workflowProvider);
    // The names are not read here; watching them makes a change of names run rebuild() and hand
    // the rows to the list again.
    scheduler_->watch(shell::userNamesProvider);
    // Only so that a change of currency, country or order types redraws the tiles.
    scheduler_->watch(shell::settingsFingerprintProvider);
    const OrderListValue& found = scheduler_->watch(orderSearchProvider(key));

    // This follows the trimmed text, so a field holding only spaces shows no clear button.
    clear_->setVisible(searching);
    remindButton_->setVisible(remind_ && statusFilter_ == "ready");
    // A chip reached with Tab may hold the focus as its row goes: it goes back to the field
    // without selecting what is typed there, so the next key adds to it.
    if (searching && chipRow_->isAncestorOf(QApplication::focusWidget()))
        search_->setFocus(Qt::OtherFocusReason);
    chipRow_->setVisible(!searching);

    // While the counts load or failed, every count reads 0 and the cancelled chip stays away.
    const auto countOf = [&](const std::string& status) -> std::int64_t {
        if (!counts.hasValue())
            return 0;
        // A status missing from the loaded counts has no entry and reads as 0.
        const auto it = counts.value().find(status);
        return it == counts.value().end() ? 0 : it->second;
    };
    // The order is All, then the stages as the workflow lists them, then cancelled. All carries no
    // count; a stage named "Ready" with 3 orders reads "Ready (3)".
    std::vector<Chip> chips{{std::nullopt, QStringLiteral("All")}};
    for (const auto& stage : workflow.stages)
        chips.push_back({stage.id, QString::fromStdString(stage.name + " (" + std::to_string(countOf(stage.id)) + ")")});
    if (const auto cancelled = countOf(kCancelledStatus); cancelled > 0)
        chips.push_back({std::string(kCancelledStatus),
                         QString::fromStdString("Cancelled (" + std::to_string(cancelled) + ")")});
    updateChips(chips);

    emptyText_->setText(QString::fromUtf8(searching ? kNoMatchingOrders : kNoOrdersHere));

    // The next list is on its way: the last one stays rather than a spinner per keystroke.
    if (found.isLoading() && (body_ == list_ || body_ == empty_))
        return;
    // Reached with a loaded or failed result, and also while loading if neither the list nor the
    // empty note is on screen, as on the first run when body_ is null.
    QWidget* view = asyncValueView(
        found,
        [&](const std::vector<OrderWithCustomer>& rows) -> QWidget* {
            // The rows are set even when there are none, so the hidden list does not keep the
            // previous orders.
            list_->setRows(rows);
            return rows.empty() ? empty_ : list_;
        },
        bodyHolder_);
    showBody(view);
}

// Buttons are kept as long as the statuses and their order are unchanged. A count going from
// "Ready (2)" to "Ready (3)" then only changes a label, and a chip holding the keyboard focus
// keeps it.
void OrdersListScreen::updateChips(const std::vector<Chip>& chips)
{
    // Comparing sizes first also guards the loop, which would otherwise read past the end of
    // chips_ when the new row is longer.
    bool same = chips.size() == chips_.size();
    for (std::size_t i = 0; same && i < chips.size(); ++i)
        same = chips_[i].first.status == chips[i].status;
    if (!same) {
        // A chip may be the sender of the click that led here: it goes once control returns.
        for (auto& [chip, button] : chips_) {
            // Deletion waits for the event loop, so the old button is taken out of the layout and
            // hidden now; otherwise it would still show beside its replacement.
            chipLayout_->removeWidget(button);
            button->hide();
            button->deleteLater();
        }
        chips_.clear();
        int at = 0;
        for (const auto& chip : chips) {
            auto* button = new kit::Chip(chip.label, chipName(chip.status), chipStrip_);
            // A click leaves the cursor in the search field, where a scanner types.
            button->setFocusPolicy(Qt::TabFocus);
            // The status is copied into the handler because chip belongs to the caller's temporary
            // list, which is gone by the time of a click.
            connect(button, &QPushButton::clicked, this,
                    guarded([this, status = chip.status] { selectStatus(status); }));
            chipLayout_->insertWidget(at++, button);
            chips_.emplace_back(chip, button);
        }
    }
    // By now chips_ matches chips index for index, whether it was kept or remade. The checked mark
    // is set from statusFilter_ each time, whatever the click itself did to the button.
    for (std::size_t i = 0; i < chips.size(); ++i) {
        auto& [chip, button] = chips_[i];
        chip.label = chips[i].label;
        button->setText(chips[i].label);
        button->setChecked(chip.status == statusFilter_);
    }
}

// list_ and empty_ are named in the call because later rebuilds use them again. The floating
// button is raised after the swap so that it stays above the body it overlaps.
void OrdersListScreen::showBody(QWidget* widget)
{
    replaceBody(bodyLayout_, body_, widget, {list_, empty_});
    newOrderButton_->raise();
}

// Focus is taken on the first show only; coming back to the screen later does not move it.
void OrdersListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The search field has the cursor when the list first shows: a scanner or a typed number
    // goes straight in.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        search_->setFocus(Qt::OtherFocusReason);
    }
}

// The empty note's text colour is set again from its role when the palette changes.
void OrdersListScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        runScreenGuarded([this] { setTextRole(emptyText_, TextRole::onSurfaceVariant); });
}

} // namespace vp::orders::ui
