/*
 * Carries one order from its start (blank, a given customer, a resumed draft, or an order to add
 * items to) until it is saved, kept as a draft, discarded or left. The sections share one state
 * and one set of inputs through the page context; after changing the state they call changed(),
 * which leads to one rebuildNow() that rereads the providers, reprices the lines, rebuilds the
 * sections in turn and arms the autosave. Database work gets copies of what it needs, and its
 * outcome is handled back on the application's thread. Two flags decide what may still happen:
 * state_.saving holds off autosaves and a second save, and state_.done marks an order that needs
 * no question on leaving and no last draft.
 */
#include "counter/ui/new_order_screen.h"

#include "counter/counter_lines.h"
#include "counter/new_order_save.h"
#include "counter/order_checks.h"
#include "counter/ui/adding_items_section.h"
#include "counter/ui/counter_flows.h"
#include "counter/ui/customer_section.h"
#include "counter/ui/deposit_section.h"
#include "counter/ui/fees_section.h"
#include "counter/ui/item_grid.h"
#include "counter/ui/items_section.h"
#include "counter/ui/leave_dialog.h"
#include "counter/ui/new_order_widgets.h"
#include "counter/ui/next_items_section.h"
#include "counter/ui/notes_section.h"
#include "counter/ui/order_type_section.h"
#include "counter/ui/package_sale_section.h"
#include "counter/ui/ready_by_section.h"
#include "counter/ui/summary_section.h"
#include "customers/customer_records.h"
#include "customers/packages_catalogue.h"
#include "database/database_providers.h"
#include "database/tables/orders.h"
#include "orders/order_creation.h"
#include "orders/order_details_providers.h"
#include "orders/ui/routes.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "pricing/discount_presets.h"
#include "pricing/price_list_providers.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"
#include "kit/filled_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/page_title_bar.h"
#include "kit/section_card.h"
#include "kit/shortcut_keys.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace vp::counter::ui {

using namespace kit;

namespace {

// Returns a copy of the provider's value, or an empty V while it has none. The sections therefore
// see a list that has not arrived as an empty list, and the page can show before everything is
// read.
template <class V>
auto loaded(const state::AsyncValue<V>& value)
{
    const V* v = value.valueOrNull();
    return v ? *v : V{};
}

// Only exactly 1 takes the singular: 1 gives "1 item", while 0 and 2 give "0 items" and "2 items".
std::string itemsWord(std::int64_t count)
{
    return std::to_string(count) + (count == 1 ? " item" : " items");
}

} // namespace

// Picks the button's text from what there is to save. The amount is the subtotal when adding items
// and the order's total otherwise; with a count of 3, a new order reads "Save order · 3 items · "
// and the total.
std::string saveBarLabel(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    const auto totals = orderTotals(state, inputs);
    const std::int64_t count = itemCount(state);
    if (state.addingItems()) {
        if (state.lines.empty())
            return "Add to order";
        return "Add to order · " + itemsWord(count) + " · " + shell::formatMoney(totals.subtotal);
    }
    if (!state.lines.empty())
        return "Save order · " + itemsWord(count) + " · " + shell::formatMoney(totals.total);
    // No lines and a total below 1: there is neither a count nor an amount worth showing.
    if (totals.total < 1)
        return "Save order";
    // No lines, yet something to pay: the amount stands without a count, which would read "0
    // items".
    return "Save · " + shell::formatMoney(totals.total);
}

// Naming the order needs both the adding state and the order's details; without the details the
// title falls back to the general question.
std::string leaveDialogTitle(const NewOrderScreenState& state, const std::optional<orders::OrderDetails>& addTo)
{
    if (state.addingItems() && addTo)
        return "Add these items to #" + addTo->order.number + "?";
    return "Save this order?";
}

// The amount here is that of the lines alone, so for a new order it can differ from the total on
// the save bar. The sentence about drafts is left out when adding items.
std::string leaveDialogText(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    std::string text = itemsWord(itemCount(state)) + " · " + shell::formatMoney(linesSubtotal(state, inputs));
    if (!state.addingItems())
        text += "\n\nKeep as draft to finish it later: it waits at the top of New order.";
    return text;
}

