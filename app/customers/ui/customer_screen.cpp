/*
 * Draws one customer's page from a watched provider. The constructor builds the title bar, a
 * hidden Edit button and an empty body once; refresh() then fills them, and runs again whenever
 * the scheduler asks. refresh() sorts the watched value into a loaded row or some other view
 * (loading, failed, no row) and hands the resulting widget to showBody(). shown_ is a copy of the
 * row on screen, which the Edit button reads at the click. A changed row gets a whole new card,
 * sections and buttons, whose click handlers carry their own copy of the customer.
 */
#include "customers/ui/customer_screen.h"

#include "counter/ui/routes.h"
#include "customers/customer_providers.h"
#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_info_row.h"
#include "customers/ui/customer_screen_buttons.h"
#include "customers/ui/customer_screen_title.h"
#include "customers/ui/routes.h"
#include "orders/ui/routes.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/whatsapp.h"
#include "kit/text_button.h"
#include "kit/async_value_view.h"
#include "kit/avatar.h"
#include "kit/body_slot.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "kit/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

namespace {

QWidget* notFoundView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName("customerNotFound");
    auto* col = new QVBoxLayout(view);
    QLabel* text = plainText("Customer not found", TextStyle::body, view, true);
    text->setObjectName("customerNotFoundText");
    text->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below hold the text at mid-height; its own alignment centres it
    // across the page.
    col->addStretch();
    col->addWidget(text);
    col->addStretch();
    return view;
}

// A field counts as filled only when it is set and not empty, so a stored "" is left off the page
// just as a null is.
bool has(const std::optional<std::string>& value) { return value && !value->empty(); }

// The phone as the shop reads it, then the e-mail address when there is one.
std::string contactLine(const db::Customer& customer)
{
    std::string line = shell::formatPhone(customer.phone);
    // The dot is added only together with an e-mail address, so a customer without one gets the
    // phone alone and no trailing separator.
    if (has(customer.email))
        line += " · " + *customer.email;
    return line;
}

} // namespace

