/*
 * Builds the two order lists of the report: money still owed, and orders ready but not collected.
 * The section is filled once from the summary passed in, and nothing here updates it later. Both
 * cards get their body from ordersBody, which makes an OrderEntry per row and differs by the text
 * at the row's end and by whether it mentions the rows left out. An entry acts as one large
 * button: a click or a key press runs its open function under a guard, and hover and keyboard
 * focus are shown by a painted wash.
 */
#include "backoffice/ui/owed_and_waiting_section.h"

#include "backoffice/ui/report_sections_rows.h"

#include "kit/card.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/painted_rows.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// Returns a widget without a parent, which the caller must hand on; here it goes straight into a
// SectionCard. An empty list gives just the `none` text.
QWidget* ordersBody(const std::vector<orders::OrderWithCustomer>& rows, const char* entryName, const char* none,
                    const std::function<std::string(const orders::OrderWithCustomer&)>& trailing,
                    const std::function<void(const std::string&)>& openOrder, bool sayMore)
{
    auto* body = new QWidget;
    auto* column = sectionBodyColumn(body);
    if (rows.empty()) {
        QLabel* empty = plainText(none, TextStyle::body, body, true);
        empty->setObjectName(QStringLiteral("orderEntriesNone"));
        column->addWidget(empty);
        return body;
    }
    // Caps the rows on screen. Were the limit 5, then 8 rows would give 5 entries and, with
    // sayMore, "and 3 more"; exactly 5 rows would give no such line.
    const std::size_t shown = std::min(rows.size(), kOrderEntriesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& row = rows[i];
        // The callback and the order's id are copied into the entry, because the rows belong to
        // the caller's summary and may be gone by the time of a click.
        auto* entry = new OrderEntry(row, trailing(row), [openOrder, id = row.order.id] {
            // With no callback the entry still takes focus and clicks, but they do nothing.
            if (openOrder)
                openOrder(id);
        }, body);
        entry->setObjectName(QString::fromLatin1(entryName));
        column->addWidget(entry);
    }
    if (sayMore && rows.size() > kOrderEntriesShown) {
        QLabel* more = plainText("and " + std::to_string(rows.size() - kOrderEntriesShown) + " more", TextStyle::body,
                                 body, true);
        more->setObjectName(QStringLiteral("orderEntriesMore"));
        more->setContentsMargins(0, space::sm, 0, 0);
        column->addWidget(more);
    }
    return body;
}

} // namespace

OrderEntry::OrderEntry(const orders::OrderWithCustomer& row, const std::string& trailing, std::function<void()> open,
                       QWidget* parent)
    : QWidget(parent), open_(std::move(open))
{
    // Takes focus by Tab as well as by click, so that the keys handled in keyPressEvent can reach
    // it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    title_ = new ClampedText(
        {{QString::fromStdString("#" + row.order.number + "  " + row.customer.name), themeFont(TextStyle::body, font()),
          std::nullopt}},
        1, this);
    title_->setObjectName(QStringLiteral("orderEntryTitle"));
    auto* phone = new ClampedText({{QString::fromStdString(shell::formatPhone(row.customer.phone)),
                                    themeFont(TextStyle::small, font()), TextRole::onSurfaceVariant}},
                                  1, this);
    phone->setObjectName(QStringLiteral("orderEntryPhone"));
    QLabel* end = plainLabel(QString::fromStdString(trailing), this);
    end->setObjectName(QStringLiteral("orderEntryTrailing"));
    end->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailing_ = end;

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, space::sm, 0, space::sm);
    line->setSpacing(space::md);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(space::xxs);
    texts->addWidget(title_);
    texts->addWidget(phone);
    line->addLayout(texts, 1);
    line->addWidget(end, 0, Qt::AlignVCenter);
    // Mouse events over the texts go to the entry itself, which makes the whole row one target for
    // clicks, hover and the hand cursor.
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(phone), static_cast<QWidget*>(end)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString OrderEntry::titleText() const
{
    return title_->text();
}

QString OrderEntry::trailingText() const
{
    // The cast relies on the constructor having stored a QLabel in trailing_; if another kind of
    // widget is ever put there, this must change with it.
    return static_cast<QLabel*>(trailing_)->text();
}

