#include "counter/ui/new_order_screen.h"

#include "counter/item_lines.h"

#include "counter/counter_lines.h"
#include "counter/discount_choice.h"
#include "counter/new_order_save.h"
#include "counter/order_checks.h"
#include "counter/package_allocation.h"
#include "counter/ready_by.h"
#include "counter/ui/counter_flows.h"
#include "counter/ui/customer_section.h"
#include "counter/ui/item_grid.h"
#include "counter/ui/leave_dialog.h"
#include "counter/ui/line_tiles.h"
#include "customers/customer_records.h"
#include "customers/packages_catalogue.h"
#include "database/database_providers.h"
#include "database/tables/orders.h"
#include "orders/order_creation.h"
#include "orders/order_details_providers.h"
#include "orders/payments.h"
#include "kit/amount_field.h"
#include "orders/ui/order_detail_route.h"
#include "kit/payment_method_picker.h"
#include "platform/platform_services.h"
#include "pricing/discount_presets.h"
#include "pricing/price_list_providers.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "kit/growing_text.h"
#include "kit/wrap_layout.h"
#include "kit/filled_button.h"
#include "kit/icon.h"
#include "kit/money_row.h"
#include "kit/navigator.h"
#include "kit/page_title_bar.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <utility>

namespace vp::counter::ui {

using namespace kit;

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

struct Chip {
    std::string key;
    std::string label;
    std::string icon; // none when empty
    std::string tooltip;
    bool checked = false;
    bool sameLook(const Chip& o) const
    {
        return key == o.key && label == o.label && icon == o.icon && tooltip == o.tooltip;
    }
};

// A row of choice chips. The chips are made again only when their labels change, so a rebuild
// that only moves the choice keeps the keyboard focus where it was.
class ChipBar : public QWidget {
public:
    ChipBar(const QString& name, std::function<void(const std::string&)> choose, QWidget* parent)
        : QWidget(parent), choose_(std::move(choose))
    {
        setObjectName(name);
        flow_ = new WrapLayout(this);
    }

    void setChips(const std::vector<Chip>& chips)
    {
        const bool same = chips.size() == shown_.size() &&
                          std::equal(chips.begin(), chips.end(), shown_.begin(),
                                     [](const Chip& a, const Chip& b) { return a.sameLook(b); });
        if (!same) {
            for (QPushButton* b : buttons_)
                delete b;
            buttons_.clear();
            for (const Chip& chip : chips) {
                // A button reads "&" as the mark of a shortcut key; "Wash & Iron" means it.
                auto* b = new QPushButton(qs(chip.label).replace('&', QStringLiteral("&&")), this);
                b->setObjectName(qs("chip_" + chip.key));
                b->setProperty("vpChip", true);
                b->setCheckable(true);
                b->setAutoDefault(false);
                b->setCursor(Qt::PointingHandCursor);
                if (!chip.icon.empty())
                    b->setIcon(icon(chip.icon, ThemeRole::onSurfaceVariant, ThemeRole::onSecondaryContainer));
                if (!chip.tooltip.empty())
                    b->setToolTip(qs(chip.tooltip));
                connect(b, &QPushButton::clicked, this, shell::guarded([this, key = chip.key] { choose_(key); }));
                flow_->addWidget(b);
                buttons_.push_back(b);
            }
        }
        shown_ = chips;
        for (std::size_t i = 0; i < chips.size(); ++i)
            buttons_[i]->setChecked(chips[i].checked);
    }

private:
    std::function<void(const std::string&)> choose_;
    WrapLayout* flow_;
    std::vector<Chip> shown_;
    std::vector<QPushButton*> buttons_;
};

QVBoxLayout* columnOf(QWidget* w, int spacing = 0)
{
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent, bool wrap = true)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    return l;
}

QFrame* divider(QWidget* parent, bool vertical = false)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

struct MoneyLine {
    std::string name; // objectName
    std::string label;
    std::int64_t amount = 0;
    bool emphasised = false;
};

