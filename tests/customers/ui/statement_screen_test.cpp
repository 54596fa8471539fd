/*
 * Checks the customer statement in two layers: first the functions that turn statement data into
 * rows and date ranges, then the whole page on a real database. The page tests store orders and
 * payments, open the page and wait until it shows a statement or an error. Printing, sharing and
 * opening links go to fakes that record what they were given, and snack bar texts are collected in
 * messages. The clock stands at 20 March 2025, 15:00, for the page, so "this month" runs from 1 to
 * 20 March. Amounts are whole currency units, and a range's end is the start of the day after its
 * last day.
 */
#include "customers/ui/statement_screen.h"

#include "customers/ui/statement_screen_rows.h"
#include "database/settings_store.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "database/tables/payments.h"
#include "documents/document_settings.h"
#include "documents/statement_message.h"
#include "documents/statement_pdf.h"
#include "kit/chip_wrap_row.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/total_row.h"
#include "platform/platform_services.h"
#include "shell/country_currency.h"
#include "shell/problem_log.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_printing.h"
#include "support/fake_share.h"
#include "support/fake_url_opener.h"
#include "support/keep_currency_and_country.h"
#include "support/page_stack.h"
#include "support/pdf_reading.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QUrlQuery>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vp;
using customers::CustomerStatement;
using customers::StatementInvoice;
using customers::StatementPeriod;
using customers::StatementRange;
using customers::StatementReceipt;
using customers::ui::StatementListRow;
using customers::ui::StatementScreen;
using customers::ui::StatementTotalRow;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// Reads the date and time in the process's current time zone, so the same arguments give another
// instant under InZone.
sql::DateTime localAt(int y, int m, int d, int h = 0, int min = 0)
{
    return sql::DateTime::fromMs(QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch());
}
// startOfDay() is used and not 00:00, because in some zones a clock change removes midnight and
// the day starts later.
sql::DateTime dayStart(int y, int m, int d) { return sql::DateTime::fromMs(QDate(y, m, d).startOfDay().toMSecsSinceEpoch()); }