// Does nothing when there is no navigator to put the page in. The page is made without a parent
// and handed to the navigator.
void openNewOrder(const shell::ui::ScreenContext& context, std::optional<db::Customer> customer, bool sellPackage)
{
    auto* nav = navigator();
    if (!nav)
        return;
    NewOrderStart start;
    start.customer = std::move(customer);
    start.sellPackage = sellPackage;
    nav->push(new NewOrderScreen(context, std::move(start)));
}

// inputs_ is built on *clock_, so clock_ has to be initialised before it. The body then goes in a
// fixed order: the starting state, the sections that read it, the scheduler, and last the first
// layout and rebuild.
NewOrderScreen::NewOrderScreen(const shell::ui::ScreenContext& screenContext, NewOrderStart start, QWidget* parent)
    : QWidget(parent), screenContext_(screenContext), container_(screenContext.container), start_(std::move(start)),
      clock_(container_.read(clockProvider)), database_(container_.read(db::databaseProvider)), inputs_(*clock_)
{
    setObjectName("newOrderScreen");
    setFocusPolicy(Qt::StrongFocus);
    // The sections receive references to state_ and inputs_ through this context, so it is made
    // before any of them and both members must outlive them.
    context_ = std::make_unique<NewOrderPageContext>(NewOrderPageContext{
        container_, state_, inputs_, [this] { changed(); }, [this](const OrderDraft& draft) { openDraft(draft); }, this});
    // Set whether or not the program has a customer dialog; the check is made at each call, and
    // without one the call does nothing.
    context_->openCustomerForm = [this](customers::ui::CustomerForm form) {
        if (screenContext_.screens.offers<customers::ui::CustomerForm>())
            screenContext_.screens.open(screenContext_, form);
    };

    // Where the order starts from.
    if (start_.customer)
        setCustomer(state_, start_.customer);
    // An order to add to takes precedence: its customer replaces one given in start_, and a draft
    // given along with it is not restored.
    if (start_.addTo) {
        state_.customer = start_.addTo->customer;
        state_.addToOrderId = start_.addTo->order.id;
    } else if (start_.draft) {
        restoreDraft(state_, *start_.draft);
        // The draft carries only the customer's id, so the row is read from the database and
        // arrives after the page has been built.
        if (start_.draft->customerId)
            startWithDraftCustomer(*start_.draft->customerId);
    }
    // Selling a package belongs to a new order, so the request is dropped when adding items.
    // Otherwise it waits for rebuildNow() to find the packages loaded.
    sellPackagePending_ = start_.sellPackage && !state_.addingItems();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    title_ = addPageTitleBar(this, outer,
                             state_.addingItems() && start_.addTo
                                 ? qs("Add items to #" + start_.addTo->order.number)
                                 : QStringLiteral("New order"));

    body_ = new QWidget(this);
    body_->setObjectName("newOrderBody");
    auto* bodyRow = new QHBoxLayout(body_);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    // Makes one scrolling column and hands its layout back through holder. The stretch at the end
    // keeps the content at the top, which is why applyWidth() inserts at the front, ahead of it.
    auto makeScroll = [this](const QString& name, QVBoxLayout*& holder) {
        auto* scroll = new QScrollArea(body_);
        scroll->setObjectName(name);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        inner->setObjectName(name + "Content");
        holder = new QVBoxLayout(inner);
        holder->setContentsMargins(space::lg, space::lg, space::lg, space::lg);
        holder->setSpacing(space::lg);
        holder->addStretch();
        scroll->setWidget(inner);
        // While the column needs no scroll bar, the bar's width is kept on the right, so the
        // parts keep their width and nothing moves when the bar comes or goes.
        QScrollBar* bar = scroll->verticalScrollBar();
        // The room is given exactly when the bar has nothing to scroll. With a bar 12 pixels wide,
        // a range of 0 to 0 makes the right margin space::lg + 12, and a range of 0 to 300 makes
        // it space::lg, the bar itself taking the 12.
        const auto keepBarRoom = [holder, bar] {
            const int room = bar->maximum() > bar->minimum() ? 0 : bar->sizeHint().width();
            holder->setContentsMargins(space::lg, space::lg, space::lg + room, space::lg);
        };
        connect(bar, &QScrollBar::rangeChanged, scroll, keepBarRoom);
        // rangeChanged comes only with a change, so the margin for the starting range is set by
        // hand.
        keepBarRoom();
        return scroll;
    };
    // All three columns exist from the start: the first two serve the wide layout and the last the
    // narrow one. applyWidth() moves the same content between them and shows the columns in use.
    leftScroll_ = makeScroll("leftColumn", leftHolder_);
    divider_ = divider(body_, true);
    panelScroll_ = makeScroll("itemsPanelColumn", panelHolder_);
    panelScroll_->setFixedWidth(kItemsPanelWidth);
    oneScroll_ = makeScroll("oneColumn", oneHolder_);
    bodyRow->addWidget(leftScroll_, 1);
    bodyRow->addWidget(divider_);
    bodyRow->addWidget(panelScroll_);
    bodyRow->addWidget(oneScroll_, 1);
    outer->addWidget(body_, 1);

    buildLeftColumn();
    buildItemsPanel();

    auto* bar = new QWidget(this);
    bar->setObjectName("saveBar");
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(space::lg, space::sm, space::lg, space::md);
    saveButton_ = new QPushButton(bar);
    saveButton_->setObjectName("saveOrderButton");
    saveButton_->setAutoDefault(false);
    FilledButtonStyle{std::nullopt, QSize(kFullWidth, 56)}.applyTo(*saveButton_);
    saveButton_->setMinimumHeight(56);
    saveButton_->setIcon(icon("check", ThemeRole::onPrimary));
    QFont saveFont = saveButton_->font();
    saveFont.setPixelSize(16);
    saveButton_->setFont(saveFont);
    connect(saveButton_, &QPushButton::clicked, this, shell::guarded([this] { saveOrderSafely(); }));
    barRow->addWidget(saveButton_);
    outer->addWidget(bar);

    // Made after the sections and the save button, because its callback is rebuildNow(), which
    // uses all of them, and before the first rebuild, which watches the providers through it.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { rebuildNow(); });
    // Comes before the rebuild: until now left_ and panel_ have no parent, and rebuildNow() looks
    // for the customer field among the page's children.
    applyWidth();
    rebuildNow();
}

