/*
 * Builds one page of four tabs and keeps its body in step with the state container. The bodies are
 * chosen in showBody(): the scheduler runs rebuild(), which marks both item tabs stale and calls
 * it, while selectTab() calls it without marking, so an unchanged list is not refilled. Two hosts
 * share the outer column, one shown at a time: the kept ItemsTab widgets, and a scroll area whose
 * single body is replaced at each pass. showLayout() then settles what depends on the width and
 * the tab. Edits are left to flow functions, which get the page and the container.
 */
#include "pricing/ui/prices_screen.h"

#include "customers/package_providers.h"
#include "pricing/discount_presets.h"
#include "pricing/price_list_providers.h"
#include "pricing/ui/items_tab.h"
#include "pricing/ui/price_list_flows.h"
#include "pricing/ui/price_list_spreadsheet.h"
#include "pricing/ui/routes.h"
#include "pricing/ui/services_tab.h"
#include "kit/shortcut_keys.h"
#include "kit/segment_button.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "kit/async_value_view.h"
#include "kit/card.h"
#include "kit/floating_button.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;
using shell::runScreenGuarded;

namespace {


// The fixed look of one tab. The labels are read as Latin-1, so they must stay within that
// character set.
struct TabLook {
    const char* objectName;
    const char* label;
    const char* icon;
    const char* addLabel;
};

// In the order of PricesScreen::Tab, whose value is the index here: Tab::kg is 1 and gives "By
// weight". A tab added to one must go to the same place in the other.
constexpr TabLook kTabs[] = {
    {"itemsSegment", "Items", "checkroom", "Add item"},
    {"kgSegment", "By weight", "scale", "Add per-kg item"},
    {"servicesSegment", "Services", "local_laundry_service", "Add service"},
    {"packagesSegment", "Packages", "card_membership", "Add package"},
};

const TabLook& lookOf(PricesScreen::Tab tab) { return kTabs[static_cast<int>(tab)]; }

// Gives the first contribution to the slot, or null when the page has no context or nothing fills
// the slot. A result that is not null also proves that context_ is set, which is why callers may
// then dereference it.
const PricesPackagesTab::Contribution* packagesTabOf(const std::optional<shell::ui::ScreenContext>& context)
{
    if (!context)
        return nullptr;
    const auto& filled = context->screens.contributions<PricesPackagesTab>();
    return filled.empty() ? nullptr : &filled.front();
}

} // namespace

PricesScreen::PricesScreen(const shell::ui::ScreenContext& context, QWidget* parent)
    : PricesScreen(context.container, parent, context)
{
}

// Without a context the Packages tab gets an empty body and no add button; the other tabs need the
// container alone.
PricesScreen::PricesScreen(state::Container& container, QWidget* parent)
    : PricesScreen(container, parent, std::nullopt)
{
}

