/*
 * Draws one order as a column of cards and starts what the user does with it. A change in a
 * watched reading leads the scheduler back to refresh, which puts a loading, error or not-found
 * view in the body, or passes the shared details on to drawParts. There each card has a key
 * holding what it was drawn from, and stays as long as the new key compares equal. Callbacks that
 * need the details hold them themselves, so they do not depend on the next redraw. refresh must
 * set drawn_ before it draws, since savedCard reads it.
 */
#include "orders/ui/order_detail_screen.h"

#include "documents/document_settings.h"
#include "orders/order_detail_facts.h"
#include "orders/order_details_providers.h"
#include "orders/ui/order_detail_cards.h"
#include "counter/ui/routes.h"
#include "orders/ui/routes.h"
#include "orders/ui/payment_flows.h"
#include "platform/platform_services.h"
#include "pricing/price_list_providers.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "kit/async_value_view.h"
#include "kit/card.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/whatsapp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace vp::orders::ui {

using namespace kit;

namespace {

// Wider cards are hard to read; the rest of the width stays empty on both sides.

QWidget* notFoundView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName("orderNotFound");
    auto* col = new QVBoxLayout(view);
    QLabel* text = plainText("Order not found", TextStyle::body, view, true);
    text->setObjectName("orderNotFoundText");
    text->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below hold the text at mid-height.
    col->addStretch();
    col->addWidget(text);
    col->addStretch();
    return view;
}

// The details a part was drawn from: the same when equal, which they mostly are as the same
// shared value.
struct SameDetails {
    std::shared_ptr<const OrderDetails> value;

    friend bool operator==(const SameDetails& a, const SameDetails& b)
    {
        // The shared pointer settles the common case; only two different, non-null values are
        // compared in full. Null on one side alone is unequal.
        return a.value == b.value || (a.value && b.value && *a.value == *b.value);
    }
};

using UserNames = std::map<std::string, std::string>;
using BannerKey = std::tuple<db::Order, UserNames>;
// The customer's name and phone, and the card's lines.
using CustomerKey = std::tuple<std::string, std::string, std::vector<std::string>>;
// The details, the speed options, and whether rows change, lines are removed and items added.
using ItemsKey = std::tuple<SameDetails, shell::SpeedOptions, bool, bool, bool>;
// The details, the staff's names, and whether someone is signed in to take a payment.
using PaymentsKey = std::tuple<SameDetails, UserNames, bool>;
// The details and the document settings the buttons print and send with: a changed shop name
// or printer reaches the buttons without waiting for the order to change.
using DocumentsKey = std::tuple<SameDetails, documents::DocumentSettings>;

// A part of the column and what it was drawn from.
template <class Key>
struct KeptPart {
    // Owned through Qt by the column's content, not by this struct; null when the part is absent
    // or its maker had nothing to show.
    QWidget* widget = nullptr;
    // What was asked for last, even when no widget came of it: a part that made nothing is not
    // tried again until its key changes.
    std::optional<Key> key;
};

} // namespace

// The cards of one loaded order. Only content needs deleting, as it is the Qt parent of the cards
// and this struct merely remembers them. Deleting content and dropping the struct must go
// together, as in showOther, or the pointers here would dangle.
struct OrderDetailScreen::Column {
    QWidget* content = nullptr;
    QVBoxLayout* layout = nullptr;
    KeptPart<BannerKey> banner;
    KeptPart<DocumentsKey> saved;
    KeptPart<SameDetails> status;
    KeptPart<std::vector<std::string>> packages;
    KeptPart<CustomerKey> customer;
    KeptPart<ItemsKey> items;
    KeptPart<PaymentsKey> payments;
    KeptPart<DocumentsKey> invoice;
    KeptPart<DocumentsKey> receipt;

    // Keeps the part while it is drawn from what it was drawn from, else puts a new one (or
    // none, for no key) in its place; `index` is the part's place in the column, moved past it.
    template <class Key, class Make>
    void place(KeptPart<Key>& part, std::optional<Key> key, int& index, Make make)
    {
        // A missing key on either side counts as a change, so a part that is gone and stays gone
        // comes through here too, with nothing to remove or make.
        if (!(part.key && key && *part.key == *key)) {
            if (part.widget) {
                // Taken out of the layout at once, since the old widget lives on until the event
                // loop deletes it; left in, it would hold a place and shift the parts after it.
                layout->removeWidget(part.widget);
                // A flow started from the old part may still be on the stack.
                part.widget->hide();
                part.widget->deleteLater();
                part.widget = nullptr;
            }
            if (key)
                part.widget = make();
            part.key = std::move(key);
            if (part.widget) {
                // The index counts the parts present before this one, so the widget lands ahead of
                // the closing stretch.
                layout->insertWidget(index, part.widget);
                // A part of a column not shown yet shows with it, laid out once with the rest.
                if (content->isVisible())
                    part.widget->show();
            }
        }
        // An absent part takes no place. With the status card at 0 and the customer card at 1, a
        // new banner goes in at 0 and index becomes 1; if the status card then loses its key it is
        // removed, index stays 1, and the customer card is at 1 as expected.
        if (part.widget)
            ++index;
    }
};