NewOrderScreen::~NewOrderScreen()
{
    // The last autosave: what changed since the previous one is not lost when the page goes
    // (signing out, closing the window). Not while a save runs: the order may commit together
    // with the draft's removal, and a draft written after it would offer the order again.
    if (state_.done || state_.addingItems() || state_.saving || !database_)
        return;
    autosaveTimer_.cancel();
    // Everything the write may need once the page's own members are gone. The clock is kept along
    // with the inputs because they were built on it.
    struct Kept {
        NewOrderScreenState state;
        CounterInputs inputs;
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<db::AppDatabase> database;
    };
    auto kept = std::make_shared<Kept>(Kept{state_, inputs_, clock_, database_});
    // The page is going, so the write reports to an object of its own, removed once it is done.
    auto* context = new QObject(QCoreApplication::instance());
    // The continuation holds kept, so the copies last until the write has ended. The context
    // object is a child of the application, which removes it if the program ends first.
    saveDraft(kept->state, kept->inputs, kept->database->db(), context)
        .then(context, [context, kept](QFuture<DraftSaveResult>) { context->deleteLater(); });
}

// Reads the draft's customer in the background. A customer chosen on the page in the meantime
// wins, and an id with no row leaves the order without a customer.
void NewOrderScreen::startWithDraftCustomer(const std::string& customerId)
{
    QPointer<NewOrderScreen> page(this);
    database_->run([customerId](sql::Connection& c) { return customers::getCustomer(c, customerId); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<std::optional<db::Customer>> row) {
            shell::runGuarded([&] {
                // A failed read is thrown again here, inside runGuarded, and the state stays
                // untouched.
                const auto customer = row.result();
                // Set directly: the packages chosen in the draft belong to this customer.
                if (customer && !state_.customer) {
                    state_.customer = customer;
                    changed();
                }
            });
        }));
}