// Makes the widgets first and fills them last. The scheduler comes after them because its
// callback, rebuild(), reaches the notice, the scroll area and the add button.
PricesScreen::PricesScreen(state::Container& container, QWidget* parent,
                           const std::optional<shell::ui::ScreenContext>& context)
    : QWidget(parent), container_(container)
{
    // Kept as a copy because the Packages slot is looked up again long after the constructor has
    // returned.
    if (context)
        context_.emplace(*context);
    setObjectName("pricesScreen");
    auto* outer = new QVBoxLayout(this);
    outer_ = outer;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QLabel* heading = addPageTitleBar(this, outer, QStringLiteral("Prices & services"));
    // The spreadsheet menu stands at the end of the title bar.
    auto* spreadsheet = iconButton("table_chart", QStringLiteral("Spreadsheet"), QStringLiteral("spreadsheetButton"),
                                   heading->parentWidget());
    heading->parentWidget()->layout()->addWidget(spreadsheet);
    connect(spreadsheet, &QToolButton::clicked, this, guarded([this, spreadsheet] { openSpreadsheetMenu(spreadsheet); }));

    auto* top = new QWidget(this);
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(space::lg, space::xs, space::lg, space::xs);
    topCol->setSpacing(space::sm);
    auto* segmentRow = new QHBoxLayout;
    segmentRow->setSpacing(0);
    // The index does three jobs: the row in kTabs, the place in segments_ and, through the cast,
    // the Tab to select. The lambda takes it by value, as the loop variable is gone by the time of
    // a click.
    for (int i = 0; i < 4; ++i) {
        auto* segment = new SegmentButton(QString::fromLatin1(kTabs[i].label), kTabs[i].icon,
                                          segmentPlace(static_cast<std::size_t>(i), 4), top);
        segment->setObjectName(kTabs[i].objectName);
        segments_[static_cast<std::size_t>(i)] = segment;
        segmentRow->addWidget(segment, 1);
        connect(segment, &QAbstractButton::clicked, this,
                guarded([this, i] { selectTab(static_cast<Tab>(i)); }));
    }
    segments_[0]->setChecked(true);
    auto* segmentHolder = new QHBoxLayout;
    // Stretches of 1, 100 and 1 give the box nearly the whole row until it meets its maximum
    // width; past that the sides share the rest and keep it centred. The search and the notice use
    // the same pattern.
    segmentHolder->addStretch(1);
    auto* segmentBox = new QWidget(top);
    segmentBox->setLayout(segmentRow);
    segmentBox->setMaximumWidth(kListMaxWidth);
    segmentHolder->addWidget(segmentBox, 100);
    segmentHolder->addStretch(1);
    topCol->addLayout(segmentHolder);

    tabTitle_ = plainLabel(QString(), top);
    tabTitle_->setObjectName("tabTitle");
    tabTitle_->setFont(themeFont(TextStyle::title));
    tabTitle_->setAlignment(Qt::AlignHCenter);
    tabTitle_->hide();
    topCol->addWidget(tabTitle_);

    searchRow_ = new QWidget(top);
    auto* searchLine = new QHBoxLayout(searchRow_);
    searchLine->setContentsMargins(0, 0, 0, 0);
    searchLine->addStretch(1);
    search_ = new QLineEdit(searchRow_);
    search_->setObjectName("itemSearch");
    search_->setPlaceholderText(QStringLiteral("Search items or categories"));
    kit::markSearchField(search_);
    search_->setAccessibleName(QStringLiteral("Search items or categories"));
    search_->setMinimumHeight(kFieldHeight);
    search_->setMaximumWidth(kListMaxWidth);
    search_->setClearButtonEnabled(true);
    search_->addAction(icon("search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    searchLine->addWidget(search_, 100);
    searchLine->addStretch(1);
    topCol->addWidget(searchRow_);
    noPrices_ = plainLabel(QString::fromUtf8(kNoPricesYetOnPriceList), top);
    noPrices_->setObjectName("noPricesNotice");
    noPrices_->setWordWrap(true);
    noPrices_->setAlignment(Qt::AlignHCenter);
    noPrices_->setMaximumWidth(kListMaxWidth);
    setTextRole(noPrices_, TextRole::onSurfaceVariant);
    noPrices_->hide();
    // In a row of its own rather than aligned in the column: an aligned label gets one line's
    // height, and a wrapped notice would lose its other lines.
    auto* noPricesLine = new QHBoxLayout;
    noPricesLine->addStretch(1);
    noPricesLine->addWidget(noPrices_, 100);
    noPricesLine->addStretch(1);
    topCol->addLayout(noPricesLine);
    outer->addWidget(top);

    // The bottom margin leaves room for the floating button, so the last row can be scrolled clear
    // of it.
    auto scroll =
        addCentredScrollColumn(outer, kListMaxWidth, QMargins(space::lg, space::sm, space::lg, kFloatingButtonRoom));
    scroll_ = scroll.scroll;
    scroll_->setObjectName("pricesScroll");
    scroll.column->setObjectName("pricesBody");
    bodyColumn_ = new QVBoxLayout(scroll.column);
    bodyColumn_->setContentsMargins(0, 0, 0, 0);

    addButton_ = new FloatingButton(QStringLiteral("add"), QString::fromLatin1(kTabs[0].addLabel), this);
    addButton_->setObjectName("addButton");
    connect(addButton_, &QAbstractButton::clicked, this, guarded([this] { add(); }));

    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { rebuild(); }); });
    connect(search_, &QLineEdit::textChanged, this, guarded([this] { runScreenGuarded([this] { showSearch(); }); }));
    showLayout();
    // The first fill is a direct call: it draws the page and makes the first watches through
    // showBody().
    runScreenGuarded([this] { rebuild(); });
}

