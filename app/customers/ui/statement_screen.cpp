/*
 * Shows one customer's statement for a chosen range of days and lets it be shared, printed or sent
 * as totals. A chip click sets the period and its range; refresh() makes a key of the customer and
 * range, watches the statement under it along with the document settings, and swaps the drawn
 * content when either differs from what is shown. The scheduler calls refresh() again when a
 * watched value changes. The PDF and message actions work on the copies in shown_ and
 * shownSettings_, so these must stay in step with the content on the page.
 */
#include "customers/ui/statement_screen.h"

#include "customers/ui/customer_screen_buttons.h"
#include "customers/ui/customer_screen_title.h"
#include "customers/ui/statement_screen_actions.h"
#include "customers/ui/statement_screen_rows.h"
#include "documents/statement_message.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/problem_log.h"
#include "shell/whatsapp.h"
#include "kit/text_button.h"
#include "kit/async_value_view.h"
#include "kit/chip_wrap_row.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"
#include "kit/total_row.h"
#include "kit/wrap_layout.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

namespace {

// The reason itself, such as a missing share service, goes to the problem log and not to this
// message.
constexpr const char* kActionFailed = "The statement couldn't be made. Try again.";

// Lets refresh() tell a reload that changed nothing from one that did. A field that affects what
// is drawn has to be compared here, or a change in it alone leaves the old content standing.
bool sameStatement(const CustomerStatement& a, const CustomerStatement& b)
{
    return a.customer == b.customer && a.start == b.start && a.end == b.end && a.owedBefore == b.owedBefore &&
           a.invoices == b.invoices && a.receipts == b.receipts;
}

// Relies on statementTotalRows() putting the balance last, since the divider goes before whichever
// row comes last.
QWidget* totalsCard(const CustomerStatement& statement, QWidget* parent)
{
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::xs);
    const auto rows = statementTotalRows(statement);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        // With three rows (orders, payments, balance) this holds at i = 2, so the divider lands
        // between the payments and the balance.
        if (i + 1 == rows.size()) {
            auto* line = new QFrame(content);
            line->setObjectName("statementTotalsDivider");
            line->setFixedHeight(1);
            // A thin line in the theme's divider colour, light or dark.
            followTheme(line, [line] {
                line->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }")
                                        .arg(cssColour(currentAppTheme().colors.outlineVariant)));
            });
            col->addSpacing(space::xs);
            col->addWidget(line);
            col->addSpacing(space::xs);
        }
        auto* row = new TotalRow(r.label, r.value, r.bold, r.colour, content);
        row->setObjectName("statementTotalRow");
        col->addWidget(row);
    }
    auto* card = new SectionCard(periodText(statement), content, nullptr, parent);
    card->setObjectName("statementTotals");
    return card;
}

// The list inside is named after its card: "statementInvoices" holds "statementInvoicesList".
QWidget* rowsCard(const std::string& title, const char* objectName, std::vector<StatementListRow> rows,
                  QWidget* parent)
{
    auto* view = new StatementRowsView;
    view->setObjectName(QString::fromLatin1(objectName) + "List");
    view->setRows(std::move(rows));
    auto* card = new SectionCard(title, view, nullptr, parent);
    card->setObjectName(objectName);
    return card;
}

} // namespace

// With 5000 owed before, orders of 20000 and payments of 15000, the rows read 5000, 20000, -15000
// and a balance of 10000.
std::vector<StatementTotalRow> statementTotalRows(const CustomerStatement& s)
{
    std::vector<StatementTotalRow> rows;
    // Compared with zero, not tested for being positive, so a credit brought into the range gets
    // its line too. Without that line the rows would not add up to the balance.
    if (s.owedBefore != 0)
        rows.push_back({"Owed before " + shell::formatLongDate(s.start), formatMoneyOrCredit(s.owedBefore)});
    rows.push_back({"Orders (" + std::to_string(ordersCount(s)) + ")", shell::formatMoney(ordersTotal(s))});
    // Shown as what it takes off the balance, so the lines add up to the last one; refunds
    // beyond the payments read as an amount added.
    const std::int64_t payments = paymentsTotal(s);
    // Payments of 15000 show as -15000. When refunds exceed payments by 2000 the total is -2000
    // and the line shows 2000.
    rows.push_back({"Payments received", shell::formatMoney(payments == 0 ? 0 : -payments)});
    const std::int64_t balance = closingBalance(s);
    // The label carries the sign: a balance of -3000 reads "Credit on" with 3000. A balance of
    // exactly zero reads as owed, but without the error colour.
    rows.push_back({(balance < 0 ? "Credit on " : "Balance owed on ") + shell::formatLongDate(lastDay(s)),
                    shell::formatMoney(amountSize(balance)), true,
                    balance > 0 ? std::optional(TextRole::error) : std::nullopt});
    return rows;
}