// Runs the test's block in another time zone and puts the one before back, unset or not.
class InZone {
public:
    // TZ belongs to the whole process, so leaving it changed would shift the local times of later
    // tests. tzset() makes the C library take up the new value.
    explicit InZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~InZone()
    {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    // Kept apart from the value because qgetenv() gives an empty array both for an unset and for
    // an empty variable.
    bool had_;
    QByteArray before_;
};

// ---------------------------------------------------------------------------------------------
// The totals card's lines, from statements made by hand

TEST(StatementTotals, LinesAddUpToTheBalance)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCountry(shell::findCountry(std::string("NG")));
    shell::setCurrentCurrency(shell::findCurrency(std::string("NGN")));
    // Builds an invoice with nothing paid on it, which does not matter here: payments reach the
    // totals through the receipts.
    const auto invoice = [](std::int64_t total, bool cancelled = false) {
        return StatementInvoice{"0001", dayStart(2025, 3, 3), "2 Shirt", total, 0, cancelled};
    };
    const auto receipt = [](std::int64_t amount) { return StatementReceipt{dayStart(2025, 3, 4), "0001", "cash", amount}; };
    struct Case {
        const char* what;
        std::int64_t owedBefore;
        std::vector<StatementInvoice> invoices;
        std::vector<StatementReceipt> receipts;
        std::vector<StatementTotalRow> rows;
    };
    // The range ends at the start of 1 April, so the label names the day before, 31 March.
    const std::string last = "Balance owed on 31 Mar 2025";
    // Balance is what was owed before, plus orders not cancelled, minus receipts. With orders of
    // 4000 and 1000, a cancelled 9000 and 3000 received, that is 5000 - 3000 = 2000. The error
    // colour marks a balance above zero; a credit changes the label and drops the minus sign, and
    // zero has no colour.
    const std::vector<Case> cases = {
        {"nothing at all", 0, {}, {},
         {{"Orders (0)", "₦0"}, {"Payments received", "₦0"}, {last, "₦0", true}}},
        {"owed before, nothing in the dates", 2500, {}, {},
         {{"Owed before 1 Mar 2025", "₦2,500"},
          {"Orders (0)", "₦0"},
          {"Payments received", "₦0"},
          {last, "₦2,500", true, kit::TextRole::error}}},
        {"credit before", -500, {}, {},
         {{"Owed before 1 Mar 2025", "₦500 credit"},
          {"Orders (0)", "₦0"},
          {"Payments received", "₦0"},
          {"Credit on 31 Mar 2025", "₦500", true}}},
        {"a cancelled order counts for nothing", 0, {invoice(4000), invoice(9000, true), invoice(1000)},
         {receipt(3000)},
         {{"Orders (2)", "₦5,000"}, {"Payments received", "-₦3,000"}, {last, "₦2,000", true, kit::TextRole::error}}},
        {"a refund lowers the payments", 0, {invoice(4000)}, {receipt(4000), receipt(-500)},
         {{"Orders (1)", "₦4,000"}, {"Payments received", "-₦3,500"}, {last, "₦500", true, kit::TextRole::error}}},
        // Refunds beyond the payments add to what is owed: shown as such, never as "--".
        {"refunds beyond the payments", 4000, {}, {receipt(1000), receipt(-1500)},
         {{"Owed before 1 Mar 2025", "₦4,000"},
          {"Orders (0)", "₦0"},
          {"Payments received", "₦500"},
          {last, "₦4,500", true, kit::TextRole::error}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CustomerStatement s;
        s.start = dayStart(2025, 3, 1);
        s.end = dayStart(2025, 4, 1);
        s.owedBefore = c.owedBefore;
        s.invoices = c.invoices;
        s.receipts = c.receipts;
        // Compares whole rows, so their order, emphasis and colour count as well as the texts.
        // "Owed before" must be absent when nothing was owed.
        EXPECT_EQ(customers::ui::statementTotalRows(s), c.rows);
    }
}

TEST(StatementRows, InvoicesAndReceiptsReadAsTheShopWritesThem)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency(std::string("NGN")));
    // Fixes the current year as 2025: dates in it are written without a year, while 30 December
    // 2024 keeps one.
    const ManualClock clock(localAt(2025, 3, 20, 15).ms);
    // A case fills either invoice or receipt, and that choice decides which function is tried.
    struct Case {
        const char* what;
        std::optional<StatementInvoice> invoice;
        std::optional<StatementReceipt> receipt;
        StatementListRow row;
    };
    // The second line of amounts follows from total and paid: 6000 - 2500 gives "owes ₦3,500", and
    // 6000 of 6000 gives "paid". A cancelled order shows neither items nor amounts. A negative
    // receipt becomes a refund, and a method without a known label is shown as stored.
    const std::vector<Case> cases = {
        {"paid in full", StatementInvoice{"0012", localAt(2025, 3, 3, 9), "5 Shirt, 2.5 kg Duvet", 6000, 6000, false},
         std::nullopt, {"#0012 · 3 Mar", "5 Shirt, 2.5 kg Duvet", "₦6,000", "paid"}},
        {"part paid", StatementInvoice{"0013", localAt(2024, 12, 30, 9), "1 Suit", 6000, 2500, false}, std::nullopt,
         {"#0013 · 30 Dec 2024", "1 Suit", "₦6,000", "owes ₦3,500", true}},
        {"cancelled", StatementInvoice{"0014", localAt(2025, 3, 5, 9), "1 Suit", 6000, 0, true}, std::nullopt,
         {"#0014 · 5 Mar", "Cancelled"}},
        {"cash", std::nullopt, StatementReceipt{localAt(2025, 3, 4, 10), "0012", "cash", 2000},
         {"4 Mar · #0012", "Cash", "₦2,000"}},
        {"POS", std::nullopt, StatementReceipt{localAt(2025, 3, 4, 10), "0012", "pos", 2000}, {"4 Mar · #0012", "POS", "₦2,000"}},
        {"transfer", std::nullopt, StatementReceipt{localAt(2025, 3, 4, 10), "0012", "transfer", 2000},
         {"4 Mar · #0012", "Transfer", "₦2,000"}},
        {"a cash refund", std::nullopt, StatementReceipt{localAt(2025, 3, 4, 10), "0012", "cash", -500},
         {"4 Mar · #0012", "Refund · Cash", "-₦500"}},
        {"another method as stored", std::nullopt, StatementReceipt{localAt(2025, 3, 4, 10), "0012", "voucher", 700},
         {"4 Mar · #0012", "voucher", "₦700"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // receipt is dereferenced unchecked when invoice is empty, so a case has to set one of
        // them.
        const StatementListRow row = c.invoice ? customers::ui::invoiceRow(*c.invoice, clock)
                                               : customers::ui::receiptRow(*c.receipt, clock);
        EXPECT_EQ(row, c.row);
    }
}

// ---------------------------------------------------------------------------------------------
// The page on a real database

struct PaymentData {
    sql::DateTime at;
    std::string method;
    // A negative amount is a refund.
    std::int64_t amount;
};

// The tests fill this by position, so the order of the fields matters. The single item carries the
// whole total.
struct OrderData {
    std::string number;
    sql::DateTime receivedAt;
    std::int64_t total;
    bool cancelled = false;
    std::vector<PaymentData> payments;
    std::string item = "Shirt";
};

class StatementPage : public ::testing::Test {
protected:
    // The clock and the fake services are put in place before a page is built, so the page reads
    // the fixed date and never reaches a real printer, share sheet or browser.
    void SetUp() override
    {
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        shell::setCurrentCurrency(shell::findCurrency(std::string("NGN")));
        app.clock.set(localAt(2025, 3, 20, 15).ms);
        // The fakes are members of the fixture, so the shared pointers get deleters that do
        // nothing; the usual one would delete an object that was not made with new.
        app.container.overrideWithValue(urlOpenerProvider, std::shared_ptr<UrlOpener>(&urls, [](UrlOpener*) {}));
        app.container.overrideWithValue(printingProvider, std::shared_ptr<Printing>(&printing, [](Printing*) {}));
        app.container.overrideWithValue(shareProvider, std::shared_ptr<Share>(&share, [](Share*) {}));
        nav = test::showPageStack(window, 800, 760);
        test::keepSnackBarMessages(window, messages);
        // The row is read back because its generated id links the orders to the customer. The
        // phone is stored as digits with the country code and no plus sign.
        customer = app.query<db::Customer>([](sql::Connection& c) {
            db::CustomersCompanion row;
            row.name = std::string("Ada Obi");
            row.phone = std::string("2348031234567");
            return c.insertReturning(row);
        });
    }

    void store(const std::vector<OrderData>& orders)
    {
        const std::string id = customer.id;
        // orders is captured by reference, which holds because query() hands back the block's
        // result and so the block has finished before store() returns.
        app.query<int>([&orders, id](sql::Connection& c) {
            for (const auto& o : orders) {
                std::int64_t paid = 0;
                // The paid sum includes refunds: payments of 3000 and -500 store 2500, so the
                // order owes 500 of its 3000.
                for (const auto& p : o.payments)
                    paid += p.amount;
                auto row = db::OrdersCompanion::insert(o.number, id, o.receivedAt, o.total, o.total);
                row.receivedAt = o.receivedAt;
                row.paid = paid;
                if (o.cancelled)
                    row.status = std::string("cancelled");
                const std::string order = c.insertReturning(row).id;
                // One item line for the full amount keeps the order's items and its total in
                // agreement.
                c.insertReturning(db::OrderItemsCompanion::insert(order, o.item, "Wash & iron", 1, o.total, o.number + "-1"));
                for (const auto& p : o.payments) {
                    auto pay = db::PaymentsCompanion::insert(order, p.method, p.amount);
                    // The payment's time is set by hand so that it can fall on another day, or in
                    // another period, than its order.
                    pay.createdAt = p.at;
                    c.insertReturning(pay);
                }
            }
            return 0;
        });
    }

    // Opens the page for the fixture's customer unless another is given. It returns once the page
    // shows either a statement or an error, so a failed load can be tested too.
    StatementScreen* open(std::optional<db::Customer> who = std::nullopt)
    {
        page = new StatementScreen(test::screenContext(app.container, {}, screens), who ? *who : customer);
        nav->push(page);
        EXPECT_TRUE(pumpUntil([&] { return settled(); }));
        pumpEvents(10);
        return page;
    }
    bool settled()
    {
        return page->findChild<QWidget*>("statementContent") || page->findChild<QWidget*>("asyncError");
    }
    // Waits for the statement of the page's range to be drawn.
    void waitForRange()
    {
        // After a change of period the old statement can still be on the page, so content alone is
        // not enough: the dates of the statement shown must match the page's range.
        ASSERT_TRUE(pumpUntil([&] {
            return page->shownStatement() && page->shownStatement()->start == page->range().start &&
                   page->shownStatement()->end == page->range().end && page->findChild<QWidget*>("statementContent");
        }));
        pumpEvents(5);
    }

    // Gives the first match that would be visible with the page, or null. Hidden widgets count as
    // absent, which lets the tests compare with nullptr to say a section is not shown.
    template <class T = QWidget>
    T* shown(const char* name)
    {
        for (auto* w : page->findChildren<T*>(name))
            if (w->isVisibleTo(page))
                return w;
        return nullptr;
    }
    QPushButton* button(const char* name) { return shown<QPushButton>(name); }
    // Reads the label and value texts of the visible total rows in the order found, so front() is
    // the opening line and back() the balance.
    std::vector<std::pair<std::string, std::string>> totals()
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto* row : page->findChildren<kit::TotalRow*>())
            if (row->isVisibleTo(page))
                out.push_back({row->labelWidget()->text().toStdString(), row->valueWidget()->text().toStdString()});
        return out;
    }
    std::string cardTitle(const char* name)
    {
        auto* card = shown<kit::SectionCard>(name);
        return card && card->titleLabel() ? card->titleLabel()->text().toStdString() : "<none>";
    }
    // A list that is not shown and one without rows both give an empty result, so tests check the
    // size before indexing.
    std::vector<StatementListRow> listRows(const char* name)
    {
        auto* view = shown<customers::ui::StatementRowsView>(name);
        return view ? view->rows() : std::vector<StatementListRow>{};
    }
    // The order is share, print, WhatsApp. A button that is not shown is skipped, so an empty
    // result means no buttons at all, while three false values mean they are greyed out.
    std::vector<bool> buttonsEnabled()
    {
        std::vector<bool> out;
        for (const char* name : {"sharePdfButton", "printStatementButton", "statementWhatsAppButton"})
            if (auto* b = button(name))
                out.push_back(b->isEnabled());
        return out;
    }
    // Uses the period's numeric value as the position of its chip, so the chips must stand in the
    // order of StatementPeriod. at() throws if they fall short.
    kit::Chip* chip(StatementPeriod p)
    {
        return shown<kit::ChipWrapRow>("statementPeriods")->chips().at(static_cast<std::size_t>(p));
    }
    std::vector<bool> chipsChecked()
    {
        std::vector<bool> out;
        for (auto* c : shown<kit::ChipWrapRow>("statementPeriods")->chips())
            out.push_back(c->isChecked());
        return out;
    }

    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    test::FakeUrlOpener urls;
    test::FakePrinting printing;
    test::FakeShare share;
    shell::ui::ScreenRegistry screens;
    // Declared after app, so the window and the pages in it are destroyed while the container they
    // read still exists.
    QWidget window;
    kit::Navigator* nav = nullptr;
    std::vector<std::string> messages;
    db::Customer customer;
    StatementScreen* page = nullptr;
};