// Lays the parts out from top to bottom, while sections_ lists them in the order they are rebuilt,
// which differs. It assigns sections_ afresh, so it must run before buildItemsPanel(), which
// appends to the list.
void NewOrderScreen::buildLeftColumn()
{
    left_ = new QWidget;
    left_->setObjectName("leftContent");
    auto* col = columnOf(left_, space::md);

    // The customer section and the item grid each sit in a slot of their own.
    auto* customerSlot = new QWidget(left_);
    customerSlot->setObjectName("customerSlot");
    auto* customer = new CustomerSection(pageContext(), customerSlot);
    columnOf(customerSlot, 0)->addWidget(customer);
    col->addWidget(customerSlot);

    auto* orderType = new OrderTypeSection(pageContext(), left_);
    col->addWidget(orderType);
    auto* nextItems = new NextItemsSection(pageContext(), left_);
    col->addWidget(nextItems);

    auto* itemGridSlot = new QWidget(left_);
    itemGridSlot->setObjectName("itemGridSlot");
    itemGridSlot_ = itemGridSlot;
    // The slot is watched rather than the grid: when something above grows, the slot moves within
    // the column while the grid keeps its place inside the slot.
    itemGridSlot->installEventFilter(this);
    auto* grid = new ItemGrid(pageContext(), itemGridSlot);
    columnOf(itemGridSlot, 0)->addWidget(grid);
    col->addWidget(itemGridSlot);

    // The chips first: they were always made before the customer's rows, and the keyboard's
    // order follows the order controls are made in.
    sections_ = {orderType, nextItems, customer, grid};
}

// Makes both the parts for a new order and the one for adding items, whichever the page is for.
// rebuildNow() hides the whole order card when adding.
void NewOrderScreen::buildItemsPanel()
{
    panel_ = new QWidget;
    panel_->setObjectName("itemsPanel");
    auto* col = columnOf(panel_, space::lg);

    auto* items = new ItemsSection(pageContext(), panel_);
    col->addWidget(items);

    // The money and the rest of a new order.
    auto* orderContent = new QWidget;
    auto* orderCol = columnOf(orderContent, space::sm);
    auto* sale = new PackageSaleSection(pageContext(), orderContent);
    auto* fees = new FeesSection(pageContext(), orderContent);
    auto* summary = new SummarySection(pageContext(), orderContent);
    auto* readyBy = new ReadyBySection(pageContext(), orderContent);
    auto* deposit = new DepositSection(pageContext(), orderContent);
    auto* notes = new NotesSection(pageContext(), orderContent);
    for (QWidget* part : std::initializer_list<QWidget*>{sale, fees, summary, readyBy, deposit, notes})
        orderCol->addWidget(part);
    orderCard_ = new SectionCard(std::nullopt, orderContent, nullptr, panel_);
    orderCard_->setObjectName("orderCard");
    col->addWidget(orderCard_);

    // Adding items to an existing order: what it comes to.
    auto* adding = new AddingItemsSection(pageContext(), start_.addTo ? start_.addTo->order.total : 0, panel_);
    col->addWidget(adding);

    sections_.insert(sections_.end(), {items, sale, fees, summary, readyBy, deposit, notes, adding});
}

// Gathers the changes of one turn: three calls in a row set one timer and cause one rebuild. If
// rebuildNow() is called directly in between, it clears the flag and the waiting timer finds
// nothing to do.
void NewOrderScreen::changed()
{
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_)
            rebuildNow();
    });
}

// Reads through the scheduler's watch, so that a later change in one of these providers brings
// another rebuild. The last three are watched for that alone; their values are not stored in the
// inputs.
void NewOrderScreen::refreshInputs()
{
    auto& w = *scheduler_;
    inputs_.services = loaded(w.watch(pricing::servicesProvider));
    inputs_.prices = loaded(w.watch(pricing::pricesProvider));
    inputs_.allGarmentTypes = loaded(w.watch(pricing::allGarmentTypesProvider));
    // The set is filled by inserting, so without clearing it a type that can no longer be ordered
    // would stay in it.
    inputs_.orderableGarmentTypeIds.clear();
    for (const auto& type : loaded(w.watch(pricing::orderableGarmentTypesProvider)))
        inputs_.orderableGarmentTypeIds.insert(type.id);
    inputs_.garmentTypeNames = w.watch(pricing::garmentTypeNamesProvider);
    inputs_.packageDefinitions = loaded(w.watch(customers::packagesProvider));
    inputs_.settings = loaded(w.watch(shell::settingsProvider));
    inputs_.orderTypes = w.watch(shell::orderTypesProvider);
    inputs_.speeds = w.watch(shell::speedsProvider);
    (void)w.watch(pricing::deletedPricesProvider);
    (void)w.watch(pricing::discountPresetsProvider);
    (void)w.watch(shell::orderTypesEnabledProvider);

    const std::optional<std::string> customerId =
        state_.customer ? std::optional<std::string>(state_.customer->id) : std::nullopt;
    // Packages are watched per customer. Going from customer A to B, or to none, ends the watch on
    // A, so changes to A's packages stop rebuilding this page.
    if (watchedCustomerId_ && watchedCustomerId_ != customerId)
        w.unwatch(orders::customerPackagesProvider(*watchedCustomerId_));
    watchedCustomerId_ = customerId;
    // Without a customer the list is emptied, so the previous customer's packages do not stay on
    // offer.
    inputs_.customerPackages =
        customerId ? loaded(w.watch(orders::customerPackagesProvider(*customerId)))
                   : std::vector<customers::CustomerPackageView>{};
}