// The order here matters: the refresh() at the end uses the title, the Edit button, the body
// layout and the scheduler, so all four must exist before it runs.
CustomerScreen::CustomerScreen(const shell::ui::ScreenContext& context, std::string customerId, QWidget* parent)
    : QWidget(parent), context_(context), customerId_(std::move(customerId))
{
    setObjectName("customerScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    title_ = addPageTitleBar(this, outer, QStringLiteral("Customer"));
    editButton_ = iconButton("edit", QStringLiteral("Edit"), "editCustomerButton", title_->parentWidget());
    editButton_->setIcon(icon("edit", ThemeRole::onSurface));
    // No row is loaded yet; refresh() shows the button once there is one and hides it again when
    // the row goes.
    editButton_->hide();
    // The layout of the title's own parent is the bar's, so the button lands in the bar after what
    // is already there.
    title_->parentWidget()->layout()->addWidget(editButton_);
    // The page shows the edit through the row it watches, so the dialog's answer is not needed.
    connect(editButton_, &QToolButton::clicked, this, guarded([this] {
                // shown_ is empty until a row is drawn, so a click without a row opens nothing.
                if (shown_)
                    openCustomerDialog(this, context_.container, *shown_);
            }));

    auto* body = new QWidget(this);
    body->setObjectName("customerBody");
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    outer->addWidget(body, 1);

    // The watch itself is set up inside refresh(), so the direct call below does two things: it
    // draws the page for the first time and starts the watching that leads to later calls.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { refresh(); }); });
    shell::runScreenGuarded([this] { refresh(); });
}

void CustomerScreen::refresh()
{
    const CustomerValue& value = scheduler_->watch(customerProvider(customerId_));
    // Stays null unless the callback below finds a row, which makes it the test for having a page
    // to draw. The null widget the callback returns beside it is not shown.
    const db::Customer* loaded = nullptr;
    QWidget* other = asyncValueView(
        value,
        [&](const std::optional<db::Customer>& customer) -> QWidget* {
            if (!customer)
                return notFoundView(this);
            // Points into the watched value instead of copying it, so it is good for this call
            // only; shown_ takes the lasting copy.
            loaded = &*customer;
            return nullptr;
        },
        this);
    if (!loaded) {
        // Forgetting the old row makes the next one draw in full. If the same row came back after
        // a failure and shown_ still held it, the comparison below would return early and leave
        // the failure view up.
        shown_.reset();
        drawn_ = false;
        setPageTitle(title_, QStringLiteral("Customer"));
        editButton_->hide();
        showBody(other);
        return;
    }
    // A write to another customer reads this row again; the same row keeps the page as it is,
    // scrolled where it was.
    if (drawn_ && shown_ && *shown_ == *loaded)
        return;
    shown_ = *loaded;
    drawn_ = true;
    setPageTitle(title_, QString::fromStdString(loaded->name));
    editButton_->show();
    showBody(customerBody(*loaded));
}

void CustomerScreen::showBody(QWidget* widget)
{
    replaceBody(bodyLayout_, body_, widget, {});
}

// Stacks the page from top to bottom: the details card, whatever the slot contributes, then the
// buttons. The widgets are built from this one row and are not updated later; a changed row gets a
// new body.
QWidget* CustomerScreen::customerBody(const db::Customer& customer)
{
    auto* holder = new QWidget(this);
    holder->setObjectName("customerContent");
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn sc =
        addCentredScrollColumn(holderLayout, kBodyMaxWidth, QMargins(space::lg, space::sm, space::lg, space::xl));
    sc.scroll->setObjectName("customerScroll");
    sc.column->setObjectName("customerColumn");
    auto* col = new QVBoxLayout(sc.column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::md);

    col->addWidget(detailsCard(customer, sc.column));
    // A contribution may return null, which adds nothing; with no contributions the buttons follow
    // the card directly.
    for (const auto& contribution : context_.screens.contributions<CustomerPagePackages>())
        if (QWidget* section = contribution(context_, customer, sc.column))
            col->addWidget(section);
    if (QWidget* buttons = wayOnButtons(customer, sc.column))
        col->addWidget(buttons);
    // Takes the spare height on a short page, so the cards stay at the top instead of spreading
    // out.
    col->addStretch();
    return holder;
}

QWidget* CustomerScreen::detailsCard(const db::Customer& customer, QWidget* parent)
{
    // Created without a parent and passed to the SectionCard at the end; the rows built below are
    // its children and go when it goes.
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* who = new QWidget(content);
    auto* whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(0, 0, 0, 0);
    whoRow->setSpacing(kListRowGap);
    auto* badge = new InitialAvatar(customer.name, kAvatarSize, who);
    badge->setObjectName("customerBadge");
    whoRow->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(space::xxs);
    QLabel* name = plainText(customer.name, TextStyle::title, who);
    name->setObjectName("customerName");
    name->setWordWrap(true);
    // A widget's font can't be changed in place, so the weight is set on a copy that is put back;
    // family and size stay those of the title style.
    QFont semiBold = name->font();
    semiBold.setWeight(QFont::DemiBold);
    name->setFont(semiBold);
    QLabel* contact = plainText(contactLine(customer), TextStyle::body, who, true);
    contact->setObjectName("customerContact");
    contact->setWordWrap(true);
    texts->addWidget(name);
    texts->addWidget(contact);
    // The stretch gives the texts all the width between the badge and the chat button, so a long
    // name wraps there.
    whoRow->addLayout(texts, 1);
    auto* chat = iconButton("chat", QStringLiteral("WhatsApp"), "customerWhatsAppButton", who);
    // The click comes long after this function has returned, so the handler copies the customer;
    // the parameter refers to the provider's value, which may have changed by then.
    connect(chat, &QToolButton::clicked, this, guarded([this, customer] { openChat(customer); }));
    whoRow->addWidget(chat, 0, Qt::AlignVCenter);
    col->addWidget(who);

    // The rows in the order they are drawn. Each value is a reference into the customer, so the
    // table must not outlive this call. With an address and notes but no preferences, two rows
    // appear, the address first.
    const struct {
        const char* icon;
        const char* label;
        const std::optional<std::string>& value;
    } kept[] = {
        {"place", "Address", customer.address},
        {"tune", "Preferences", customer.preferences},
        {"sticky_note_2", "Notes for staff", customer.notes},
    };
    for (const auto& k : kept)
        if (has(k.value)) // the row keeps its own 6 points above it
            col->addWidget(new CustomerInfoRow(k.icon, k.label, *k.value, content));

    auto* card = new SectionCard(std::nullopt, content, nullptr, parent);
    card->setObjectName("customerCard");
    return card;
}

// Asks for all three routes before building anything and returns null when none is offered, so
// customerBody() adds neither an empty row nor the gap that would come with it.
QWidget* CustomerScreen::wayOnButtons(const db::Customer& customer, QWidget* parent)
{
    const auto& screens = context_.screens;
    const bool newOrder = screens.offers<counter::ui::NewOrder>();
    const bool orders = screens.offers<orders::ui::OrdersList>();
    const bool statement = screens.offers<StatementPage>();
    if (!newOrder && !orders && !statement)
        return nullptr;
    auto* row = new QWidget(parent);
    row->setObjectName("customerButtons");
    auto* wrap = new WrapLayout(row, space::sm);
    // The handlers copy this context and the customer, so they need none of the page's members
    // when clicked.
    const shell::ui::ScreenContext context = context_;
    if (newOrder) {
        auto* b = filledPageButton(QStringLiteral("New order"), "newOrderButton", "add", row);
        connect(b, &QPushButton::clicked, this, guarded([context, customer] {
                    context.screens.open(context, counter::ui::NewOrder{.customer = customer});
                }));
        wrap->addWidget(b);
    }
    if (orders) {
        auto* b = kit::outlinedButton(QStringLiteral("Orders"), "customerOrdersButton", "receipt_long", row);
        // The orders list is searched by the phone as the list shows it.
        connect(b, &QPushButton::clicked, this, guarded([context, customer] {
                    context.screens.open(context, orders::ui::OrdersList{.customer = customer,
                                                                         .search = shell::formatPhone(customer.phone)});
                }));
        wrap->addWidget(b);
    }
    if (statement) {
        auto* b = kit::outlinedButton(QStringLiteral("Statement"), "statementButton", "summarize", row);
        connect(b, &QPushButton::clicked, this, guarded([context, customer] {
                    context.screens.open(context, StatementPage{customer});
                }));
        wrap->addWidget(b);
    }
    return row;
}

// An empty string back means there is nothing to report; any other text is shown to the person as
// it stands. The opener is read at the click, not watched, so it plays no part in redrawing the
// page.
void CustomerScreen::openChat(const db::Customer& customer)
{
    // A chat without a prepared text: the person writes what they need.
    const std::string failure =
        shell::openWhatsAppOrSay(*context_.container.read(urlOpenerProvider), customer.phone, "");
    if (!failure.empty())
        showMessage(this, failure);
}

} // namespace vp::customers::ui