// "  Shirt " gives "shirt"; a search of blanks alone gives an empty string.
std::string PricesScreen::searchText() const { return search_->text().trimmed().toLower().toStdString(); }

void PricesScreen::selectTab(Tab tab)
{
    const bool changed = tab != tab_;
    tab_ = tab;
    // Checked here as well, so that a call from code moves the segments just as a click does.
    segments_[static_cast<std::size_t>(tab)]->setChecked(true);
    showLayout();
    if (changed) {
        // Must come before showBody(), which reads the bar's value and puts it back: without the
        // reset a new tab would open at the old tab's place. Choosing the current tab again leaves
        // the place alone.
        scroll_->verticalScrollBar()->setValue(0);
        runScreenGuarded([this] { showBody(); });
    }
}

void PricesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The search has the cursor when the page first shows, so an item is found by typing.
    if (!focusedOnce_) {
        // Set even when the search is hidden, so a page first shown on Services or Packages does
        // not take the cursor on a later show.
        focusedOnce_ = true;
        if (search_->isVisible())
            search_->setFocus(Qt::OtherFocusReason);
    }
}

void PricesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showLayout();
}

// Settles all that hangs on the page's width or the selected tab. It runs on each resize and tab
// change and at the end of showBody(), so it must stay cheap and give the same result when
// repeated.
void PricesScreen::showLayout()
{
    // At a width of 559 the segments show icons alone and the title line names the tab; at 560 the
    // labels are back and the line goes.
    const bool narrow = isNarrow();
    for (auto* segment : segments_)
        segment->setIconOnly(narrow);
    tabTitle_->setText(QString::fromLatin1(lookOf(tab_).label));
    tabTitle_->setVisible(narrow);
    searchRow_->setVisible(tab_ == Tab::items || tab_ == Tab::kg);
    const char* addLabel = lookOf(tab_).addLabel;
    // "Add package" only while the shop sells packages: exactly "true" in the settings.
    if (tab_ == Tab::packages && !(packagesTabOf(context_) && container_.read(customers::packagesEnabledProvider)))
        addLabel = nullptr;
    // A null label means that the tab has nothing to add just now; the button keeps its old text
    // while hidden.
    addButton_->setVisible(addLabel != nullptr);
    if (addLabel) {
        addButton_->setText(QString::fromLatin1(addLabel));
        addButton_->setAccessibleName(addButton_->text());
    }
    addButton_->placeInCorner();
}