// With no orders, no payments and no old balance the page shows zero totals and a hint, leaves out
// both lists and disables the three buttons.
TEST_F(StatementPage, ACustomerWithNothingEverHasNothingToHandOver)
{
    open();
    EXPECT_EQ(shown<QLabel>("pageTitle")->text(), "Statement · Ada Obi");
    EXPECT_EQ(page->period(), StatementPeriod::thisMonth);
    // This month ends with today and not with the last day of March.
    EXPECT_EQ(cardTitle("statementTotals"), "1 Mar 2025 – 20 Mar 2025");
    EXPECT_EQ(totals(), (std::vector<std::pair<std::string, std::string>>{
                            {"Orders (0)", "₦0"}, {"Payments received", "₦0"}, {"Balance owed on 20 Mar 2025", "₦0"}}));
    ASSERT_NE(shown<QLabel>("statementEmpty"), nullptr);
    EXPECT_EQ(shown<QLabel>("statementEmpty")->text(), "No orders or payments in these dates.");
    EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(shown("statementInvoices"), nullptr);
    EXPECT_EQ(shown("statementReceipts"), nullptr);
    EXPECT_EQ(chipsChecked(), (std::vector<bool>{true, false, false, false, false}));
}

// The January order leaves 7000 - 2000 = 5000 owing. Nothing falls in March, yet the carried
// balance is enough to enable the buttons and keep the empty hint away.
TEST_F(StatementPage, AnOldBalanceAloneIsWorthAStatement)
{
    store({{"0001", localAt(2025, 1, 10, 9), 7000, false, {{localAt(2025, 1, 10, 9), "cash", 2000}}}});
    open();
    EXPECT_EQ(totals().front(), (std::pair<std::string, std::string>{"Owed before 1 Mar 2025", "₦5,000"}));
    EXPECT_EQ(totals().back(), (std::pair<std::string, std::string>{"Balance owed on 20 Mar 2025", "₦5,000"}));
    // Relies on the balance being the last total row found on the page.
    auto* balance = page->findChildren<kit::TotalRow*>().back();
    EXPECT_EQ(kit::textRole(balance->valueWidget()), std::optional(kit::TextRole::error));
    EXPECT_EQ(shown("statementEmpty"), nullptr);
    EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{true, true, true}));
}

