#include "orders/ui/order_detail_screen.h"

#include "orders/order_detail_facts.h"
#include "orders/order_details_providers.h"
#include "orders/ui/order_detail_cards.h"
#include "orders/ui/order_screen_hooks.h"
#include "orders/ui/payment_flows.h"
#include "platform/platform_services.h"
#include "pricing/price_list_providers.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "shell/ui/kit/async_value_view.h"
#include "shell/ui/kit/card.h"
#include "shell/ui/kit/icon.h"
#include "shell/ui/kit/icon_button.h"
#include "shell/ui/kit/page_title_bar.h"
#include "shell/ui/kit/plain_text.h"
#include "shell/ui/kit/scroll_column.h"
#include "shell/ui/kit/section_card.h"
#include "shell/ui/kit/snack_bar.h"
#include "shell/ui/kit/theme.h"
#include "shell/whatsapp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::orders::ui {

using namespace kit;

namespace {

// Wider cards are hard to read; the rest of the width stays empty on both sides.
constexpr int kColumnWidth = 720;

QWidget* notFoundView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName("orderNotFound");
    auto* col = new QVBoxLayout(view);
    QLabel* text = plainText("Order not found", TextStyle::body, view, true);
    text->setObjectName("orderNotFoundText");
    text->setAlignment(Qt::AlignCenter);
    col->addStretch();
    col->addWidget(text);
    col->addStretch();
    return view;
}

} // namespace