// Brings the whole page in line with the state. The order matters: fresh inputs, then prices, then
// the sections that show them, then the keyboard focus, and last the autosave and a waiting
// package sale.
void NewOrderScreen::rebuildNow()
{
    // Cleared before the work starts, so that a changed() called by a section while it rebuilds
    // sets a new timer instead of being swallowed.
    rebuildPending_ = false;
    ++rebuilds_;
    shell::runScreenGuarded([this] {
        refreshInputs();
        // Prices first: everything shown below is worked out from the lines at today's prices.
        repriceLines(state_, inputs_.prices, inputs_.speeds);
        orderCard_->setVisible(!state_.addingItems());
        // Where the cursor is has to be noted before the sections rebuild, since the field may be
        // hidden by then and the focus gone from it.
        auto* customerField = findChild<QLineEdit*>("customerSearchField");
        const bool inCustomerField = customerField && focusWidget() == customerField;
        // The hold must begin before the sections rebuild, because it is their rebuild that shifts
        // the grid.
        holdGridWhileTheCustomerChanges();
        for (NewOrderSection* section : sections_)
            section->rebuild();
        showSaveBar();
        // A customer chosen from the field (or a draft's, arriving late): the cursor goes on to
        // the items rather than to whatever control follows the field that went.
        const bool fieldWent = inCustomerField && !customerField->isVisible();
        // startPending_ means an earlier focusStart() found no place for the cursor. It is tried
        // again only while no control has the focus, so nobody is pulled out of a field.
        const bool nothingFocused = !focusWidget() || focusWidget() == this;
        if (isVisible() && (fieldWent || (startPending_ && nothingFocused)))
            focusStart();
        if (!state_.saving)
            scheduleDraftSave(state_, autosaveTimer_, [this] { shell::runGuarded([this] { autosave(); }); });
        // Until the packages have loaded the request stays pending, and their arrival rebuilds the
        // page and tries again. The flag is cleared before the dialog is queued, so the next
        // rebuild does not open a second one.
        if (sellPackagePending_ && container_.read(customers::packagesProvider).valueOrNull()) {
            sellPackagePending_ = false;
            // After the page's first frame, over the page.
            QTimer::singleShot(0, this, shell::guarded([this] { sellPackage(this, state_, inputs_, [this] { changed(); }); }));
        }
    });
}