// Cuts the range down to days that have already come. A range whose last day is 31 March, opened
// on 10 March, is offered as ending on 10 March.
kit::DateRangeRequest statementDatesRequest(const StatementRange& range, sql::DateTime now)
{
    const QDate today = localDay(now);
    QDate last = localDay(lastDayBefore(range.end));
    if (last > today)
        last = today;
    // A range lying wholly after today would now start after its end; both ends become today
    // instead, so the picker is not given a reversed range.
    QDate first = localDay(range.start);
    if (first > last)
        first = last;
    // Each day is given as the moment it begins in local time; pickStatementDates() takes the
    // dates back out of the answer.
    return {.first = QDate(2024, 1, 1).startOfDay(),
            .initial = {first.startOfDay(), last.startOfDay()},
            .last = today.startOfDay(),
            .today = today.startOfDay(),
            .helpText = QStringLiteral("Statement dates")};
}

// The order matters at the end: range_, the chips and the column's layout must exist before the
// first refresh(), and so must scheduler_, through which refresh() watches its values.
StatementScreen::StatementScreen(const shell::ui::ScreenContext& context, db::Customer customer, QWidget* parent)
    : QWidget(parent), context_(context), customer_(std::move(customer))
{
    setObjectName("statementScreen");
    range_ = statementRange(period_, *context_.container.read(clockProvider));
    picker_ = [](QWidget* over, const kit::DateRangeRequest& request,
                 std::function<void(std::optional<kit::DayRange>)> done) {
        pickDateRange(over, request, std::move(done));
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setPageTitle(addPageTitleBar(this, outer, QString()), QString::fromStdString("Statement · " + customer_.name));

    const ScrollColumn sc =
        addCentredScrollColumn(outer, kBodyMaxWidth, QMargins(space::lg, space::sm, space::lg, space::xl));
    sc.scroll->setObjectName("statementScroll");
    sc.column->setObjectName("statementColumn");
    columnLayout_ = new QVBoxLayout(sc.column);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(space::md);

    chips_ = new ChipWrapRow("statementPeriods", sc.column);
    for (const StatementPeriod p : kStatementPeriods) {
        Chip* chip = chips_->addChip(QString::fromUtf8(statementPeriodLabel(p).data(),
                                                       static_cast<qsizetype>(statementPeriodLabel(p).size())),
                                     QString::fromUtf8(statementPeriodName(p).data(),
                                                       static_cast<qsizetype>(statementPeriodName(p).size())));
        // A click toggles a checkable chip by itself, so pickStatementDates() calls showChips() on
        // both of its paths to bring the checks back in line with period_.
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, guarded([this, p] { pickStatementDates(p); }));
    }
    columnLayout_->addWidget(chips_);
    // The chips are item 0 of the column and this stretch follows them; showContent() inserts at 1
    // and so counts on nothing else being added above.
    columnLayout_->addStretch();
    showChips();

    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { refresh(); }); });
    shell::runScreenGuarded([this] { refresh(); });
}

// Chip i stands for kStatementPeriods[i] because the constructor adds them in that order; the two
// must keep the same order and length.
void StatementScreen::showChips()
{
    for (std::size_t i = 0; i < chips_->chips().size(); ++i)
        chips_->chips()[i]->setChecked(kStatementPeriods[i] == period_);
}