OrderDetailScreen::OrderDetailScreen(state::Container& container, std::string orderId, bool justSaved,
                                     OrderDetailFlows flows, QWidget* parent)
    : QWidget(parent), container_(container), orderId_(std::move(orderId)), justSaved_(justSaved),
      flows_(std::move(flows))
{
    setObjectName("orderDetailScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    title_ = addPageTitleBar(this, outer, "Order");
    menuButton_ = iconButton("more_vert", "Fix this order", "fixOrderMenuButton", title_->parentWidget());
    menuButton_->setIcon(icon("more_vert", ThemeRole::onSurface));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName("fixOrderMenu");
    menuButton_->setMenu(menu_);
    // The menu's own arrow would sit over the round button.
    menuButton_->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
    menuButton_->hide();
    title_->parentWidget()->layout()->addWidget(menuButton_);

    auto* body = new QWidget(this);
    body->setObjectName("orderBody");
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    outer->addWidget(body, 1);

    const ScrollColumn sc = addCentredScrollColumn(bodyLayout_, kColumnWidth, QMargins(16, 8, 16, 24));
    scroll_ = sc.scroll;
    scroll_->setObjectName("orderScroll");
    sc.column->setObjectName("orderColumn");
    columnLayout_ = new QVBoxLayout(sc.column);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    scroll_->hide();

    scheduler_ = new state::RebuildScheduler(this, container_, [this] { shell::runScreenGuarded([this] { refresh(); }); });
    refresh();
}

void OrderDetailScreen::refresh()
{
    const auto& value = scheduler_->watch(orderDetailsProvider(orderId_));
    std::optional<OrderDetails> details;
    QWidget* view = asyncValueView(
        value,
        [&](const std::optional<OrderDetails>& loaded) -> QWidget* {
            if (!loaded)
                return notFoundView(this);
            details = loaded;
            return nullptr;
        },
        this);
    title_->setText(QString::fromStdString(orderPageTitle(details)));
    menuButton_->setVisible(details && showsFixOrderMenu(details->order));
    shown_ = details;
    if (!details) {
        showOther(view);
        return;
    }
    fillMenu(*details);
    showDetails(*details);
}

void OrderDetailScreen::showOther(QWidget* widget)
{
    scroll_->hide();
    if (content_) {
        delete content_;
        content_ = nullptr;
    }
    if (other_)
        delete other_;
    other_ = widget;
    if (other_) {
        bodyLayout_->addWidget(other_, 1);
        other_->show();
    }
}

void OrderDetailScreen::showDetails(const OrderDetails& details)
{
    if (other_) {
        delete other_;
        other_ = nullptr;
    }
    // The new content takes the old one's place in the same scroll area, so the scroll
    // position stays where the person was reading.
    QWidget* next = buildContent(details);
    if (content_) {
        columnLayout_->removeWidget(content_);
        content_->deleteLater();
        content_->hide();
    }
    content_ = next;
    columnLayout_->addWidget(content_);
    content_->show();
    scroll_->show();
}

void OrderDetailScreen::fillMenu(const OrderDetails& details)
{
    menu_->clear();
    for (const auto& entry : fixOrderEntries(details.order)) {
        if ((entry.value == "edit" && !flows_.editDetails) || (entry.value == "cancel" && !flows_.cancel))
            continue;
        QAction* action = menu_->addAction(QString::fromStdString(entry.label));
        action->setObjectName(QString::fromStdString("fixOrder_" + entry.value));
        action->setData(QString::fromStdString(entry.value));
        connect(action, &QAction::triggered, this, shell::guarded([this, value = entry.value] { runFixEntry(value); }));
    }
}

void OrderDetailScreen::runFixEntry(const std::string& value)
{
    if (!shown_)
        return;
    // A copy: the flow may outlive the details the page shows when the next change comes in.
    const OrderDetails details = *shown_;
    if (value == "edit" && flows_.editDetails)
        flows_.editDetails(this, container_, details);
    else if (value == "refund")
        confirmRefund(this, container_, details);
    else if (value == "cancel" && flows_.cancel)
        flows_.cancel(this, container_, details);
}

QWidget* OrderDetailScreen::buildContent(const OrderDetails& details)
{
    const auto& userNames = scheduler_->watch(shell::userNamesProvider);
    const std::optional<db::User> user = scheduler_->watch(shell::currentUserProvider)->state();
    const auto& speeds = scheduler_->watch(shell::speedsProvider);
    const auto& orderTypes = scheduler_->watch(shell::orderTypesProvider);
    const auto clock = container_.read(clockProvider);

    // The customer's own packages are listed only while the order has no package texts.
    std::vector<std::string> customerPackageLines;
    if (details.packageLines.empty()) {
        if (watchedCustomer_ && *watchedCustomer_ != details.customer.id)
            scheduler_->unwatch(customerPackagesProvider(*watchedCustomer_));
        watchedCustomer_ = details.customer.id;
        const auto& packages = scheduler_->watch(customerPackagesProvider(details.customer.id));
        if (packages.hasValue()) {
            const auto& names = scheduler_->watch(pricing::garmentTypeNamesProvider);
            for (const auto& view : packages.value())
                customerPackageLines.push_back(customers::packageStateLine(view, names, *clock));
        }
    } else if (watchedCustomer_) {
        scheduler_->unwatch(customerPackagesProvider(*watchedCustomer_));
        watchedCustomer_.reset();
    }

    const bool cancelled = isCancelled(details.order);
    const bool open = isOpenForChanges(details.order);
    const auto& documentActions = orderScreenHooks().documentActions;

    auto* content = new QWidget;
    content->setObjectName("orderContent");
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    if (cancelled)
        col->addWidget(new CancelledBanner(details.order, userNames, content));

    if (showsSavedCard(details, justSaved_)) {
        auto* saved = new TintedCard(TintedCard::Tint::primary, content);
        saved->setObjectName("savedCard");
        auto* sc = new QVBoxLayout(saved);
        sc->setContentsMargins(16 + kCardShadowSide, 16, 16 + kCardShadowSide, 16 + kCardShadowBottom);
        sc->setSpacing(12);
        QLabel* heading = plainText(savedCardHeading(details), TextStyle::title, saved);
        heading->setObjectName("savedCardHeading");
        sc->addWidget(heading);
        if (documentActions) {
            if (QWidget* actions = documentActions(container_, details, savedCardShowsReceipt(details), saved))
                sc->addWidget(actions);
        }
        if (const auto line = savedCardNoClothesLine(details)) {
            QLabel* noClothes = plainText(*line, TextStyle::body, saved);
            noClothes->setObjectName("savedCardNoClothes");
            sc->addWidget(noClothes);
        }
        col->addWidget(saved);
    }

    if (showsStatusSection(details) && flows_.statusSection) {
        if (QWidget* status = flows_.statusSection(this, container_, details, content))
            col->addWidget(status);
    }

    if (!details.packageLines.empty())
        col->addWidget(new OrderPackagesCard(details.packageLines, content));

    const std::string phone = details.customer.phone;
    col->addWidget(new OrderCustomerCard(
        details, customerCardLines(details, customerPackageLines, orderTypes),
        [this, phone] { openWhatsApp(*container_.read(urlOpenerProvider), phone, ""); }, content));

    OrderItemsActions actions;
    if (open && user && flows_.changeLine)
        actions.changeLine = [this, details, change = flows_.changeLine](const db::OrderItem& line) {
            change(this, container_, details, line);
        };
    if (open && user && shell::canManage(*user) && flows_.removeLine)
        actions.removeLine = [this, details, remove = flows_.removeLine](const db::OrderItem& line) {
            remove(this, container_, details, line);
        };
    if (showsAddItems(details) && user && orderScreenHooks().addItems)
        actions.addItems = [this, details] { openAddItems(details); };
    col->addWidget(new OrderItemsCard(details, speeds, *clock, actions, content));

    std::function<void()> takePayment;
    if (user)
        takePayment = [this, details] { takeBalancePayment(this, container_, details); };
    col->addWidget(new OrderPaymentsCard(details, userNames, std::move(takePayment), content));

    if (documentActions) {
        auto addDocuments = [&](const char* title, const char* name, bool receipt) {
            QWidget* actionsRow = documentActions(container_, details, receipt, nullptr);
            if (!actionsRow)
                return;
            auto* card = new SectionCard(std::string(title), actionsRow, nullptr, content);
            card->setObjectName(name);
            col->addWidget(card);
        };
        if (showsInvoiceSection(details))
            addDocuments("Invoice", "invoiceSection", false);
        if (showsReceiptSection(details))
            addDocuments("Receipt", "receiptSection", true);
    }
    col->addStretch();
    return content;
}

void OrderDetailScreen::openAddItems(const OrderDetails& details)
{
    const auto& addItems = orderScreenHooks().addItems;
    if (!addItems)
        return;
    QPointer<OrderDetailScreen> alive(this);
    addItems(container_, details, [alive](const std::vector<std::string>& ids) {
        if (ids.empty() || !alive)
            return;
        showMessage(alive, addedItemsMessage(ids.size()));
    });
}

} // namespace vp::orders::ui