// Makes a new menu at each click, which deletes itself on closing. popup() returns at once, so the
// actions run later from the event loop.
void PricesScreen::openSpreadsheetMenu(QWidget* anchor)
{
    auto* menu = new QMenu(this);
    menu->setObjectName("spreadsheetMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // QMenu does not show the tooltips of its actions unless told to, and the template action has
    // one.
    menu->setToolTipsVisible(true);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 12px; }"));
    // Takes any callable that accepts the page and the container, which lets the three flows be
    // passed by name. The action is returned so that a caller can add to it.
    const auto add = [this, menu](const char* name, const char* iconName, const QString& text, auto run) {
        QAction* a = menu->addAction(icon(iconName, ThemeRole::onSurfaceVariant), text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, guarded([this, run] { run(this, container_); }));
        return a;
    };
    add("exportAction", "download", QStringLiteral("Download my price list (CSV)"), exportPriceList);
    add("templateAction", "description", QStringLiteral("Download a template (CSV)"), downloadPriceListTemplate)
        ->setToolTip(QStringLiteral("Examples: Men, Women, Children, Household, Shoes\u2026"));
    add("importAction", "upload_file", QStringLiteral("Import price list (CSV)"), importPriceList);
    // Opens at the anchor's lower left corner: y equal to its height is the first line below it.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void PricesScreen::add()
{
    switch (tab_) {
    case Tab::items:
    case Tab::kg:
        // One flow serves both tabs; the last argument tells it whether the new item belongs to By
        // weight.
        editGarmentType(this, container_, std::nullopt, tab_ == Tab::kg);
        break;
    case Tab::services:
        editService(this, container_, std::nullopt);
        break;
    case Tab::packages:
        if (const auto* packages = packagesTabOf(context_))
            packages->add(*context_, this);
        break;
    }
}

// Does not ask which provider changed, so both item tabs are marked. showBody() refills just the
// one on show, and the other waits until it is selected.
void PricesScreen::rebuild()
{
    // Whatever changed, the item tabs read it again when next shown.
    itemTabStale_ = {true, true};
    showBody();
}

// Gives the tab for Items (index 0) or By weight (index 1), making it on the first call. A new tab
// is hidden and empty: showBody() fills it, and finds it still marked stale from the start.
ItemsTab* PricesScreen::itemsTabOf(bool perKg)
{
    // A reference to the slot, so the assignment below stores the new tab in itemTabs_.
    ItemsTab*& tab = itemTabs_[perKg ? 1 : 0];
    if (tab)
        return tab;
    ItemsTabActions actions;
    QWidget* screen = this;
    state::Container* container = &container_;
    actions.editPrice = [screen, container](const db::GarmentType& item, const db::Service& service) {
        // The price as it stands now, not as it stood when the card was drawn.
        std::optional<db::Price> price;
        // The price stays empty both when the prices have not loaded and when this item has none
        // for this service.
        if (const PriceMap* prices = container->read(pricesProvider).valueOrNull())
            if (const auto found = prices->find({item.id, service.id}); found != prices->end())
                price = found->second;
        editPrice(screen, *container, item, service, price);
    };
    actions.openMenu = [screen, container](const db::GarmentType& item, QWidget* anchor) {
        garmentTypeMenu(screen, *container, item, anchor);
    };
    actions.reorder = [screen, container, perKg](const std::vector<db::GarmentType>& tabItems) {
        reorderGarmentTypes(screen, *container, tabItems, perKg);
    };
    tab = new ItemsTab(perKg, std::move(actions), this);
    tab->hide();
    // Goes into the outer column rather than the scroll area; the two take the same space in turn,
    // as showBody() hides one when it shows the other.
    outer_->addWidget(tab, 1);
    return tab;
}

void PricesScreen::showSearch()
{
    if (tab_ != Tab::items && tab_ != Tab::kg)
        return;
    // Read straight from the array so that typing does not create a tab. If it is missing or
    // hidden, as while the items load, nothing is lost: showBody() applies the current text when
    // it shows the tab.
    ItemsTab* tab = itemTabs_[tab_ == Tab::kg ? 1 : 0];
    if (tab && tab->isVisibleTo(this))
        tab->setSearch(searchText());
}

void PricesScreen::showNoPricesNotice(bool shown)
{
    // isVisibleTo() tells whether the notice would show with the page. isVisible() would be false
    // for as long as the page itself is hidden, as during the constructor.
    if (shown == noPrices_->isVisibleTo(this))
        return;
    // The notice goes when the first price is set, most often by a click in the list below
    // it: while the pointer is over the page its room stays, so the list under the pointer
    // does not jump up; the room closes when the pointer leaves the page.
    QSizePolicy policy = noPrices_->sizePolicy();
    policy.setRetainSizeWhenHidden(!shown && isVisible() && rect().contains(mapFromGlobal(QCursor::pos())));
    noPrices_->setSizePolicy(policy);
    noPrices_->setVisible(shown);
}

// Closes the room that showNoPricesNotice() may have kept for the hidden notice, now that no row
// is under the pointer.
void PricesScreen::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    QSizePolicy policy = noPrices_->sizePolicy();
    if (!policy.retainSizeWhenHidden())
        return;
    policy.setRetainSizeWhenHidden(false);
    noPrices_->setSizePolicy(policy);
}