// Three orders count: 4000 + 1000 + 3000 = 8000. Payments are 1000 + 3000 - 500 = 3500, which
// leaves 4500. The cancelled 9000 appears in the list of invoices and nowhere in the sums.
TEST_F(StatementPage, CancelledOrdersAreListedButNotCounted)
{
    store({{"0001", localAt(2025, 3, 2, 9), 4000},
           {"0002", localAt(2025, 3, 3, 9), 9000, true},
           {"0003", localAt(2025, 3, 4, 9), 1000, false, {{localAt(2025, 3, 4, 9), "cash", 1000}}},
           {"0004", localAt(2025, 3, 5, 9), 3000, false,
            {{localAt(2025, 3, 5, 9), "cash", 3000}, {localAt(2025, 3, 6, 9), "cash", -500}}}});
    open();
    EXPECT_EQ(totals(), (std::vector<std::pair<std::string, std::string>>{{"Orders (3)", "₦8,000"},
                                                                           {"Payments received", "-₦3,500"},
                                                                           {"Balance owed on 20 Mar 2025", "₦4,500"}}));
    // Four here against three in the totals, because the heading counts the rows listed, the
    // cancelled one included.
    EXPECT_EQ(cardTitle("statementInvoices"), "Invoices (4)");
    const auto invoices = listRows("statementInvoicesList");
    ASSERT_EQ(invoices.size(), 4u);
    EXPECT_EQ(invoices[1], (StatementListRow{"#0002 · 3 Mar", "Cancelled"}));
    EXPECT_EQ(invoices[0].note, "owes ₦4,000");
    EXPECT_EQ(invoices[2].note, "paid");
    EXPECT_EQ(cardTitle("statementReceipts"), "Receipts (3)");
    const auto receipts = listRows("statementReceiptsList");
    ASSERT_EQ(receipts.size(), 3u);
    // A refund is a receipt line of its own, dated the day it was given and not the day of the
    // first payment.
    EXPECT_EQ(receipts[2], (StatementListRow{"6 Mar · #0004", "Refund · Cash", "-₦500"}));
}