void OrderEntry::paintEvent(QPaintEvent*)
{
    // An entry at rest paints nothing, so the card shows through. Qt paints a widget before its
    // children, so the wash lies beneath the texts.
    if (!hovered_ && !keyboardFocus_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Keyboard focus wins over hover when both apply, and its wash is twice as strong.
    p.setBrush(washColour(keyboardFocus_ ? 0.12 : 0.06));
    p.drawRoundedRect(QRectF(rect()).adjusted(-space::xs, 0, space::xs, 0), kFieldRadius, kFieldRadius);
}

void OrderEntry::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position test lets someone cancel by dragging off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) {
        shell::runGuarded(open_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OrderEntry::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main Enter key and Key_Enter the one on the keypad. Other keys go to
    // QWidget, which lets them travel on to the parent.
    if (open_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        shell::runGuarded(open_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrderEntry::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void OrderEntry::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void OrderEntry::focusInEvent(QFocusEvent* event)
{
    // Focus that came from a click does not count, so a clicked row is not left with the stronger
    // wash.
    keyboardFocus_ = focusByKeyboard(event);
    update();
    QWidget::focusInEvent(event);
}

void OrderEntry::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

OwedAndWaitingSection::OwedAndWaitingSection(const OwedAndWaiting& summary, Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("owedAndWaitingSection"));
    auto* column = sectionBodyColumn(this);
    column->setSpacing(space::md);

    // Shown as the summary gives it, not added up from the rows below, of which only the first few
    // may be on screen. Made without a parent, as it is handed to the card's header.
    QLabel* owed = plainLabel(QString::fromStdString(shell::formatMoney(summary.owedTotal)), nullptr);
    owed->setObjectName(QStringLiteral("owedTotal"));
    QFont bold = themeFont(TextStyle::title, owed->font());
    bold.setBold(true);
    owed->setFont(bold);
    setTextRole(owed, TextRole::error);
    auto* owedCard = new SectionCard(
        "Money owed to you (all time)",
        ordersBody(summary.owedOrders, "owedOrderEntry", "No unpaid balances",
                   [](const orders::OrderWithCustomer& row) {
                       // What is still to pay on this order: a total of 3000 with 1200 paid is
                       // shown as 1800, formatted as money.
                       return shell::formatMoney(row.order.total - row.order.paid);
                   },
                   actions.openOrder, true),
        owed, this);
    owedCard->setObjectName(QStringLiteral("owedCard"));
    column->addWidget(owedCard);

    QPushButton* remind = nullptr;
    // The button needs both someone to remind and a handler to call. Otherwise remind stays null
    // and the card is built without it.
    if (!summary.waitingOrders.empty() && actions.remind) {
        remind = textButton(QStringLiteral("Remind them"), QStringLiteral("remindThemButton"), nullptr);
        remind->setIcon(icon("campaign", ThemeRole::primary));
        // Copies the handler, since `actions` is a parameter that ends with the constructor while
        // the button lives on.
        connect(remind, &QPushButton::clicked, this, shell::guarded([remindThem = actions.remind] { remindThem(); }));
    }
    // The title counts all the waiting orders, including those beyond the cap, so the list itself
    // is told not to add an "and … more" line. The seven days are not checked here: the summary
    // must already hold only such orders.
    auto* waitingCard = new SectionCard(
        "Ready but not collected for over 7 days (" + std::to_string(summary.waitingOrders.size()) + ")",
        ordersBody(summary.waitingOrders, "waitingOrderEntry", "None",
                   [](const orders::OrderWithCustomer& row) {
                       // An order without a ready time shows just "Ready"; the test also keeps an
                       // empty optional from being read.
                       return row.order.readyAt ? "Ready " + shell::formatLongDate(*row.order.readyAt)
                                                : std::string("Ready");
                   },
                   actions.openOrder, false),
        remind, this);
    waitingCard->setObjectName(QStringLiteral("waitingCard"));
    column->addWidget(waitingCard);
}

} // namespace vp::backoffice::ui