// Outside "Pick dates" the range is worked out from the clock at each click, so clicking the chip
// already chosen brings a page left open overnight up to date.
void StatementScreen::pickStatementDates(StatementPeriod period)
{
    if (period != StatementPeriod::custom) {
        period_ = period;
        range_ = statementRange(period, *context_.container.read(clockProvider));
        showChips();
        refresh();
        return;
    }
    // The chip stays as it was until dates are picked.
    showChips();
    const auto now = sql::DateTime::fromMs(context_.container.read(clockProvider)->nowMs());
    // The answer comes after this call has returned, when the page may be gone. The pointer is
    // then null and the answer is dropped.
    QPointer<StatementScreen> self(this);
    picker_(this, statementDatesRequest(range_, now), [self](std::optional<kit::DayRange> picked) {
        if (!self || !picked)
            return;
        shell::runScreenGuarded([&] {
            // The period and range change together and only once days were picked, so a dismissed
            // picker leaves the statement, the chips and the range as they were.
            self->period_ = StatementPeriod::custom;
            self->range_ = statementRangeOfDays(picked->first.date(), picked->last.date());
            self->showChips();
            self->refresh();
        });
    });
}

// Runs after a change of range and whenever a watched value changes, so it may be called with
// nothing new to draw.
void StatementScreen::refresh()
{
    const StatementKey key{customer_.id, range_.start, range_.end};
    // Another range lets the last one's statement go once no page shows it.
    if (watched_ && !(*watched_ == key))
        scheduler_->unwatch(customerStatementProvider(*watched_));
    watched_ = key;
    const CustomerStatementValue& value = scheduler_->watch(customerStatementProvider(key));
    const documents::DocumentSettings& settings = scheduler_->watch(documents::documentSettingsProvider);

    // With the same statement and settings the widgets stay in place, rather than being rebuilt
    // after every reload of the orders.
    if (value.hasValue() && shown_ && content_ && sameStatement(*shown_, value.value()) && shownSettings_ &&
        *shownSettings_ == settings)
        return;
    // The callback only hands out the statement and returns null, so `other` matters just for the
    // states without one, such as loading or failure. The real view is built further down, once
    // shown_ is set.
    const CustomerStatement* loaded = nullptr;
    QWidget* other = asyncValueView(
        value,
        [&](const CustomerStatement& statement) -> QWidget* {
            loaded = &statement;
            return nullptr;
        },
        nullptr);
    if (!loaded) {
        shown_.reset();
        shownSettings_.reset();
        // These point into the content about to be deleted. An action still running calls
        // updateButtons() when it ends and would otherwise reach deleted buttons.
        buttons_.clear();
        showContent(other);
        return;
    }
    // Copied before statementView() runs, because that ends in updateButtons(), which reads
    // shown_: were it still empty, the new buttons would come out disabled.
    shown_ = *loaded;
    shownSettings_ = settings;
    showContent(statementView(*loaded, settings));
}

// Replaces what stands under the chips; null leaves that place empty.
void StatementScreen::showContent(QWidget* widget)
{
    if (content_) {
        // deleteLater() keeps the old widget until control returns to the event loop, so it is
        // hidden first or both would be visible for a while.
        content_->hide();
        content_->deleteLater();
    }
    content_ = widget;
    if (content_) {
        // Before the stretch that keeps the column at the top.
        columnLayout_->insertWidget(1, content_);
        content_->show();
    }
}