// An id that is not in the database has to give an error and not an empty statement with zero
// totals. The buttons are then gone, not just greyed out.
TEST_F(StatementPage, AnUnknownCustomerShowsTheErrorAndNoButtons)
{
    db::Customer stranger = customer;
    stranger.id = "no-such-customer";
    open(stranger);
    auto* error = shown<QLabel>("asyncErrorText");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text().toStdString(), "Something went wrong: Customer not found");
    EXPECT_TRUE(buttonsEnabled().empty());
    EXPECT_EQ(shown("statementTotals"), nullptr);
}

TEST_F(StatementPage, ChipsChooseThePeriodAndPickedDatesEndWithTheirLastDay)
{
    store({{"0001", localAt(2025, 2, 14, 9), 4000}, {"0002", localAt(2025, 3, 3, 9), 1000}});
    open();
    std::vector<kit::DateRangeRequest> asked;
    std::optional<kit::DayRange> answer;
    // Stands in for the date picker: it records the request and answers at once with whatever the
    // current step put in answer.
    page->setDatePicker([&](QWidget*, const kit::DateRangeRequest& request,
                            std::function<void(std::optional<kit::DayRange>)> done) {
        asked.push_back(request);
        done(answer);
    });

    // picked matters only when the step clicks the custom chip; the last three fields are what the
    // page must show afterwards.
    struct Step {
        const char* what;
        StatementPeriod click;
        std::optional<kit::DayRange> picked;
        StatementPeriod period;
        StatementRange range;
        std::string title;
    };
    // A picked DayRange names its last day itself, while a StatementRange ends at the start of the
    // next. Picking 3 March alone therefore gives 3 March to 4 March.
    const auto days = [](QDate a, QDate b) { return kit::DayRange{a.startOfDay(), b.startOfDay()}; };
    // The steps run in order on one page, and each starts from the state the one before left. That
    // is why the dismissed picker is expected to leave last month in place.
    const std::vector<Step> steps = {
        {"last month", StatementPeriod::lastMonth, {}, StatementPeriod::lastMonth,
         {dayStart(2025, 2, 1), dayStart(2025, 3, 1)}, "1 Feb 2025 – 28 Feb 2025"},
        {"dates dismissed: nothing changes", StatementPeriod::custom, std::nullopt, StatementPeriod::lastMonth,
         {dayStart(2025, 2, 1), dayStart(2025, 3, 1)}, "1 Feb 2025 – 28 Feb 2025"},
        {"one picked day", StatementPeriod::custom, days(QDate(2025, 3, 3), QDate(2025, 3, 3)), StatementPeriod::custom,
         {dayStart(2025, 3, 3), dayStart(2025, 3, 4)}, "3 Mar 2025"},
        {"this year", StatementPeriod::thisYear, {}, StatementPeriod::thisYear,
         {dayStart(2025, 1, 1), dayStart(2025, 3, 21)}, "1 Jan 2025 – 20 Mar 2025"},
        {"picked across the month end", StatementPeriod::custom, days(QDate(2025, 2, 27), QDate(2025, 3, 2)),
         StatementPeriod::custom, {dayStart(2025, 2, 27), dayStart(2025, 3, 3)}, "27 Feb 2025 – 2 Mar 2025"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        answer = s.picked;
        chip(s.click)->click();
        waitForRange();
        EXPECT_EQ(page->period(), s.period);
        EXPECT_EQ(page->range(), s.range);
        EXPECT_EQ(cardTitle("statementTotals"), s.title);
        // Exactly one chip may be checked. After a dismissal this proves that the clicked custom
        // chip did not stay on.
        std::vector<bool> checked(5, false);
        checked[static_cast<std::size_t>(s.period)] = true;
        EXPECT_EQ(chipsChecked(), checked);
    }
    // What the picker was opened with: from 1 January 2024 to today, headed "Statement dates",
    // starting on the range shown, its last day no later than today.
    ASSERT_EQ(asked.size(), 3u);
    for (const auto& a : asked) {
        EXPECT_EQ(a.first, QDate(2024, 1, 1).startOfDay());
        EXPECT_EQ(a.last, QDate(2025, 3, 20).startOfDay());
        EXPECT_EQ(a.today, QDate(2025, 3, 20).startOfDay());
        EXPECT_EQ(a.helpText, "Statement dates");
    }
    // The range shown ended at the start of 1 March, so the picker must open on 28 February as its
    // last day.
    EXPECT_EQ(asked[0].initial, days(QDate(2025, 2, 1), QDate(2025, 2, 28)));
    EXPECT_EQ(asked[2].initial, days(QDate(2025, 1, 1), QDate(2025, 3, 20)));
}

// A day on which the clocks change lasts 23 or 25 hours: a picked range still ends at the start
// of the calendar day after its last day, and the picker offers the last day the range shows.
TEST(StatementDates, PickedRangesStepByCalendarDaysAcrossClockChanges)
{
    // New York has a 23-hour day on 9 March 2025 and a 25-hour day on 2 November; Lagos does not
    // change its clocks and serves as the plain case.
    for (const char* zone : {"America/New_York", "Africa/Lagos"}) {
        SCOPED_TRACE(zone);
        InZone in(zone);
        struct Case {
            QDate first, last;
        };
        // The cases cover a changed day alone, one at the end of a range and one in the middle.
        // Adding 24 hours to the start of 9 March would give 01:00 on the 10th, and on 2 November
        // it would give 23:00 the same day.
        for (const auto& c : {Case{QDate(2025, 3, 9), QDate(2025, 3, 9)}, Case{QDate(2025, 11, 2), QDate(2025, 11, 2)},
                              Case{QDate(2025, 3, 1), QDate(2025, 3, 9)}, Case{QDate(2025, 11, 1), QDate(2025, 11, 3)}}) {
            SCOPED_TRACE(c.last.toString(Qt::ISODate).toStdString());
            const StatementRange range = customers::statementRangeOfDays(c.first, c.last);
            EXPECT_EQ(range.end.ms, c.last.addDays(1).startOfDay().toMSecsSinceEpoch());
            // Today is set later than every case, so the limit that no day after today is offered
            // does not affect the result.
            const auto request = customers::ui::statementDatesRequest(range, localAt(2025, 12, 1, 12));
            EXPECT_EQ(request.initial.first, c.first.startOfDay());
            EXPECT_EQ(request.initial.last, c.last.startOfDay());
        }
    }
}

// The action is a promise the test finishes by hand, so the page can be looked at while it is
// running. The success comes first, then a failure on the same page, and after both the buttons
// must work again.
TEST_F(StatementPage, ButtonsGreyOutWhileAnActionRunsAndComeBackAfterAFailure)
{
    store({{"0001", localAt(2025, 3, 2, 9), 4000}});
    shell::openProblemLog(app.tmp.paths());
    // The path is taken while the log is open, because the file is read after resetProblemLog().
    const auto logFile = shell::problemLogPath();
    open();
    ASSERT_EQ(buttonsEnabled(), (std::vector<bool>{true, true, true}));
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "succeeds");
        messages.clear();
        // Shared because QPromise can be moved but not copied, and the action's block needs to
        // hold it along with the test.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        page->runStatementAction([promise] { return promise->future(); });
        EXPECT_TRUE(page->busy());
        EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{false, false, false}));
        pumpEvents(10);
        EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{false, false, false})) << "still running";
        // The exception has to be set before finish(), since a finished promise takes no more
        // results.
        if (fails)
            promise->setException(std::make_exception_ptr(std::runtime_error("The disk is full")));
        promise->finish();
        ASSERT_TRUE(pumpUntil([&] { return !page->busy(); }));
        EXPECT_EQ(buttonsEnabled(), (std::vector<bool>{true, true, true}));
        // The user gets a general message without the cause; the cause itself must be in the
        // problem log, which is read below.
        EXPECT_EQ(messages, fails ? std::vector<std::string>{"The statement couldn't be made. Try again."}
                                  : std::vector<std::string>{});
    }
    shell::resetProblemLog();
    ASSERT_TRUE(logFile.has_value());
    std::ifstream in(*logFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("statement"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("The disk is full"), std::string::npos) << text.str();
}