OrderDetailScreen::OrderDetailScreen(const shell::ui::ScreenContext& context, std::string orderId, bool justSaved,
                                     OrderDetailFlows flows, QWidget* parent)
    : QWidget(parent), context_(context), container_(context.container), orderId_(std::move(orderId)),
      justSaved_(justSaved), flows_(std::move(flows))
{
    setObjectName("orderDetailScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    title_ = addPageTitleBar(this, outer, "Order");
    menuButton_ = iconButton("more_vert", "Fix this order", "fixOrderMenuButton", title_->parentWidget());
    menuButton_->setIcon(icon("more_vert", ThemeRole::onSurface));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // The tool button does not take ownership in setMenu, so it is made the menu's parent here.
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName("fixOrderMenu");
    menuButton_->setMenu(menu_);
    // The menu's own arrow would sit over the round button.
    menuButton_->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
    // Stays hidden until refresh has an order to decide by.
    menuButton_->hide();
    title_->parentWidget()->layout()->addWidget(menuButton_);

    // Either the scroll area or one other view fills this body; showDetails and showOther swap
    // them.
    auto* body = new QWidget(this);
    body->setObjectName("orderBody");
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    outer->addWidget(body, 1);

    const ScrollColumn sc =
        addCentredScrollColumn(bodyLayout_, kBodyMaxWidth, QMargins(space::lg, space::sm, space::lg, space::xl));
    scroll_ = sc.scroll;
    scroll_->setObjectName("orderScroll");
    sc.column->setObjectName("orderColumn");
    columnLayout_ = new QVBoxLayout(sc.column);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    scroll_->hide();

    // Comes after the widgets, because refresh uses the title, the menu and the scroll area. The
    // direct call below draws the first view and registers the readings to watch.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { shell::runScreenGuarded([this] { refresh(); }); });
    refresh();
}

// Defined here, where Column is a complete type, as the unique_ptr needs that to delete it.
OrderDetailScreen::~OrderDetailScreen() = default;

// Reads the order and picks the view. The details branch returns no widget for a found order and
// only notes where its details are, so a null loaded afterwards means loading, an error or no such
// order, and view is then the widget to show for it.
void OrderDetailScreen::refresh()
{
    const auto& value = scheduler_->watch(orderDetailsProvider(orderId_));
    const OrderDetails* loaded = nullptr;
    QWidget* view = asyncValueView(
        value,
        [&](const std::optional<OrderDetails>& details) -> QWidget* {
            if (!details)
                return notFoundView(this);
            loaded = &*details;
            return nullptr;
        },
        this);
    if (!loaded) {
        // Cleared so that runFixEntry does nothing and shownDetails reports none while no order is
        // on show.
        shown_.reset();
        drawn_.reset();
        title_->setText(QString::fromStdString(orderPageTitle(std::nullopt)));
        menuButton_->setVisible(false);
        showOther(view);
        return;
    }
    // The details are copied only when they changed: parts drawn from the same details are kept.
    if (!drawn_ || !(*drawn_ == *loaded)) {
        shown_ = *loaded;
        // When an equal value comes in again, drawn_ keeps its pointer, and SameDetails then
        // matches without comparing the contents.
        drawn_ = std::make_shared<const OrderDetails>(*loaded);
    }
    title_->setText(QString::fromStdString(orderPageTitle(shown_)));
    menuButton_->setVisible(showsFixOrderMenu(drawn_->order));
    fillMenu(*drawn_);
    showDetails(drawn_);
}

// Takes over the widget, which may be null, and drops what the body showed before. The column goes
// with all its keys, so an order that loads again is drawn entirely anew.
void OrderDetailScreen::showOther(QWidget* widget)
{
    scroll_->hide();
    if (column_) {
        delete column_->content;
        column_.reset();
    }
    if (other_)
        delete other_;
    other_ = widget;
    if (other_) {
        bodyLayout_->addWidget(other_, 1);
        other_->show();
    }
}

void OrderDetailScreen::showDetails(const std::shared_ptr<const OrderDetails>& details)
{
    if (other_) {
        delete other_;
        other_ = nullptr;
    }
    if (!column_) {
        // Made in its place, so its parts are polished once, for where they stay; it shows with
        // the scroll area, whole, so they are laid out together rather than one by one.
        column_ = std::make_unique<Column>();
        column_->content = new QWidget(columnLayout_->parentWidget());
        column_->content->setObjectName("orderContent");
        column_->layout = new QVBoxLayout(column_->content);
        column_->layout->setContentsMargins(0, 0, 0, 0);
        column_->layout->setSpacing(space::md);
        // Has to stay last: parts are inserted before it, and it takes up the spare height so that
        // a short order keeps its cards at the top.
        column_->layout->addStretch();
        columnLayout_->addWidget(column_->content);
    }
    drawParts(details);
    scroll_->show();
}

// Built anew on each refresh that has an order, so the entries follow its state. An edit or cancel
// entry whose flow is unset is left out; refund has no such test because it does not come from
// flows_.
void OrderDetailScreen::fillMenu(const OrderDetails& details)
{
    menu_->clear();
    for (const auto& entry : fixOrderEntries(details.order)) {
        if ((entry.value == "edit" && !flows_.editDetails) || (entry.value == "cancel" && !flows_.cancel))
            continue;
        QAction* action = menu_->addAction(QString::fromStdString(entry.label));
        action->setObjectName(QString::fromStdString("fixOrder_" + entry.value));
        action->setData(QString::fromStdString(entry.value));
        // The value is copied, as the entry does not outlive the loop; the flow is looked up only
        // when the action runs.
        connect(action, &QAction::triggered, this, shell::guarded([this, value = entry.value] { runFixEntry(value); }));
    }
}

void OrderDetailScreen::runFixEntry(const std::string& value)
{
    if (!shown_)
        return;
    // A copy: the flow may outlive the details the page shows when the next change comes in.
    const OrderDetails details = *shown_;
    // The flows are tested again because this method is public and can be called without the menu.
    // An unknown value does nothing.
    if (value == "edit" && flows_.editDetails)
        flows_.editDetails(this, context_, details);
    else if (value == "refund")
        confirmRefund(this, container_, details);
    else if (value == "cancel" && flows_.cancel)
        flows_.cancel(this, container_, details);
}

// Stacks the heading, the document buttons, the tag control and a closing line; all but the
// heading are left out when there is nothing to show for them.
QWidget* OrderDetailScreen::savedCard(const OrderDetails& details, QWidget* parent)
{
    auto* saved = new TintedCard(TintedCard::Tint::primary, parent);
    saved->setObjectName("savedCard");
    auto* sc = new QVBoxLayout(saved);
    sc->setContentsMargins(16 + kCardShadowSide, space::lg, 16 + kCardShadowSide, 16 + kCardShadowBottom);
    sc->setSpacing(space::md);
    QLabel* heading = plainText(savedCardHeading(details), TextStyle::title, saved);
    heading->setObjectName("savedCardHeading");
    sc->addWidget(heading);
    if (QWidget* actions = documentActions(details, savedCardShowsReceipt(details), saved))
        sc->addWidget(actions);
    // tagControl wants the shared details, not the plain reference given here, so it gets drawn_,
    // which refresh has just brought up to date.
    if (drawn_)
        if (QWidget* tags = tagControl(drawn_, OrderTagPlace::savedCard, nullptr, saved))
            sc->addWidget(tags);
    if (const auto line = savedCardNoClothesLine(details)) {
        QLabel* noClothes = plainText(*line, TextStyle::body, saved);
        noClothes->setObjectName("savedCardNoClothes");
        sc->addWidget(noClothes);
    }
    return saved;
}

// Gathers the readings first, then places the parts from top to bottom; the order of the place
// calls is the order on the page. A watched reading that a card uses must also be in that card's
// key, or a change in it would run this method and still leave the old card standing.
void OrderDetailScreen::drawParts(const std::shared_ptr<const OrderDetails>& shared)
{
    const OrderDetails& details = *shared;
    const SameDetails same{shared};
    const auto& userNames = scheduler_->watch(shell::userNamesProvider);
    const std::optional<db::User> user = scheduler_->watch(shell::currentUserProvider)->state();
    const auto& speeds = scheduler_->watch(shell::speedsProvider);
    const auto& orderTypes = scheduler_->watch(shell::orderTypesProvider);
    const DocumentsKey sameDocuments{same, scheduler_->watch(documents::documentSettingsProvider)};
    // Read, not watched: the passing of time redraws nothing by itself.
    const auto clock = container_.read(clockProvider);

    // The customer's own packages are listed only while the order has no package texts.
    std::vector<std::string> customerPackageLines;
    if (details.packageLines.empty()) {
        // When the order has moved to another customer, the former one's packages would otherwise
        // go on causing refreshes.
        if (watchedCustomer_ && *watchedCustomer_ != details.customer.id)
            scheduler_->unwatch(customerPackagesProvider(*watchedCustomer_));
        watchedCustomer_ = details.customer.id;
        const auto& packages = scheduler_->watch(customerPackagesProvider(details.customer.id));
        // Until the packages are there the list stays empty, and the garment names, needed only to
        // word them, are not asked for.
        if (packages.hasValue()) {
            const auto& names = scheduler_->watch(pricing::garmentTypeNamesProvider);
            for (const auto& view : packages.value())
                customerPackageLines.push_back(customers::packageStateLine(view, names, *clock));
        }
    } else if (watchedCustomer_) {
        // The order has package texts of its own now. Emptying watchedCustomer_ along with the
        // watch keeps the two in step, so that a later pass does not unwatch twice.
        scheduler_->unwatch(customerPackagesProvider(*watchedCustomer_));
        watchedCustomer_.reset();
    }

    const bool cancelled = isCancelled(details.order);
    const bool open = isOpenForChanges(details.order);
    const bool documents = !context_.screens.contributions<OrderDocumentActions>().empty();
    // Changing a line needs an open order, a signed-in user and the flow; removing one also needs
    // a user whom canManage accepts. With both flows set, a user it refuses gets an open order's
    // lines with changeLine but without removeLine. Adding goes by showsAddItems instead of open,
    // and needs the counter's route.
    const bool changes = open && user && flows_.changeLine;
    const bool removes = open && user && shell::canManage(*user) && flows_.removeLine;
    const bool adds = showsAddItems(details) && user && context_.screens.offers<counter::ui::NewOrder>();
    Column& c = *column_;
    QWidget* content = c.content;
    int index = 0;

    // An empty key is how a part says that it is not wanted now; place then removes the old widget
    // and makes none.
    c.place(c.banner, cancelled ? std::optional(BannerKey{details.order, userNames}) : std::nullopt, index,
            [&] { return new CancelledBanner(details.order, userNames, content); });

    c.place(c.saved, showsSavedCard(details, justSaved_) ? std::optional(sameDocuments) : std::nullopt, index,
            [&] { return savedCard(details, content); });

    c.place(c.status,
            showsStatusSection(details) && flows_.statusSection ? std::optional(same) : std::nullopt, index,
            [&] { return flows_.statusSection(this, container_, details, content); });

    // Keyed by the texts alone, so a change elsewhere in the order leaves this card standing.
    c.place(c.packages, !details.packageLines.empty() ? std::optional(details.packageLines) : std::nullopt, index,
            [&] { return new OrderPackagesCard(details.packageLines, content); });

    // The card is handed all the details but keyed by just these three values, so anything more it
    // is to show has to be added to the key.
    CustomerKey customer{details.customer.name, details.customer.phone,
                         customerCardLines(details, customerPackageLines, orderTypes)};
    c.place(c.customer, std::optional(customer), index, [&] {
        // The callback keeps its own copy of the phone; a new number changes the key, and the card
        // is made again with it.
        return new OrderCustomerCard(details, std::get<2>(customer), [this, phone = details.customer.phone] {
            if (const std::string failure = shell::openWhatsAppOrSay(*container_.read(urlOpenerProvider), phone, "");
                !failure.empty())
                kit::showMessage(this, failure);
        }, content);
    });

    // The flags belong to the key because they decide which callbacks the card gets. When someone
    // signs in on an open order the details stay equal, but changes can go from false to true, and
    // the card is then made again with changeLine set.
    c.place(c.items, std::optional(ItemsKey{same, speeds, changes, removes, adds}), index, [&] {
        OrderItemsActions actions;
        // The callbacks hold the shared details and a copy of the flow, so neither depends on what
        // the page has drawn by the time a line is clicked.
        if (changes)
            actions.changeLine = [this, shared, change = flows_.changeLine](const db::OrderItem& line) {
                change(this, container_, *shared, line);
            };
        if (removes)
            actions.removeLine = [this, shared, remove = flows_.removeLine](const db::OrderItem& line) {
                remove(this, container_, *shared, line);
            };
        if (adds)
            actions.addItems = [this, shared] { openAddItems(*shared); };
        // With no contributions both tag callbacks stay unset, instead of being set to functions
        // that could only return null.
        if (!context_.screens.contributions<OrderTagControls>().empty()) {
            actions.headerTags = [this, shared](QWidget* parent) {
                return tagControl(shared, OrderTagPlace::itemsHeader, nullptr, parent);
            };
            actions.lineTags = [this, shared](const db::OrderItem& line, QWidget* parent) {
                return tagControl(shared, OrderTagPlace::line, &line, parent);
            };
        }
        return new OrderItemsCard(details, speeds, *clock, actions, content);
    });

    // The key records only whether someone is signed in: one user taking over from another leaves
    // the card as it is, and the callback passes on the container, not the user.
    c.place(c.payments, std::optional(PaymentsKey{same, userNames, user.has_value()}), index, [&] {
        std::function<void()> takePayment;
        if (user)
            takePayment = [this, shared] { takeBalancePayment(this, container_, *shared); };
        return new OrderPaymentsCard(details, userNames, std::move(takePayment), content);
    });

    // The row is made first and without a parent, so when no feature offers buttons there is no
    // empty card to take back; the null then leaves the section out.
    auto documentSection = [&](const char* title, const char* name, bool receipt) -> QWidget* {
        QWidget* actionsRow = documentActions(details, receipt, nullptr);
        if (!actionsRow)
            return nullptr;
        auto* card = new SectionCard(std::string(title), actionsRow, nullptr, content);
        card->setObjectName(name);
        return card;
    };
    c.place(c.invoice, documents && showsInvoiceSection(details) ? std::optional(sameDocuments) : std::nullopt, index,
            [&] { return documentSection("Invoice", "invoiceSection", false); });
    c.place(c.receipt, documents && showsReceiptSection(details) ? std::optional(sameDocuments) : std::nullopt, index,
            [&] { return documentSection("Receipt", "receiptSection", true); });
}

// Asks each contribution in turn and keeps the rows it gets. None gives null, one is returned as
// it is, and two or more are wrapped in a column, so the callers deal with a single widget.
QWidget* OrderDetailScreen::documentActions(const OrderDetails& details, bool receipt, QWidget* parent) const
{
    std::vector<QWidget*> rows;
    for (const auto& make : context_.screens.contributions<OrderDocumentActions>())
        if (QWidget* row = make(context_, details, receipt, parent))
            rows.push_back(row);
    if (rows.size() <= 1)
        return rows.empty() ? nullptr : rows.front();
    // Rows of several features stand one above the other.
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* row : rows)
        layout->addWidget(row);
    return column;
}