bool NewOrderScreen::eventFilter(QObject* watched, QEvent* event)
{
    // While the customer's part changes, every move of the grid within the column is scrolled
    // away, so the tiles stay where the pointer is.
    if (watched == itemGridSlot_ && event->type() == QEvent::Move && gridHeld_) {
        QScrollArea* column = twoColumns_ ? leftScroll_ : oneScroll_;
        const auto* move = static_cast<QMoveEvent*>(event);
        // If the slot goes from y = 200 to y = 320, moved is 120 and the bar goes 120 further
        // down, so the grid keeps its place on the screen. A move upwards gives a negative value
        // and scrolls back. The bar stops at the ends of its range.
        const int moved = move->pos().y() - move->oldPos().y();
        if (column->isVisible() && moved != 0) {
            QScrollBar* bar = column->verticalScrollBar();
            bar->setValue(bar->value() + moved);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Starts a hold of kGridHoldMs when the customer differs from the one last seen here; no customer
// counts as an empty id.
void NewOrderScreen::holdGridWhileTheCustomerChanges()
{
    const std::string shown = state_.customer ? state_.customer->id : std::string();
    if (shown == gridCustomerId_)
        return;
    // Recorded even when no hold follows, so one change of customer is considered once and not
    // again at each rebuild.
    gridCustomerId_ = shown;
    // Only under the pointer: from the keyboard, the page shows the customer's card whole.
    QScrollArea* column = twoColumns_ ? leftScroll_ : oneScroll_;
    if (!isVisible() || !column->viewport()->rect().contains(column->viewport()->mapFromGlobal(QCursor::pos())))
        return;
    // The card and what follows from the customer (their packages, "Repeat last") arrive over
    // the next moments; after that, the page moves as it is told to again.
    gridHeld_ = true;
    ++gridHolds_;
    // Each hold has its number, and only the newest timer ends it. If a second customer is chosen
    // during hold 1, the first timer finds 2 and leaves the grid held until the second runs out.
    QTimer::singleShot(kGridHoldMs, this, [this, hold = gridHolds_] {
        if (hold == gridHolds_)
            gridHeld_ = false;
    });
}

// Also called straight from saveOrderSafely(), so the button is disabled at once and not only at
// the next rebuild.
void NewOrderScreen::showSaveBar()
{
    saveButton_->setText(qs(saveBarLabel(state_, inputs_)));
    saveButton_->setToolTip(withKeys(state_.addingItems() ? QStringLiteral("Add to order") : QStringLiteral("Save order"),
                                     {"Ctrl+S", "Ctrl+Enter"}));
    saveButton_->setEnabled(!state_.saving);
}

// Switches between two columns and one; a width of exactly kTwoColumnWidth already gives two. The
// same widgets are moved, so what was typed in them is kept.
void NewOrderScreen::applyWidth()
{
    const bool wide = width() >= kTwoColumnWidth;
    // The second condition lets the first call through: left_ has no parent yet and must be placed
    // even if the width matches the starting value of twoColumns_.
    if (wide == twoColumns_ && left_->parentWidget())
        return;
    twoColumns_ = wide;
    if (wide) {
        leftHolder_->insertWidget(0, left_);
        panelHolder_->insertWidget(0, panel_);
    } else {
        oneHolder_->insertWidget(0, left_);
        oneHolder_->insertWidget(1, panel_);
    }
    // Qt hides a widget when its parent changes, so both are shown again after the move.
    left_->show();
    panel_->show();
    leftScroll_->setVisible(wide);
    divider_->setVisible(wide);
    panelScroll_->setVisible(wide);
    oneScroll_->setVisible(!wide);
}

void NewOrderScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// The starting focus is set on the first showing only; when the page is shown again later, the
// cursor is not moved.
void NewOrderScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // After the page stack has settled the keyboard on the new page.
    QTimer::singleShot(0, this, shell::guarded([this] { focusStart(); }));
}

// Tries the customer field, then the item field, then the grid, passing over what is hidden or
// disabled. If none can take the cursor, the page takes the keyboard itself and startPending_ asks
// rebuildNow() to try again.
void NewOrderScreen::focusStart()
{
    startPending_ = false;
    for (const char* name : {"customerSearchField", "itemSearchField"})
        if (auto* field = findChild<QLineEdit*>(name); field && field->isVisible() && field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    if (auto* grid = findChild<ItemGrid*>(); grid && grid->isVisible() && grid->focusPolicy() != Qt::NoFocus) {
        grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    startPending_ = true;
    setFocus(Qt::OtherFocusReason);
}

// Checks the flags itself, because a rebuild after the order is done can still arm the timer.
void NewOrderScreen::autosave()
{
    if (state_.done || state_.saving)
        return;
    (void)saveDraft(state_, inputs_, database_->db(), this);
}

void NewOrderScreen::attemptBack()
{
    if (mayLeaveNow())
        closePage();
}

// True lets the caller close at once. False means the page stays for now, with the leave question
// asked unless it is already open or a save is running. Only lines or a package being sold are
// worth the question; a chosen customer alone is not.
bool NewOrderScreen::mayLeaveNow()
{
    if (state_.done || (state_.lines.empty() && !state_.sellPackageId))
        return true;
    confirmLeave();
    return false;
}

void NewOrderScreen::confirmLeave()
{
    // A second press of Back must not stack another dialog, and during a save the outcome decides
    // what becomes of the page.
    if (leaveDialogOpen_ || state_.saving)
        return;
    leaveDialogOpen_ = true;
    QPointer<NewOrderScreen> page(this);
    showLeaveDialog(this, leaveDialogTitle(state_, start_.addTo), leaveDialogText(state_, inputs_),
                    state_.addingItems(), [page](std::optional<LeaveChoice> choice) {
                        if (!page)
                            return;
                        // Cleared before the choice is acted on, so the question can be asked
                        // again if the save is refused or fails. No choice simply leaves the page
                        // open.
                        page->leaveDialogOpen_ = false;
                        if (!choice)
                            return;
                        switch (*choice) {
                        case LeaveChoice::save:
                            page->saveOrderSafely();
                            break;
                        case LeaveChoice::keepAsDraft:
                            page->keepAsDraft();
                            break;
                        case LeaveChoice::discard:
                            page->discard();
                            break;
                        }
                    });
}

// Stops the autosave so that it does not write alongside this one. The page closes only once the
// draft is known to be stored.
void NewOrderScreen::keepAsDraft()
{
    autosaveTimer_.cancel();
    saveDraft(state_, inputs_, database_->db(), this, DraftSaveMode::always)
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<DraftSaveResult> write) {
            shell::runGuarded([&] {
                const auto result = write.result();
                if (result.outcome == DraftSaveOutcome::failed) {
                    // The page stays as it was, and the autosave goes on trying.
                    showMessage(this, kDraftNotKeptText);
                    changed();
                    return;
                }
                // Set before closing, so that the destructor does not write the draft once more.
                state_.done = true;
                // closePage() returns the widget that remains, and the message is shown over that
                // one because this page is going.
                showMessage(closePage(), kKeptAsDraftText);
            });
        }));
}

void NewOrderScreen::discard()
{
    autosaveTimer_.cancel();
    // Set before the removal starts: from here neither the autosave nor the destructor writes the
    // draft back.
    state_.done = true;
    if (state_.addingItems()) {
        closePage();
        return;
    }
    // A new order must have its draft id by now. It is copied out for the database's work, which
    // does not touch the page's state.
    const std::string draftId = *state_.draftId;
    database_->run([draftId](sql::Connection& c) { deleteDraftRow(c, draftId); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<void> removal) {
            shell::runGuarded([&] {
                try {
                    // A removal has no result to read, so waiting on the finished future is what
                    // throws its failure here. The page closes either way.
                    removal.waitForFinished();
                } catch (...) {
                    // The draft stays in the list of unfinished orders, where it can be removed.
                    shell::writeLog("new order", std::current_exception(), shell::captureStackTrace());
                }
                closePage();
            });
        }));
}