TEST_F(StatementPage, PrintAlwaysGoesThroughTheDialogOnA4)
{
    store({{"0001", localAt(2025, 3, 2, 9), 4000}});
    // A receipt printer chosen in the settings is not the statement's.
    app.query<int>([](sql::Connection& c) {
        db::writeSetting(c, "win_printer_receipts", "counter-roll");
        return 0;
    });
    open();
    // The page must be busy as soon as the click returns, before any event is handled, so a second
    // click finds the buttons disabled.
    button("printStatementButton")->click();
    EXPECT_TRUE(page->busy());
    ASSERT_TRUE(pumpUntil([&] { return !page->busy(); }));
    EXPECT_EQ(printing.directJobs(), 0u);
    ASSERT_EQ(printing.dialogJobs(), 1u);
    ASSERT_TRUE(page->shownStatement().has_value());
    const auto settings = app.container.read(documents::documentSettingsProvider);
    // Proves the receipt printer setting was really loaded; otherwise the absence of direct jobs
    // would say nothing about its being ignored.
    ASSERT_EQ(settings.receiptPrinter, std::optional<std::string>("counter-roll"));
    EXPECT_EQ(printing.jobs[0].jobName, documents::statementFileName(*page->shownStatement(), settings));
    const auto sizes = test::pdfPageSizes(printing.jobs[0].pdf);
    ASSERT_FALSE(sizes.empty());
    // PDF sizes are in points, 72 to the inch: 210 by 297 mm comes to about 595.3 by 841.9. One
    // point of tolerance allows for rounding.
    for (const QSizeF& size : sizes) {
        EXPECT_NEAR(size.width(), 595.3, 1.0);
        EXPECT_NEAR(size.height(), 841.9, 1.0);
    }
    const QString text = test::pdfText(printing.jobs[0].pdf);
    EXPECT_TRUE(text.contains("Ada Obi") && text.contains("#0001")) << text.toStdString();
    EXPECT_TRUE(messages.empty());
}