QWidget* OrderDetailScreen::tagControl(const std::shared_ptr<const OrderDetails>& details, OrderTagPlace place,
                                      const db::OrderItem* line, QWidget* parent)
{
    // The order of the contributions decides, as the first control made ends the search. The line
    // is null for the places that concern the whole order.
    for (const auto& make : context_.screens.contributions<OrderTagControls>())
        if (QWidget* control = make(context_, this, details, place, line, parent))
            return control;
    return nullptr;
}

void OrderDetailScreen::openAddItems(const OrderDetails& details)
{
    if (!context_.screens.offers<counter::ui::NewOrder>())
        return;
    // The counter's screen may report back after this page is gone; the QPointer is null by then
    // and the report is dropped.
    QPointer<OrderDetailScreen> alive(this);
    const std::string orderId = details.order.id;
    context_.screens.open(
        context_, counter::ui::NewOrder{.addTo = details, .added = [alive, orderId](const std::vector<std::string>& ids) {
                                            if (ids.empty() || !alive)
                                                return;
                                            alive->offerForAddedItems(orderId, ids);
                                        }});
}

void OrderDetailScreen::offerForAddedItems(const std::string& orderId, const std::vector<std::string>& ids)
{
    const std::string message = addedItemsMessage(ids.size());
    // The first contribution with an offer supplies the message's action and the rest are not
    // asked; with no offer the message is shown alone.
    for (const auto& offer : context_.screens.contributions<AddedItemsActions>())
        if (auto made = offer(context_, this, orderId, ids)) {
            showMessageWithAction(this, message, made->actionText, this, std::move(made->run));
            return;
        }
    showMessage(this, message);
}

} // namespace vp::orders::ui