// The one way into a save, from the button and from the leave dialog. Refusals come before the
// saving flag is set, so a refused order stays editable with its autosave running.
void NewOrderScreen::saveOrderSafely()
{
    if (state_.saving)
        return;
    if (const auto refusal = saveOrderRefusal(state_, inputs_)) {
        showMessage(this, *refusal);
        return;
    }
    // From here until the save ends no autosave runs: a draft written after the order commits
    // would offer the same order again.
    state_.saving = true;
    autosaveTimer_.cancel();
    showSaveBar();
    changed();
    if (state_.addingItems())
        addItems();
    else
        saveNew();
}

// The order is worked out here from the state and passed on by copy, so the database's work does
// not read the page. An order that cannot be built ends in saveFailed() just as a failed write
// does.
void NewOrderScreen::saveNew()
{
    const auto user = container_.read(shell::currentUserProvider)->state();
    const std::optional<std::string> userId = user ? std::optional<std::string>(user->id) : std::nullopt;
    orders::NewOrder order;
    try {
        order = newOrderFromState(state_, inputs_, userId);
    } catch (...) {
        saveFailed(std::current_exception());
        return;
    }
    const std::string draftId = *state_.draftId;
    database_
        ->run([order, draftId](sql::Connection& c) {
            // The draft's id goes along so that the save can deal with the draft too. The number
            // is read back in the same run for the message, and stays empty if the row is not
            // found.
            const std::string id = saveNewOrder(c, order, draftId);
            const auto row = c.selectOne<db::Order>("WHERE id = ?", {id});
            return std::pair(id, row ? row->number : std::string());
        })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<std::pair<std::string, std::string>> saved) {
            shell::runGuarded([&] {
                std::string id;
                std::string number;
                try {
                    std::tie(id, number) = saved.result();
                } catch (...) {
                    saveFailed(std::current_exception());
                    return;
                }
                // The order is stored, so done is set before the page is replaced; otherwise its
                // destructor would write a draft of an order already saved.
                state_.done = true;
                state_.saving = false;
                autosaveTimer_.cancel();
                showMessage(replaceWithSavedOrder(id), "Order #" + number + " saved.");
            });
        }));
}