// Replaces the rows held by `holder`; MoneyRow cannot change its figures, and these rows hold
// no focus, so they are simply made again.
void setMoneyRows(QWidget* holder, const std::vector<MoneyLine>& rows)
{
    for (QWidget* old : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete old;
    for (const MoneyLine& r : rows) {
        auto* row = new MoneyRow(r.label, r.amount, r.emphasised, std::nullopt, holder);
        row->setObjectName(qs(r.name));
        holder->layout()->addWidget(row);
    }
    holder->setVisible(!rows.empty());
}

// A flat, full-width button laid out as a row: the texts are labels the clicks pass through.
QPushButton* rowButton(const QString& name, QWidget* parent, QHBoxLayout*& row)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row = new QHBoxLayout(b);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);
    return b;
}

QLabel* passThrough(QLabel* l)
{
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QLabel* iconLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(icon(name, ThemeRole::onSurfaceVariant).pixmap(20, 20));
    return passThrough(l);
}

void setTextKeepingCursor(QLineEdit* field, const std::string& text)
{
    if (field->text().toStdString() != text)
        field->setText(qs(text));
}

const char* orderTypeIcon(const shell::OrderType& type)
{
    if (type.pickup && type.delivery)
        return "sync_alt";
    if (type.pickup)
        return "moped";
    if (type.delivery)
        return "local_shipping";
    return "storefront";
}

template <class V>
auto loaded(const state::AsyncValue<V>& value)
{
    const V* v = value.valueOrNull();
    return v ? *v : V{};
}

} // namespace

namespace {

std::string itemsWord(std::int64_t count)
{
    return std::to_string(count) + (count == 1 ? " item" : " items");
}

} // namespace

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
    if (totals.total < 1)
        return "Save order";
    return "Save · " + shell::formatMoney(totals.total);
}

std::string leaveDialogTitle(const NewOrderScreenState& state, const std::optional<orders::OrderDetails>& addTo)
{
    if (state.addingItems() && addTo)
        return "Add these items to #" + addTo->order.number + "?";
    return "Save this order?";
}

std::string leaveDialogText(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    std::string text = itemsWord(itemCount(state)) + " · " + shell::formatMoney(linesSubtotal(state, inputs));
    if (!state.addingItems())
        text += "\n\nKeep as draft to finish it later: it waits at the top of New order.";
    return text;
}

void openNewOrder(const shell::ui::ScreenContext& context, std::optional<db::Customer> customer, bool sellPackage)
{
    auto* nav = navigator();
    if (!nav)
        return;
    NewOrderStart start;
    start.customer = std::move(customer);
    start.sellPackage = sellPackage;
    nav->push(new NewOrderScreen(context.container, std::move(start)));
}

NewOrderScreen::NewOrderScreen(state::Container& container, NewOrderStart start, QWidget* parent)
    : QWidget(parent), container_(container), start_(std::move(start)), clock_(container.read(clockProvider)),
      database_(container.read(db::databaseProvider)), inputs_(*clock_)
{
    setObjectName("newOrderScreen");
    setFocusPolicy(Qt::StrongFocus);
    context_ = std::make_unique<NewOrderPageContext>(
        NewOrderPageContext{container_, state_, inputs_, [this] { changed(); }});

    // Where the order starts from.
    if (start_.customer)
        setCustomer(state_, start_.customer);
    if (start_.addTo) {
        state_.customer = start_.addTo->customer;
        state_.addToOrderId = start_.addTo->order.id;
    } else if (start_.draft) {
        restoreDraft(state_, *start_.draft);
        if (start_.draft->customerId)
            startWithDraftCustomer(*start_.draft->customerId);
    }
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
    auto makeScroll = [this](const QString& name, QVBoxLayout*& holder) {
        auto* scroll = new QScrollArea(body_);
        scroll->setObjectName(name);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        inner->setObjectName(name + "Content");
        holder = new QVBoxLayout(inner);
        holder->setContentsMargins(16, 16, 16, 16);
        holder->setSpacing(16);
        holder->addStretch();
        scroll->setWidget(inner);
        return scroll;
    };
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
    barRow->setContentsMargins(16, 8, 16, 12);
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

    scheduler_ = new state::RebuildScheduler(this, container_, [this] { rebuildNow(); });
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
    struct Kept {
        NewOrderScreenState state;
        CounterInputs inputs;
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<db::AppDatabase> database;
    };
    auto kept = std::make_shared<Kept>(Kept{state_, inputs_, clock_, database_});
    // The page is going, so the write reports to an object of its own, removed once it is done.
    auto* context = new QObject(QCoreApplication::instance());
    saveDraft(kept->state, kept->inputs, kept->database->db(), context)
        .then(context, [context, kept](QFuture<DraftSaveResult>) { context->deleteLater(); });
}

