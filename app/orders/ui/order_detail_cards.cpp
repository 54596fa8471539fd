/*
 * Builds the cards of an order's page as widget trees, filled once in their constructors from the
 * order data handed in. The section cards give their base a fresh empty widget and then lay their
 * rows out inside child(), while the tinted ones paint their own background. Texts, labels and
 * amounts mostly come ready from helper functions, so the code here decides which rows appear, in
 * what order and in which colour. Button clicks run the page's callbacks through shell::guarded.
 */
#include "orders/ui/order_detail_cards.h"

#include "orders/order_detail_facts.h"
#include "orders/ui/order_line_row.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/card.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/money_row.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::orders::ui {

using namespace kit;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Installs the column on the widget itself, so the widget must not have a layout yet: Qt keeps the
// first one and refuses a second. Margins are zero, which leaves the spacing around the content to
// whatever encloses it.
QVBoxLayout* columnOf(QWidget* widget, int spacing)
{
    auto* col = new QVBoxLayout(widget);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

// The font is copied, made bold and set back, because the label only hands out a read-only one.
// The body style's size and family are kept.
QLabel* boldText(const std::string& text, QWidget* parent)
{
    QLabel* l = plainText(text, TextStyle::body, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// An empty kind equals neither text, so it gets the last icon, as does a kind other than the two
// tested.
const char* extraLineIcon(const std::optional<std::string>& kind)
{
    if (kind == "pickup")
        return "moped";
    if (kind == "delivery")
        return "local_shipping";
    return "card_membership";
}

} // namespace

// ---- TintedCard ----

TintedCard::TintedCard(Tint tint, QWidget* parent) : QFrame(parent), tint_(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Must stay paired with the fill chosen in paintEvent: both test for the error tint and treat
    // the other as primary, so a new tint needs a case in each.
    setTextRole(this, tint == Tint::error ? TextRole::onErrorContainer : TextRole::onPrimaryContainer);
}

void TintedCard::paintEvent(QPaintEvent*)
{
    // Colours are looked up at each paint, not stored, so a changed theme shows with the next
    // repaint.
    const auto& k = currentAppTheme().colors;
    QPainter p(this);
    paintCard(p, cardRect(this), tint_ == Tint::error ? k.errorContainer : k.primaryContainer);
}

// ---- CancelledBanner ----

CancelledBanner::CancelledBanner(const db::Order& order, const std::map<std::string, std::string>& userNames,
                                 QWidget* parent)
    : TintedCard(Tint::error, parent)
{
    setObjectName("cancelledBanner");
    auto* row = new QHBoxLayout(this);
    // The sides and the bottom add the shadow's room to the 16 of padding, which keeps the texts
    // clear of it; the top adds none.
    row->setContentsMargins(16 + kCardShadowSide, space::lg, 16 + kCardShadowSide, 16 + kCardShadowBottom);
    row->setSpacing(space::lg);
    row->addWidget(new IconMark("cancel", 28, this, currentAppTheme().colors.onErrorContainer), 0, Qt::AlignTop);
    auto* texts = new QWidget(this);
    auto* col = columnOf(texts, 4);
    QLabel* title = plainText("Cancelled", TextStyle::title, texts);
    title->setObjectName("cancelledTitle");
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    line_ = plainText(cancelledLine(order, userNames), TextStyle::body, texts);
    line_->setObjectName("cancelledLine");
    // A hidden label takes neither height nor spacing in the column, so without a line the title
    // stands alone with no gap under it.
    line_->setVisible(!line_->text().isEmpty());
    col->addWidget(line_);
    row->addWidget(texts, 1);
}

// ---- OrderPackagesCard ----

OrderPackagesCard::OrderPackagesCard(const std::vector<std::string>& packageLines, QWidget* parent)
    : SectionCard(packageSectionTitle(packageLines.size()), new QWidget, nullptr, parent)
{
    setObjectName("orderPackagesCard");
    auto* col = columnOf(child(), 12);
    for (const auto& text : packageLines) {
        // One block per package, so the 12 between packages stays apart from the 2 between the
        // lines of one package.
        auto* block = new QWidget(child());
        block->setObjectName("packageText");
        auto* lines = columnOf(block, 2);
        // Splitting keeps empty parts: "A\n\nB" gives a bold A, an empty label and a plain B. A
        // text without a line break is one part and so wholly bold.
        const QStringList parts = qs(text).split('\n');
        for (int i = 0; i < parts.size(); ++i)
            lines->addWidget(i == 0 ? boldText(parts[i].toStdString(), block)
                                    : plainText(parts[i].toStdString(), TextStyle::body, block));
        col->addWidget(block);
    }
}

// ---- OrderCustomerCard ----

OrderCustomerCard::OrderCustomerCard(const OrderDetails& details, const std::vector<std::string>& lines,
                                     std::function<void()> openWhatsApp, QWidget* parent)
    : SectionCard(std::string("Customer"), new QWidget, nullptr, parent)
{
    setObjectName("orderCustomerCard");
    auto* row = new QHBoxLayout(child());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::md);
    auto* texts = new QWidget(child());
    auto* col = columnOf(texts, 4);
    QLabel* name = boldText(details.customer.name, texts);
    name->setObjectName("customerName");
    col->addWidget(name);
    // The break goes in front of a line only once there is some text, so "a" and "b" become "a\nb"
    // with none at the end, and empty lines at the start leave no blank row.
    std::string joinedLines;
    for (const auto& line : lines)
        joinedLines += (joinedLines.empty() ? "" : "\n") + line;
    lines_ = plainText(joinedLines, TextStyle::body, texts, true);
    lines_->setObjectName("customerLines");
    col->addWidget(lines_);
    row->addWidget(texts, 1);
    // Unlike the optional buttons of the other cards, this one is made even without a callback; a
    // click then does nothing.
    auto* whatsApp = textButton("WhatsApp", "whatsAppButton", child());
    whatsApp->setIcon(icon("chat", ThemeRole::primary));
    connect(whatsApp, &QPushButton::clicked, this, shell::guarded([open = std::move(openWhatsApp)] {
                if (open)
                    open();
            }));
    row->addWidget(whatsApp, 0, Qt::AlignTop);
}

// ---- OrderItemsCard ----

OrderItemsCard::OrderItemsCard(const OrderDetails& details, const shell::SpeedOptions& speeds, const Clock& clock,
                               OrderItemsActions actions, QWidget* parent)
    : SectionCard(itemsCardTitle(details), new QWidget, actions.headerTags ? actions.headerTags(nullptr) : nullptr,
                  parent),
      actions_(std::move(actions))
{
    // The base class is built before actions_, so the header's tag control was made from the
    // parameter before that was moved away. From here on the callbacks must be reached through
    // actions_, as the parameter has been emptied.
    setObjectName("orderItemsCard");
    auto* col = columnOf(child(), 2);

    // The references this lambda captures last only as long as the constructor. The click handlers
    // it creates therefore hold the card and their own copy of the line, which stays valid after
    // the order passed in is gone.
    auto addRow = [&](const db::OrderItem& line, bool clothes) {
        std::function<void()> onClick;
        // Without a callback onClick stays empty and goes to the row like that. Extra lines never
        // get one, so they can be removed but not changed.
        if (clothes && actions_.changeLine)
            onClick = [this, line] { actions_.changeLine(line); };
        OrderLineRow::Texts texts;
        if (clothes) {
            texts.title = qs(itemRowTitle(line));
            texts.details = qs(itemRowDetails(details, line, speeds, clock));
        } else {
            texts.title = qs(extraLineLabel(details, line, clock));
            texts.icon = extraLineIcon(line.kind);
        }
        texts.amount = qs(lineAmountText(line));
        auto* row = new OrderLineRow(std::move(texts), std::move(onClick), child());
        row->setProperty("lineId", qs(line.id));
        // The callback may return null for a line without tags, and then nothing is added. Tags go
        // in before the remove button, so the order of these two blocks sets the order at the
        // row's end.
        if (clothes && actions_.lineTags)
            if (QWidget* tags = actions_.lineTags(line, row))
                row->addTrailing(tags);
        // Not limited to clothes: with the callback set, extra lines get the button too.
        if (actions_.removeLine) {
            auto* remove = iconButton("delete", "Remove from order", "removeLineButton", row);
            connect(remove, &QToolButton::clicked, this, shell::guarded([this, line] { actions_.removeLine(line); }));
            row->addTrailing(remove);
        }
        col->addWidget(row);
    };
    // Clothes lines come first and extra lines after them, each group in the order it was loaded.
    for (const auto& line : details.items)
        addRow(line, true);
    for (const auto& line : details.extraLines)
        addRow(line, false);

    if (actions_.addItems) {
        auto* add = textButton("Add items", "addItemsButton", child());
        add->setIcon(icon("add", ThemeRole::primary));
        connect(add, &QPushButton::clicked, this, shell::guarded([this] { actions_.addItems(); }));
        col->addSpacing(space::snug);
        col->addWidget(add, 0, Qt::AlignLeft);
    }
    // A note that is absent and one stored as empty text are treated alike: neither the gap nor
    // the row is made.
    if (details.order.notes && !details.order.notes->empty()) {
        // "Note:" stands in its own column, so every line of a note of several lines starts
        // under the first one's text, not under "Note:".
        auto* note = new QWidget(child());
        note->setObjectName("orderNote");
        auto* row = new QHBoxLayout(note);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel* label = plainText("Note:", TextStyle::body, note, true);
        label->setObjectName("orderNoteLabel");
        // Unwrapped, the label keeps the width of its text, and the stretch of 1 below gives the
        // rest of the row to the note.
        label->setWordWrap(false);
        // The gap of the blank that followed "Note:" when it ran on in the same text.
        row->setSpacing(label->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
        QLabel* text = plainText(*details.order.notes, TextStyle::body, note, true);
        text->setObjectName("orderNoteText");
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        col->addSpacing(space::snug);
        col->addWidget(note);
    }
}

// ---- OrderPaymentsCard ----

OrderPaymentsCard::OrderPaymentsCard(const OrderDetails& details, const std::map<std::string, std::string>& userNames,
                                     std::function<void()> takePayment, QWidget* parent)
    : SectionCard(std::string("Payment"), new QWidget, nullptr, parent)
{
    setObjectName("orderPaymentsCard");
    auto* col = columnOf(child(), 0);
    const auto& o = details.order;
    // The rows share this helper, so payment rows all carry the same object name; only their order
    // tells them apart.
    auto add = [&](MoneyRow* row, const char* name) {
        row->setObjectName(name);
        col->addWidget(row);
    };
    // Without a discount the total stands alone. With a subtotal of 5000 and a discount of 500 the
    // rows show 5000 and -500 above it; the sign is turned here because the order holds the
    // discount as a positive amount.
    if (o.discount > 0) {
        add(new MoneyRow("Subtotal", o.subtotal, false, std::nullopt, child()), "subtotalRow");
        add(new MoneyRow("Discount", -o.discount, false, std::nullopt, child()), "discountRow");
    }
    add(new MoneyRow("Total", o.total, true, std::nullopt, child()), "totalRow");
    for (const auto& payment : details.payments)
        add(new MoneyRow(paymentRowLabel(payment, userNames), payment.amount, false, std::nullopt, child()),
            "paymentRow");
    // Worked out once, so that label, amount and colour agree. A balance of 1200 is drawn in the
    // error colour, while 0 or a negative one gets the primary colour.
    const std::int64_t balance = balanceShown(o);
    add(new MoneyRow(balanceLabel(balance), balance, true, balance > 0 ? TextRole::error : TextRole::primary, child()), "balanceRow");
    // Both must hold: the page supplied a callback and the order's state allows a payment. As the
    // card is not updated later, a change in either shows only in a newly made card.
    if (takePayment && showsTakePayment(details)) {
        auto* take = new QPushButton("Take payment", child());
        take->setObjectName("takePaymentButton");
        take->setProperty("vpFill", "primary");
        take->setCursor(Qt::PointingHandCursor);
        take->setIcon(icon("payments", ThemeRole::onPrimary));
        connect(take, &QPushButton::clicked, this, shell::guarded([takePayment] { takePayment(); }));
        col->addSpacing(space::md);
        col->addWidget(take, 0, Qt::AlignLeft);
    }
}

} // namespace vp::orders::ui