// Works as saveNew() does, but the write can also come back with a refusal, which is an answer and
// not an error: it is shown as it stands and not logged.
void NewOrderScreen::addItems()
{
    const auto user = container_.read(shell::currentUserProvider)->state();
    const std::optional<std::string> userId = user ? std::optional<std::string>(user->id) : std::nullopt;
    std::vector<orders::DraftLine> lines;
    try {
        lines = linesToAdd(state_, inputs_);
    } catch (...) {
        saveFailed(std::current_exception());
        return;
    }
    const std::string orderId = *state_.addToOrderId;
    database_
        ->run([orderId, lines, userId](sql::Connection& c) { return orders::addItemsToOrder(c, orderId, lines, userId); })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<orders::AddedItems> done) {
            shell::runGuarded([&] {
                orders::AddedItems added;
                try {
                    added = done.result();
                } catch (...) {
                    saveFailed(std::current_exception());
                    return;
                }
                // Cleared for both outcomes. After a refusal the lines stay on the page, and the
                // rebuild enables the button again.
                state_.saving = false;
                if (added.refusal) {
                    showMessage(this, *added.refusal);
                    changed();
                    return;
                }
                state_.done = true;
                // Copied out before closing, since start_ goes with the page. The caller is told
                // only once the page has been closed.
                auto tell = start_.itemsAdded;
                closePage();
                if (tell)
                    tell(added.ids);
            });
        }));
}

// Where failed saves of both kinds end. saving must be cleared before changed(), or the rebuild
// would leave the button disabled and arm no autosave.
void NewOrderScreen::saveFailed(std::exception_ptr error)
{
    shell::writeLog("new order", error, shell::captureStackTrace());
    state_.saving = false;
    showMessage(this, shell::desktopWording(kSaveFailedText));
    // The autosave starts again with the rebuild.
    changed();
}

void NewOrderScreen::openDraft(const OrderDraft& draft)
{
    auto* nav = qobject_cast<Navigator*>(parentWidget());
    if (!nav)
        return;
    // Without lines there is nothing to keep, and done stops the destructor from storing a draft.
    // With lines it stays unset, so the order being left is written as a draft of its own when
    // this page goes.
    if (state_.lines.empty())
        state_.done = true;
    NewOrderStart start;
    start.draft = draft;
    // Built before this page is popped, because it takes the screen context from this page. nav is
    // a local for the same reason: it is still needed after the pop.
    auto* next = new NewOrderScreen(screenContext_, std::move(start));
    if (nav->current() == this)
        nav->pop();
    nav->push(next);
}

// Opens the saved order only when this page is on top of the program's own navigator and an order
// page is on offer; otherwise it just closes. Either way it returns the widget for the message,
// which may be null.
QWidget* NewOrderScreen::replaceWithSavedOrder(const std::string& orderId)
{
    auto* nav = qobject_cast<Navigator*>(parentWidget());
    if (!nav || nav != navigator() || nav->current() != this ||
        !screenContext_.screens.offers<orders::ui::OrderPage>())
        return closePage();
    screenContext_.screens.open(screenContext_, orders::ui::OrderPage{.orderId = orderId, .justSaved = true});
    return nav;
}

// Inside a navigator the page is popped if it is on top, and the navigator is returned. Standing
// alone it is closed, and the window around it is returned, or null when the page is itself the
// window and nothing remains to show a message over.
QWidget* NewOrderScreen::closePage()
{
    auto* nav = qobject_cast<Navigator*>(parentWidget());
    if (!nav) {
        QWidget* anchor = window() != this ? window() : nullptr;
        close();
        return anchor;
    }
    if (nav->current() == this)
        nav->pop();
    return nav;
}

} // namespace vp::counter::ui