void NewOrderScreen::startWithDraftCustomer(const std::string& customerId)
{
    QPointer<NewOrderScreen> page(this);
    database_->run([customerId](sql::Connection& c) { return customers::getCustomer(c, customerId); })
        .then(this, [this](QFuture<std::optional<db::Customer>> row) {
            shell::runGuarded([&] {
                const auto customer = row.result();
                // Set directly: the packages chosen in the draft belong to this customer.
                if (customer && !state_.customer) {
                    state_.customer = customer;
                    changed();
                }
            });
        });
}

void NewOrderScreen::buildLeftColumn()
{
    left_ = new QWidget;
    left_->setObjectName("leftContent");
    auto* col = columnOf(left_, 12);

    // The parts of the page are NewOrderSections made with pageContext(), each in its slot; the
    // page rebuilds them after every change.
    customerSlot_ = new QWidget(left_);
    customerSlot_->setObjectName("customerSlot");
    columnOf(customerSlot_, 0)->addWidget(new CustomerSection(pageContext(), customerSlot_));
    col->addWidget(customerSlot_);

    orderTypeChips_ = new ChipBar("orderTypeChips", [this](const std::string& id) {
        state_.orderType = id;
        changed();
    }, left_);
    col->addWidget(orderTypeChips_);

    serviceChips_ = new ChipBar("serviceChips", [this](const std::string& id) {
        state_.serviceId = id;
        changed();
    }, left_);
    col->addWidget(serviceChips_);

    speedChips_ = new ChipBar("speedChips", [this](const std::string& key) {
        state_.speed = key.empty() ? std::nullopt : std::optional<std::string>(key.substr(1));
        changed();
    }, left_);
    col->addWidget(speedChips_);

    itemSearch_ = new QLineEdit(left_);
    itemSearch_->setObjectName("itemSearchField");
    itemSearch_->setPlaceholderText(QStringLiteral("Find an item"));
    itemSearch_->setAccessibleName(QStringLiteral("Find an item"));
    itemSearch_->setMinimumHeight(40);
    itemSearch_->addAction(icon("search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    clearSearch_ = itemSearch_->addAction(icon("close", ThemeRole::onSurfaceVariant), QLineEdit::TrailingPosition);
    clearSearch_->setObjectName("clearItemSearch");
    clearSearch_->setToolTip(QStringLiteral("Show all items"));
    connect(clearSearch_, &QAction::triggered, this, shell::guarded([this] {
                state_.itemSearch.clear();
                itemSearch_->clear();
                changed();
            }));
    connect(itemSearch_, &QLineEdit::textEdited, this, shell::guarded([this](const QString& text) {
                state_.itemSearch = text.toStdString();
                changed();
            }));
    col->addWidget(itemSearch_);

    noMatch_ = plainLabel({}, "noItemMatches", left_);
    noMatch_->setForegroundRole(QPalette::PlaceholderText);
    col->addWidget(noMatch_);

    nextItems_ = plainLabel({}, "nextItems", left_);
    col->addWidget(nextItems_);

    itemGridSlot_ = new QWidget(left_);
    itemGridSlot_->setObjectName("itemGridSlot");
    columnOf(itemGridSlot_, 0)->addWidget(new ItemGrid(pageContext(), itemGridSlot_));
    col->addWidget(itemGridSlot_);
}

void NewOrderScreen::buildItemsPanel()
{
    panel_ = new QWidget;
    panel_->setObjectName("itemsPanel");
    auto* col = columnOf(panel_, 16);

    // The lines.
    clearLines_ = textButton(QStringLiteral("Clear"), "clearLinesButton", nullptr);
    connect(clearLines_, &QPushButton::clicked, this, shell::guarded([this] {
                state_.lines.clear();
                changed();
            }));
    auto* linesContent = new QWidget;
    auto* linesCol = columnOf(linesContent, 8);
    noLines_ = plainLabel(qs(shell::desktopWording("Tap items to add them. Long-press to enter a quantity.")),
                          "noLinesText", linesContent);
    noLines_->setForegroundRole(QPalette::PlaceholderText);
    linesCol->addWidget(noLines_);
    linesSlot_ = new QWidget(linesContent);
    linesSlot_->setObjectName("linesSlot");
    columnOf(linesSlot_, 8)->addWidget(new OrderLinesPanel(pageContext(), linesSlot_));
    linesCol->addWidget(linesSlot_);
    auto* itemsCard = new SectionCard(std::string("Items (0)"), linesContent, clearLines_, panel_);
    itemsCard->setObjectName("itemsCard");
    itemsTitle_ = itemsCard->titleLabel();
    col->addWidget(itemsCard);

    // The money and the rest of a new order.
    auto* orderContent = new QWidget;
    auto* orderCol = columnOf(orderContent, 8);
    auto holder = [&](const char* name) {
        auto* w = new QWidget(orderContent);
        w->setObjectName(name);
        columnOf(w, 8);
        orderCol->addWidget(w);
        return w;
    };
    saleRow_ = holder("packageSaleRow");

    feeRows_ = new QWidget(orderContent);
    feeRows_->setObjectName("feeRows");
    auto* feeCol = columnOf(feeRows_, 8);
    auto feeBox = [&](const char* name, QLabel*& label, AmountField*& field, std::string NewOrderScreenState::*text) {
        auto* box = new QWidget(feeRows_);
        box->setObjectName(name);
        auto* boxCol = columnOf(box, 4);
        label = plainLabel({}, QString(name) + "Label", box);
        field = new AmountField("", box);
        field->setObjectName(QString(name) + "Field");
        field->setMinimumHeight(40);
        label->setBuddy(field);
        connect(field, &QLineEdit::textEdited, this, shell::guarded([this, text](const QString& typed) {
                    state_.*text = typed.toStdString();
                    changed();
                }));
        boxCol->addWidget(label);
        boxCol->addWidget(field);
        feeCol->addWidget(box);
        return box;
    };
    pickupBox_ = feeBox("pickupFee", pickupLabel_, pickupFee_, &NewOrderScreenState::pickupFee);
    deliveryBox_ = feeBox("deliveryFee", deliveryLabel_, deliveryFee_, &NewOrderScreenState::deliveryFee);
    coveredFees_ = new QWidget(feeRows_);
    coveredFees_->setObjectName("coveredFees");
    columnOf(coveredFees_, 8);
    feeCol->addWidget(coveredFees_);
    orderCol->addWidget(feeRows_);

    subtotalRow_ = holder("subtotalRow");

    QHBoxLayout* row = nullptr;
    discountRow_ = rowButton("discountRow", orderContent, row);
    row->addWidget(passThrough(plainLabel(QStringLiteral("Discount"), "discountLabel", discountRow_, false)), 1);
    discountValue_ = passThrough(plainLabel({}, "discountValue", discountRow_, false));
    row->addWidget(discountValue_);
    connect(discountRow_, &QPushButton::clicked, this, shell::guarded([this] {
                chooseDiscount(this, container_, state_, inputs_, [this] { changed(); });
            }));
    orderCol->addWidget(discountRow_);

    totalRow_ = holder("totalRow");

    orderCol->addWidget(divider(orderContent));
    readyByRow_ = rowButton("readyByRow", orderContent, row);
    row->addWidget(iconLabel("schedule", readyByRow_));
    readyByText_ = passThrough(plainLabel({}, "readyByText", readyByRow_, false));
    row->addWidget(readyByText_, 1);
    row->addWidget(iconLabel("edit", readyByRow_));
    connect(readyByRow_, &QPushButton::clicked, this, shell::guarded([this] {
                pickDueDate(this, state_, inputs_, computeDueDate(state_, inputs_), [this] { changed(); });
            }));
    orderCol->addWidget(readyByRow_);
    orderCol->addWidget(divider(orderContent));

    auto* depositLabel = plainLabel(QStringLiteral("Paid now (deposit)"), "depositLabel", orderContent);
    deposit_ = new AmountField(state_.deposit, orderContent);
    deposit_->setObjectName("depositField");
    deposit_->setMinimumHeight(40);
    depositLabel->setBuddy(deposit_);
    connect(deposit_, &QLineEdit::textEdited, this, shell::guarded([this](const QString& typed) {
                state_.deposit = typed.toStdString();
                changed();
            }));
    orderCol->addWidget(depositLabel);
    orderCol->addWidget(deposit_);

    depositMethod_ = new PaymentMethodPicker(
        orders::offeredPaymentMethods(), orders::paymentMethodLabel, state_.depositMethod,
        [this](const std::string& method) {
            state_.depositMethod = method;
            changed();
        },
        orderContent);
    depositMethod_->setObjectName("depositMethodPicker");
    orderCol->addWidget(depositMethod_, 0, Qt::AlignLeft);

    auto* notesLabel = plainLabel(QStringLiteral("Order notes (optional, one per line)"), "notesLabel", orderContent);
    notes_ = new QPlainTextEdit(orderContent);
    notes_->setObjectName("notesField");
    notes_->setTabChangesFocus(true);
    notes_->setAccessibleName(notesLabel->text());
    notes_->setPlainText(qs(state_.notes));
    notesLabel->setBuddy(notes_);
    growWithText(notes_, 5);
    connect(notes_, &QPlainTextEdit::textChanged, this, shell::guarded([this] {
                const std::string text = notes_->toPlainText().toStdString();
                if (text != state_.notes) {
                    state_.notes = text;
                    changed();
                }
            }));
    auto* notesHint = plainLabel(QStringLiteral("e.g. colour may fade. Printed on the invoice for the customer to check"),
                                 "notesHint", orderContent);
    notesHint->setFont(themeFont(TextStyle::small));
    notesHint->setForegroundRole(QPalette::PlaceholderText);
    orderCol->addWidget(notesLabel);
    orderCol->addWidget(notes_);
    orderCol->addWidget(notesHint);

    orderCard_ = new SectionCard(std::nullopt, orderContent, nullptr, panel_);
    orderCard_->setObjectName("orderCard");
    col->addWidget(orderCard_);

    // Adding items to an existing order: what it comes to.
    addingRows_ = new QWidget;
    addingRows_->setObjectName("addingRows");
    columnOf(addingRows_, 8);
    addingCard_ = new SectionCard(std::nullopt, addingRows_, nullptr, panel_);
    addingCard_->setObjectName("addingCard");
    col->addWidget(addingCard_);
}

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

void NewOrderScreen::refreshInputs()
{
    auto& w = *scheduler_;
    inputs_.services = loaded(w.watch(pricing::servicesProvider));
    inputs_.prices = loaded(w.watch(pricing::pricesProvider));
    inputs_.allGarmentTypes = loaded(w.watch(pricing::allGarmentTypesProvider));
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
    if (watchedCustomerId_ && watchedCustomerId_ != customerId)
        w.unwatch(orders::customerPackagesProvider(*watchedCustomerId_));
    watchedCustomerId_ = customerId;
    inputs_.customerPackages =
        customerId ? loaded(w.watch(orders::customerPackagesProvider(*customerId)))
                   : std::vector<customers::CustomerPackageView>{};
}

void NewOrderScreen::rebuildNow()
{
    rebuildPending_ = false;
    ++rebuilds_;
    shell::runScreenGuarded([this] {
        refreshInputs();
        // Prices first: everything shown below is worked out from the lines at today's prices.
        repriceLines(state_, inputs_.prices, inputs_.speeds);
        showLeftColumn();
        for (QWidget* slot : {customerSlot_, itemGridSlot_, linesSlot_})
            for (auto* section : slot->findChildren<NewOrderSection*>(Qt::FindDirectChildrenOnly))
                section->rebuild();
        showItemsPanel();
        showSaveBar();
        if (!state_.saving)
            scheduleDraftSave(state_, autosaveTimer_, [this] { shell::runGuarded([this] { autosave(); }); });
        if (sellPackagePending_ && container_.read(customers::packagesProvider).valueOrNull()) {
            sellPackagePending_ = false;
            // After the page's first frame, over the page.
            QTimer::singleShot(0, this, shell::guarded([this] { sellPackage(this, state_, inputs_, [this] { changed(); }); }));
        }
    });
}

void NewOrderScreen::showLeftColumn()
{
    const bool typesOn = container_.read(shell::orderTypesEnabledProvider);
    const auto types = shell::visibleOrderTypes(inputs_.orderTypes);
    const bool showTypes = typesOn && types.size() >= 2 && !state_.addingItems();
    if (showTypes) {
        std::vector<Chip> chips;
        for (const auto& type : types)
            chips.push_back({type.id, type.name, orderTypeIcon(type), {}, type.id == state_.orderType});
        static_cast<ChipBar*>(orderTypeChips_)->setChips(chips);
    }
    orderTypeChips_->setVisible(showTypes);

    const db::Service* chosen = nullptr;
    for (const auto& s : inputs_.services)
        if (state_.serviceId && s.id == *state_.serviceId) {
            chosen = &s;
            break;
        }
    if (!chosen && !inputs_.services.empty())
        chosen = &inputs_.services.front();

    serviceChips_->setVisible(chosen != nullptr);
    const auto speeds = pricing::visibleSpeeds(inputs_.speeds);
    speedChips_->setVisible(chosen && !speeds.empty());
    const bool searchShown = chosen && orderableGarmentTypes(inputs_).size() > kItemSearchThreshold;
    itemSearch_->setVisible(searchShown);
    nextItems_->setVisible(chosen != nullptr);
    if (!chosen) {
        noMatch_->hide();
        return;
    }

    std::vector<Chip> serviceChips;
    for (const auto& s : inputs_.services)
        serviceChips.push_back({s.id, s.name, {}, {}, &s == chosen});
    static_cast<ChipBar*>(serviceChips_)->setChips(serviceChips);

    if (!speeds.empty()) {
        // Keys: "" for normal, "s" + the option's id, so no option id can pass for "Normal".
        std::vector<Chip> speedChips{{"", "Normal", {}, {}, !state_.speed}};
        for (const auto& option : speeds) {
            const auto window = pricing::speedWindowLabel(option);
            speedChips.push_back({"s" + option.id, option.name + " +" + std::to_string(option.percent) + "%", "bolt",
                                  window ? "Ready in " + *window : std::string(), state_.speed == option.id});
        }
        static_cast<ChipBar*>(speedChips_)->setChips(speedChips);
    }

    const QString query = qs(state_.itemSearch).trimmed();
    if (searchShown)
        setTextKeepingCursor(itemSearch_, state_.itemSearch);
    clearSearch_->setVisible(!query.isEmpty());
    const bool nothingMatches = !query.isEmpty() && itemCandidates(state_, inputs_).empty();
    noMatch_->setVisible(nothingMatches);
    if (nothingMatches)
        noMatch_->setText(QStringLiteral("No item matches \"%1\". Items are added in Prices & services.").arg(query));

    std::string next = "Next items: " + chosen->name;
    if (state_.speed)
        next += " · " + pricing::speedName(inputs_.speeds, state_.speed);
    // The service and speed in bold after the plain lead-in; the names are escaped, never markup.
    nextItems_->setTextFormat(Qt::RichText);
    nextItems_->setText(QStringLiteral("Next items: <b>%1</b>").arg(qs(next.substr(12)).toHtmlEscaped()));
}

void NewOrderScreen::showItemsPanel()
{
    const auto totals = orderTotals(state_, inputs_);
    const std::int64_t count = itemCount(state_);
    itemsTitle_->setText(qs("Items (" + std::to_string(count) + ")"));
    clearLines_->setVisible(!state_.lines.empty());
    noLines_->setVisible(state_.lines.empty());
    linesSlot_->setVisible(!state_.lines.empty());

    const bool adding = state_.addingItems();
    orderCard_->setVisible(!adding);
    addingCard_->setVisible(adding);
    const auto packages = usablePackages(state_, inputs_);

    if (adding) {
        for (QWidget* old : addingRows_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete old;
        const std::int64_t before = start_.addTo ? start_.addTo->order.total : 0;
        auto* layout = addingRows_->layout();
        auto money = [&](const char* name, const std::string& label, std::int64_t amount, bool emphasised) {
            auto* row = new MoneyRow(label, amount, emphasised, std::nullopt, addingRows_);
            row->setObjectName(name);
            layout->addWidget(row);
        };
        money("orderTotalNowRow", "Order total now", before, false);
        money("theseItemsRow", "These items", totals.subtotal, false);
        for (const auto& p : packages)
            layout->addWidget(plainLabel(qs(customers::packageStateLine(p, inputs_.garmentTypeNames, *clock_)),
                                         "packageStateLine", addingRows_));
        money("newTotalRow", "New total", before + totals.subtotal, true);
        return;
    }

    if (const auto sale = currentPackageSale(state_, inputs_))
        setMoneyRows(saleRow_, {{"packageSaleMoneyRow", sale->package.name + " package", sale->package.price}});
    else
        setMoneyRows(saleRow_, {});

    bool pickupShown = false;
    bool deliveryShown = false;
    std::vector<MoneyLine> covered;
    for (const auto& fee : feeLines(state_, inputs_)) {
        const bool pickup = fee.kind == std::optional<std::string>("pickup");
        if (!fee.customerPackageId) {
            QLabel* label = pickup ? pickupLabel_ : deliveryLabel_;
            label->setText(qs(fee.itemName + " fee"));
            setTextKeepingCursor(pickup ? pickupFee_ : deliveryFee_, pickup ? state_.pickupFee : state_.deliveryFee);
            (pickup ? pickupShown : deliveryShown) = true;
        } else {
            std::string name;
            for (const auto& p : packages)
                if (p.id == *fee.customerPackageId) {
                    name = p.label(*clock_);
                    break;
                }
            covered.push_back({pickup ? "pickupCoveredRow" : "deliveryCoveredRow", fee.itemName + " (" + name + ")", 0});
        }
    }
    pickupBox_->setVisible(pickupShown);
    deliveryBox_->setVisible(deliveryShown);
    setMoneyRows(coveredFees_, covered);
    feeRows_->setVisible(pickupShown || deliveryShown || !covered.empty());

    const auto user = container_.read(shell::currentUserProvider)->state();
    const bool canManage = user && shell::canManage(*user);
    const auto discount =
        discountSummary(state_, inputs_, container_.read(pricing::discountPresetsProvider), canManage);
    setMoneyRows(subtotalRow_, discount.showSubtotalRow
                                   ? std::vector<MoneyLine>{{"subtotalMoneyRow", "Subtotal", totals.subtotal}}
                                   : std::vector<MoneyLine>{});
    discountRow_->setVisible(discount.showDiscountRow);
    discountValue_->setText(qs(discount.value));
    // The style sheet would override a palette colour; read again so a theme switch follows.
    discountValue_->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(cssColour(currentAppTheme().colors.primary)));
    setMoneyRows(totalRow_, {{"totalMoneyRow", "Total", totals.total, true}});

    readyByText_->setText(qs("Ready by " + shell::formatDateTime(computeDueDate(state_, inputs_))));
    setTextKeepingCursor(deposit_, state_.deposit);
    depositMethod_->setMethod(state_.depositMethod);
    if (notes_->toPlainText().toStdString() != state_.notes)
        notes_->setPlainText(qs(state_.notes));
}

void NewOrderScreen::showSaveBar()
{
    saveButton_->setText(qs(saveBarLabel(state_, inputs_)));
    saveButton_->setEnabled(!state_.saving);
}

void NewOrderScreen::applyWidth()
{
    const bool wide = width() >= kTwoColumnWidth;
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

bool NewOrderScreen::mayLeaveNow()
{
    if (state_.done || (state_.lines.empty() && !state_.sellPackageId))
        return true;
    confirmLeave();
    return false;
}

void NewOrderScreen::confirmLeave()
{
    if (leaveDialogOpen_ || state_.saving)
        return;
    leaveDialogOpen_ = true;
    QPointer<NewOrderScreen> page(this);
    showLeaveDialog(this, leaveDialogTitle(state_, start_.addTo), leaveDialogText(state_, inputs_),
                    state_.addingItems(), [page](std::optional<LeaveChoice> choice) {
                        if (!page)
                            return;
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

void NewOrderScreen::keepAsDraft()
{
    autosaveTimer_.cancel();
    saveDraft(state_, inputs_, database_->db(), this, DraftSaveMode::always)
        .then(this, [this](QFuture<DraftSaveResult> write) {
            shell::runGuarded([&] {
                const auto result = write.result();
                if (result.outcome == DraftSaveOutcome::failed) {
                    // The page stays as it was, and the autosave goes on trying.
                    showMessage(this, kDraftNotKeptText);
                    changed();
                    return;
                }
                state_.done = true;
                showMessage(closePage(), kKeptAsDraftText);
            });
        });
}

void NewOrderScreen::discard()
{
    autosaveTimer_.cancel();
    state_.done = true;
    if (state_.addingItems()) {
        closePage();
        return;
    }
    const std::string draftId = *state_.draftId;
    database_->run([draftId](sql::Connection& c) { deleteDraftRow(c, draftId); })
        .then(this, [this](QFuture<void> removal) {
            shell::runGuarded([&] {
                try {
                    removal.waitForFinished();
                } catch (...) {
                    // The draft stays in the list of unfinished orders, where it can be removed.
                    shell::writeLog("new order", std::current_exception(), shell::captureStackTrace());
                }
                closePage();
            });
        });
}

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
            const std::string id = saveNewOrder(c, order, draftId);
            const auto row = c.selectOne<db::Order>("WHERE id = ?", {id});
            return std::pair(id, row ? row->number : std::string());
        })
        .then(this, [this](QFuture<std::pair<std::string, std::string>> saved) {
            shell::runGuarded([&] {
                std::string id;
                std::string number;
                try {
                    std::tie(id, number) = saved.result();
                } catch (...) {
                    saveFailed(std::current_exception());
                    return;
                }
                state_.done = true;
                state_.saving = false;
                autosaveTimer_.cancel();
                showMessage(replaceWithSavedOrder(id), "Order #" + number + " saved.");
            });
        });
}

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
        .then(this, [this](QFuture<orders::AddedItems> done) {
            shell::runGuarded([&] {
                orders::AddedItems added;
                try {
                    added = done.result();
                } catch (...) {
                    saveFailed(std::current_exception());
                    return;
                }
                state_.saving = false;
                if (added.refusal) {
                    showMessage(this, *added.refusal);
                    changed();
                    return;
                }
                state_.done = true;
                auto tell = start_.itemsAdded;
                closePage();
                if (tell)
                    tell(added.ids);
            });
        });
}

void NewOrderScreen::saveFailed(std::exception_ptr error)
{
    shell::writeLog("new order", error, shell::captureStackTrace());
    state_.saving = false;
    showMessage(this, shell::desktopWording(kSaveFailedText));
    // The autosave starts again with the rebuild.
    changed();
}

QWidget* NewOrderScreen::replaceWithSavedOrder(const std::string& orderId)
{
    auto* nav = qobject_cast<Navigator*>(parentWidget());
    if (!nav || nav != navigator() || nav->current() != this)
        return closePage();
    orders::ui::openSavedOrder(container_, orderId);
    return nav;
}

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