// Reads the providers through the scheduler, makes or refills the selected tab's body, then swaps
// it in. Each case must leave either shownTab or next set, since the swap below uses next whenever
// shownTab is null.
void PricesScreen::showBody()
{
    const auto& servicesValue = scheduler_->watch(servicesProvider);
    const auto& pricesValue = scheduler_->watch(pricesProvider);
    const auto& removedValue = scheduler_->watch(deletedPricesProvider);
    // Said once both lists have loaded and neither holds a price the counter could sell.
    showNoPricesNotice((tab_ == Tab::items || tab_ == Tab::kg) && pricesValue.hasValue() && removedValue.hasValue() &&
                       noPricesSet(pricesValue.value(), removedValue.value()));
    const auto& itemsValue = scheduler_->watch(priceListGarmentTypesProvider);
    const shell::SpeedOptions& speeds = scheduler_->watch(shell::speedsProvider);
    const DiscountPresets& presets = scheduler_->watch(discountPresetsProvider);
    // Services still loading or failed count as an empty list, so the items can be drawn before
    // them; the scheduler runs this again when they arrive.
    const std::vector<db::Service> services = servicesValue.hasValue() ? servicesValue.value() : std::vector<db::Service>{};

    ItemsTab* shownTab = nullptr;
    QWidget* next = nullptr;
    switch (tab_) {
    case Tab::items:
    case Tab::kg: {
        // Without items a loading or error view takes the scrolling column and both item tabs are
        // hidden. The stale mark stays, so the list is filled on the pass that finds the items.
        if (!itemsValue.hasValue()) {
            next = itemsValue.hasError() ? errorView(itemsValue.errorText()) : loadingView();
            break;
        }
        const bool perKg = tab_ == Tab::kg;
        shownTab = itemsTabOf(perKg);
        const std::size_t which = perKg ? 1 : 0;
        if (itemTabStale_[which]) {
            // A big list holds a hundred thousand prices: the tab reads the watched map in
            // place, never a copy.
            static const PriceMap kNoPrices;
            // Both arms name an existing map, so the reference binds to it. A temporary empty map
            // in its place would make the conditional produce a copy. It is static so that it
            // outlives this call.
            const PriceMap& prices = pricesValue.hasValue() ? pricesValue.value() : kNoPrices;
            shownTab->setCatalogue(itemsValue.value(), services, prices, speeds);
            itemTabStale_[which] = false;
        }
        // Applied on each pass, even without a refill, because the text may have changed while the
        // other item tab was on show.
        shownTab->setSearch(searchText());
        break;
    }
    case Tab::services: {
        ServicesTabActions actions;
        QWidget* screen = this;
        state::Container* container = &container_;
        actions.editService = [screen, container](const std::optional<db::Service>& service) {
            editService(screen, *container, service);
        };
        // The lists are captured by value: an action works on what the body was drawn from, and
        // holds no reference into a provider's value that a later change could replace.
        actions.reorderServices = [screen, container, services] { reorderServices(screen, *container, services); };
        actions.editSpeed = [screen, container, speeds](const std::optional<shell::SpeedOption>& option) {
            editSpeedOption(screen, *container, speeds, option);
        };
        actions.editDiscount = [screen, container, presets](std::optional<std::size_t> index) {
            editDiscountPreset(screen, *container, presets, index);
        };
        actions.removeDiscount = [screen, container, presets](std::size_t index) {
            removeDiscountPreset(screen, *container, presets, index);
        };
        next = servicesTab(services, speeds, presets, actions, nullptr);
        break;
    }
    case Tab::packages: {
        // The value is not used here. The watch makes a change of the setting run rebuild(), and
        // so showLayout(), which only reads it to show or hide the add button.
        scheduler_->watch(customers::packagesEnabledProvider);
        if (const auto* packages = packagesTabOf(context_)) {
            next = packages->makeBody(*context_, nullptr);
        } else {
            next = new QWidget;
            next->setObjectName("packagesTab");
        }
        break;
    }
    }

    for (ItemsTab* tab : itemTabs_)
        if (tab && tab != shownTab)
            tab->hide();
    if (body_) {
        bodyColumn_->removeWidget(body_);
        body_->hide();
        // deleteLater() keeps the old body alive until the event loop runs again, so a handler of
        // one of its own buttons that led here can finish first.
        body_->deleteLater();
        body_ = nullptr;
    }
    if (shownTab) {
        scroll_->hide();
        shownTab->show();
    } else {
        // A rebuild after a change keeps the reader's place in the column.
        const int scrolled = scroll_->verticalScrollBar()->value();
        body_ = next;
        body_->setParent(bodyColumn_->parentWidget());
        bodyColumn_->addWidget(body_);
        body_->show();
        scroll_->show();
        // The layout and the column's size are settled before the place is restored, because a
        // scroll bar cuts a value to its range: against a range not yet grown to the new body, the
        // reader would land too high.
        bodyColumn_->activate();
        scroll_->widget()->adjustSize();
        scroll_->verticalScrollBar()->setValue(scrolled);
    }
    showLayout();
    // An item tab made on this pass is a younger sibling of the button and would otherwise be
    // stacked over it.
    addButton_->raise();
}

} // namespace vp::pricing::ui