// Builds the whole content anew and points buttons_ at its own buttons, so the result has to go to
// showContent(), which retires the previous ones.
QWidget* StatementScreen::statementView(const CustomerStatement& statement, const documents::DocumentSettings&)
{
    auto* view = new QWidget;
    view->setObjectName("statementContent");
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::md);

    col->addWidget(totalsCard(statement, view));

    auto* row = new QWidget(view);
    row->setObjectName("statementButtons");
    auto* wrap = new WrapLayout(row, space::sm);
    auto* share = filledPageButton(QStringLiteral("Share PDF"), "sharePdfButton", "share", row);
    auto* print = kit::outlinedButton(QStringLiteral("Print"), "printStatementButton", "print", row);
    auto* whatsApp = kit::outlinedButton(QStringLiteral("Send totals on WhatsApp"), "statementWhatsAppButton", "chat", row);
    for (auto* b : {share, print, whatsApp})
        wrap->addWidget(b);
    buttons_ = {share, print, whatsApp};
    col->addWidget(row);
    // Each action takes the statement and settings shown when it is clicked.
    connect(share, &QPushButton::clicked, this, guarded([this] {
                if (shown_ && shownSettings_)
                    runStatementAction([this, s = *shown_, d = *shownSettings_] {
                        return shareStatementPdf(context_.container, s, d);
                    });
            }));
    connect(print, &QPushButton::clicked, this, guarded([this] {
                if (shown_ && shownSettings_)
                    runStatementAction([this, s = *shown_, d = *shownSettings_] {
                        return printStatement(context_.container, s, d);
                    });
            }));
    // Gives back no future to wait for, so it does not set busy_; the button is still greyed out
    // with the others while a PDF action runs.
    connect(whatsApp, &QPushButton::clicked, this, guarded([this] { sendOnWhatsApp(); }));

    if (isEmpty(statement)) {
        QLabel* none = plainText("No orders or payments in these dates.", TextStyle::body, view, true);
        none->setObjectName("statementEmpty");
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        col->addSpacing(space::xl);
        col->addWidget(none);
    }
    const auto clock = context_.container.read(clockProvider);
    // An empty list gets no card at all: a range with payments but no orders shows the receipts
    // alone.
    if (!statement.invoices.empty()) {
        std::vector<StatementListRow> rows;
        rows.reserve(statement.invoices.size());
        for (const auto& invoice : statement.invoices)
            rows.push_back(invoiceRow(invoice, *clock));
        col->addWidget(rowsCard("Invoices (" + std::to_string(statement.invoices.size()) + ")", "statementInvoices",
                                std::move(rows), view));
    }
    if (!statement.receipts.empty()) {
        std::vector<StatementListRow> rows;
        rows.reserve(statement.receipts.size());
        for (const auto& receipt : statement.receipts)
            rows.push_back(receiptRow(receipt, *clock));
        col->addWidget(rowsCard("Receipts (" + std::to_string(statement.receipts.size()) + ")", "statementReceipts",
                                std::move(rows), view));
    }
    // New buttons start out enabled; when the statement is redrawn during a running action this
    // greys them out again.
    updateButtons();
    return view;
}

// Covers every reason to hold the buttons back: an action running, no statement drawn, or one that
// is empty though drawn.
void StatementScreen::updateButtons()
{
    const bool enabled = !busy_ && shown_ && !isEmpty(*shown_);
    for (auto* b : buttons_)
        b->setEnabled(enabled);
}

// Marks the page busy before starting, so the buttons are already off while the action does its
// first steps.
void StatementScreen::runStatementAction(std::function<QFuture<void>()> action)
{
    busy_ = true;
    updateButtons();
    QFuture<void> running;
    // An action may throw before it returns a future. That becomes a failed future, so early and
    // late failures meet in the one handler below and busy_ is cleared for both.
    try {
        running = action();
    } catch (...) {
        running = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    QPointer<StatementScreen> self(this);
    // Bound to the application and not to the page, so a failure is still logged after the page
    // has closed. Taking the future itself, not its result, makes the handler run after a failure
    // too.
    running.then(QCoreApplication::instance(), [self](QFuture<void> done) {
        try {
            // The future has already finished, so this does not block; it is here to rethrow the
            // stored exception.
            done.waitForFinished();
        } catch (...) {
            shell::writeLog("statement", std::current_exception());
            if (self)
                showMessage(self, kActionFailed);
        }
        if (self) {
            self->busy_ = false;
            self->updateButtons();
        }
    });
}

// The phone number comes from the customer in the statement shown. An empty `failure` means there
// is nothing to tell; otherwise it is the text for the person.
void StatementScreen::sendOnWhatsApp()
{
    if (!shown_ || !shownSettings_)
        return;
    const std::string text = documents::statementMessage(*shown_, *shownSettings_);
    const std::string failure =
        shell::openWhatsAppOrSay(*context_.container.read(urlOpenerProvider), shown_->customer.phone, text);
    if (!failure.empty())
        showMessage(this, failure);
}

} // namespace vp::customers::ui