TEST_F(StatementPage, SharePdfHandsOverTheNamedFile)
{
    store({{"0001", localAt(2025, 3, 2, 9), 4000}});
    open();
    button("sharePdfButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !page->busy(); }));
    ASSERT_EQ(share.shared.size(), 1u);
    const auto settings = app.container.read(documents::documentSettingsProvider);
    // The shared file has the print job's name with ".pdf" added.
    EXPECT_EQ(share.shared[0].fileName, documents::statementFileName(*page->shownStatement(), settings) + ".pdf");
    // A PDF starts with these characters, so this tells a real document from empty or wrong bytes.
    EXPECT_TRUE(share.shared[0].bytes.startsWith("%PDF"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(StatementPage, WhatsAppSendsTheTotalsToTheStoredPhone)
{
    store({{"0001", localAt(2025, 3, 2, 9), 5000, false, {{localAt(2025, 3, 2, 9), "cash", 2000}}}});
    open();
    button("statementWhatsAppButton")->click();
    // The link is opened within the click itself, so it can be checked without pumping events.
    EXPECT_FALSE(page->busy()) << "no busy flag for a chat";
    ASSERT_EQ(urls.opened.size(), 1u);
    const QUrl url = urls.opened.front();
    EXPECT_EQ(url.host() + url.path(), "wa.me/2348031234567");
    // The message differs from the totals card in two ways: it greets by first name, and payments
    // have no minus sign. 5000 - 2000 gives the 3000 owed.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded).toStdString(),
              "Hello Ada,\n"
              "Your statement from My Laundry for 1 Mar 2025 – 20 Mar 2025:\n"
              "Orders (1): ₦5,000\n"
              "Payments received: ₦2,000\n"
              "Balance owed: ₦3,000\n"
              "Thank you.");
}

// The second store() happens while the page is open, so the page has to notice the change by
// itself. The new order adds 1000 and its payment takes off 6000: 5000 + 1000 - 6000 = 0.
TEST_F(StatementPage, ALaterPaymentShowsWithoutLeavingThePage)
{
    store({{"0001", localAt(2025, 3, 2, 9), 5000}});
    open();
    EXPECT_EQ(totals().back().second, "₦5,000");
    store({{"0002", localAt(2025, 3, 20, 9), 1000, false, {{localAt(2025, 3, 20, 10), "pos", 6000}}}});
    // The rows may be missing for a moment while the page redraws, so emptiness is tested before
    // back() is used.
    ASSERT_TRUE(pumpUntil([&] { return !totals().empty() && totals().back().first == "Balance owed on 20 Mar 2025" &&
                                       totals().back().second == "₦0"; }));
    EXPECT_EQ(cardTitle("statementReceipts"), "Receipts (1)");
}

TEST_F(StatementPage, DrawnWholeInBothThemes)
{
    // The January order only feeds the opening balance. The others bring a paid order, a cancelled
    // one, a refund and an item text too long for its row.
    store({{"0001", localAt(2025, 1, 10, 9), 7000},
           {"0002", localAt(2025, 3, 2, 9), 4000, false, {{localAt(2025, 3, 2, 9), "cash", 4000}}, "Shirt"},
           {"0003", localAt(2025, 3, 3, 9), 9000, true},
           {"0004", localAt(2025, 3, 4, 9), 12500, false,
            {{localAt(2025, 3, 4, 9), "transfer", 5000}, {localAt(2025, 3, 6, 9), "cash", -500}},
            "Agbada with very long embroidered sleeves and a matching cap that goes on and on past two lines of text"}});
    test::inBothThemes([&](bool dark) {
        open();
        pumpEvents(20);
        EXPECT_EQ(test::clippedTexts(page), std::vector<std::string>{});
        test::saveShot(page, std::string("statement-page-") + (dark ? "dark" : "light"));
        // Narrower, the long items wrap to two lines and end in "…"; each list stays as tall as
        // its rows, so no row is cut off at the card's foot.
        for (int width : {800, 420}) {
            SCOPED_TRACE(width);
            window.resize(width, 760);
            pumpEvents(20);
            for (const char* name : {"statementInvoicesList", "statementReceiptsList"}) {
                auto* list = shown<customers::ui::StatementRowsView>(name);
                ASSERT_NE(list, nullptr);
                // The list must be exactly as tall as its rows need at this width, so it neither
                // scrolls inside the card nor leaves a gap.
                EXPECT_EQ(list->height(), list->contentHeight(list->viewport()->width())) << name;
                const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
                EXPECT_LE(list->visualRect(last).bottom(), list->viewport()->height()) << name;
            }
            auto* invoices = shown<customers::ui::StatementRowsView>("statementInvoicesList");
            // Row 2 is order 0004, because the January order lies outside the dates and the list
            // starts with 0002.
            const QModelIndex longRow = invoices->model()->index(2, 0);
            // Asks the row's delegate where it places the texts in this rectangle, so wrapping can
            // be checked without reading pixels.
            const auto drawn = invoices->rowDelegate()->layout(invoices->visualRect(longRow), longRow);
            if (width == 420) {
                ASSERT_EQ(drawn.detailLines.size(), 2);
                // 0x2026 is the ellipsis character: the second line ends in it when the text would
                // need a third.
                EXPECT_TRUE(drawn.detailLines.back().endsWith(QChar(0x2026))) << drawn.detailLines.back().toStdString();
                EXPECT_LE(drawn.note.right(), invoices->viewport()->width());
                EXPECT_LT(drawn.detail.front().right(), drawn.note.left()) << "the items stop before the amounts";
                test::saveShot(page, std::string("statement-page-narrow-") + (dark ? "dark" : "light"));
            }
        }
        // Puts back the width and takes the page off the stack, so the second theme starts from
        // the same window as the first.
        window.resize(800, 760);
        nav->pop();
        pumpEvents(5);
    });
}

} // namespace
