/*
 * Drives the reports page against a fixture database, a settable clock and faked platform
 * services. Tests set the clock, the orders or the overridden report values first, then `open`
 * signs a user in, builds the page under a fresh host widget and pumps events. After that the
 * tests click period chips and poll the child widgets, found by object name, until the
 * asynchronous figures arrive. The chips decide the range, the range decides which report provider
 * is watched, and the caption, cards and chart follow from it. Hiding the page stops the watching
 * and showing it resumes it.
 */
#include "backoffice/ui/reports_screen.h"

#include "backoffice/report_providers.h"
#include "backoffice/ui/backoffice_screens.h"
#include "backoffice/ui/report_chart.h"
#include "backoffice/ui/report_figure_card.h"
#include "backoffice/ui/reports_screen_body.h"
#include "kit/clamped_text.h"
#include "kit/section_card.h"
#include "orders/order_creation.h"
#include "orders/ui/routes.h"
#include "kit/theme.h"
#include "shell/formatters.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <stdexcept>

namespace vp::backoffice::ui {
namespace {

using namespace vp::test;

// Shares one container, clock and screen registry between the page and the test body, so a test
// can save orders or move time while the page is live. Each test gets a new instance, so nothing
// carries over except application-wide state such as the theme.
class ReportsScreenTest : public testing::Test, public AppFixture {
public:
    // The fakes go into the container before anything else, so no later step can reach a real
    // platform service. The three users share a PIN and differ in role, which is what the access
    // tests turn on.
    ReportsScreenTest()
    {
        fakes.install(container);
        owner = addUser("Ada", "owner", "1234");
        manager = addUser("Mo", "manager", "1234");
        cashier = addUser("Chi", "cashier", "1234");
        shell::ui::registerShellScreens(screens);
        registerBackofficeScreens(screens);
    }
    // Deleting the host deletes the page inside it. This runs before the registry and the
    // container are destroyed, so the page never outlives what it was built from.
    ~ReportsScreenTest() override { delete host; }

    // Read from the fixture's clock, not the system's, so expected ranges move together with
    // `clock.set`.
    sql::DateTime now() const { return sql::DateTime::fromMs(clock.nowMs()); }

    // The page as the home shell holds it: built at once, shown when `shown`.
    ReportsScreen* open(const db::User& user, bool shown = true)
    {
        // A second call in the same test destroys the first page along with its host, so pointers
        // from the earlier call must not be used afterwards.
        signIn(user);
        delete host;
        host = new QWidget;
        host->resize(900, 900);
        auto* screen = new ReportsScreen(screenContext(container, user, screens), host);
        screen->resize(900, 900);
        if (shown)
            host->show();
        pumpEvents(20);
        return screen;
    }

    // Counts hidden cards too and keeps the order in which `findChildren` meets them, so comparing
    // the result checks both the set of cards and their sequence. `figure` further down looks at
    // visible cards only.
    static std::vector<std::string> figureTitles(QWidget* screen)
    {
        std::vector<std::string> titles;
        for (auto* card : screen->findChildren<ReportFigureCard*>())
            titles.push_back(card->titleWidget()->text().toStdString());
        return titles;
    }
    // A missing card gives a readable sentence instead of a null dereference, so a failed
    // comparison names the title that was sought.
    static QString subtitleOf(QWidget* screen, const QString& title)
    {
        for (auto* card : screen->findChildren<ReportFigureCard*>())
            if (card->titleWidget()->text() == title)
                return card->subtitleWidget()->text();
        return "(no card " + title + ")";
    }
    static QString caption(QWidget* screen) { return screen->findChild<QLabel*>("reportRangeCaption")->text(); }
    static QPushButton* chip(QWidget* screen, Period p)
    {
        // Chips carry the period's name as their object name. The length is passed along with the
        // pointer, so the conversion does not depend on a terminating zero.
        return screen->findChild<QPushButton*>(QString::fromUtf8(periodName(p).data(), periodName(p).size()));
    }

    FakePlatform fakes;
    shell::ui::ScreenRegistry screens;
    // Both recorders take the registry in their initialisers, so `screens` has to stay declared
    // above them.
    RecordedRoute<orders::ui::OrderPage> orderPages{screens};
    RecordedRoute<orders::ui::RemindersPage> reminders{screens};
    db::User owner, manager, cashier;
    QWidget* host = nullptr;
};

TEST_F(ReportsScreenTest, OnlyOwnersAndManagersHaveTheTab)
{
    // The user pointers refer to fixture members, which outlive the table.
    const struct {
        const db::User* user;
        bool tab;
    } cases[] = {{&owner, true}, {&manager, true}, {&cashier, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user->role);
        std::vector<std::string> ids;
        for (const auto& tab : screens.tabsFor(*c.user))
            ids.push_back(tab.id);
        // Whole lists are compared, so an extra tab or a changed order fails too: reports comes
        // before more, and a cashier has more alone.
        EXPECT_EQ(ids, c.tab ? (std::vector<std::string>{"reports", "more"}) : std::vector<std::string>{"more"});
        bool f5 = false;
        for (const auto& s : screens.shortcutsFor(*c.user))
            f5 = f5 || s.id == "refresh_reports";
        EXPECT_EQ(f5, c.tab);
    }
}

// A cashier's page is still built, but holds only the refusal: no period chips, no body and no
// watched report, so nothing is read on that user's behalf.
TEST_F(ReportsScreenTest, AnyoneElseIsToldWhoMaySeeThem)
{
    auto* screen = open(cashier);
    auto* refused = screen->findChild<QLabel*>("reportsRefused");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->text(), "Only the owner or a manager can see the reports.");
    EXPECT_EQ(screen->findChild<QWidget*>("reportPeriods"), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>("reportBody"), nullptr);
    EXPECT_FALSE(screen->watching());
}

TEST_F(ReportsScreenTest, TodayWithNoActivity)
{
    auto* screen = open(manager);
    // The body, the owed section and the full set of cards are awaited separately because they
    // need not appear in the same event round. Checking the titles after the first wait alone
    // could see a partial set.
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QWidget*>("reportBody") != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QWidget*>("owedAndWaitingSection") != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return figureTitles(screen).size() == 6; }));
    EXPECT_EQ(figureTitles(screen), (std::vector<std::string>{"Money in", "Sales", "Orders", "Owed to you",
                                                              "Collected", "Turnaround"}));
    EXPECT_EQ(subtitleOf(screen, "Money in"), "Payments received");
    EXPECT_EQ(caption(screen).toStdString(), shell::formatLongDate(startOfLocalDay(localDay(now()))));
    EXPECT_TRUE(chip(screen, Period::today)->isChecked());
    EXPECT_EQ(screen->findChild<QWidget*>("reportChart"), nullptr) << "one day is one point";
    // Both order lists on the page show their own empty notice, hence two labels with the same
    // name.
    EXPECT_EQ(screen->findChildren<QLabel*>("orderEntriesNone").size(), 2);
    saveShot(host, "reports-today-empty");
}

TEST_F(ReportsScreenTest, ComparesWithTheDayBefore)
{
    // Taken before the next line, where a local named `now` hides the method of that name for the
    // rest of the test.
    const ReportRange today = periodRange(Period::today, now());
    ReportData now;
    now.moneyIn = {{"cash", 1120}};
    ReportData before;
    before.moneyIn = {{"cash", 1000}};
    container.overrideWithValue(reportProvider(today), ReportValue::data(now));
    // Overrides are keyed by range, so the page finds these values only if it works out the same
    // two ranges from the same clock. They are set before `open` because the page starts reading
    // as soon as it shows.
    container.overrideWithValue(reportProvider(previousRange(today)), ReportValue::data(before));
    auto* screen = open(owner);
    ASSERT_TRUE(pumpUntil([&] { return !figureTitles(screen).empty(); }));
    // 1120 against 1000 is 120 more, and 120 / 1000 gives 12%.
    EXPECT_EQ(subtitleOf(screen, "Money in"), "Up 12% on yesterday");
}

TEST_F(ReportsScreenTest, AFailedReportLeavesTheChipsAndCaptionUsable)
{
    const ReportRange today = periodRange(Period::today, now());
    // Only today's range is made to fail. Yesterday's provider stays real, so switching chips must
    // lead to a working report.
    container.overrideWithValue(reportProvider(today),
                                ReportValue::error(std::make_exception_ptr(std::runtime_error("disk I/O error"))));
    auto* screen = open(manager);
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QLabel*>("asyncErrorText") != nullptr; }));
    EXPECT_EQ(screen->findChild<QLabel*>("asyncErrorText")->text(), "Something went wrong: disk I/O error");

    chip(screen, Period::yesterday)->click();
    pumpEvents(20);
    EXPECT_TRUE(chip(screen, Period::yesterday)->isChecked());
    EXPECT_FALSE(chip(screen, Period::today)->isChecked());
    EXPECT_EQ(caption(screen).toStdString(), shell::formatLongDate(periodRange(Period::yesterday, now()).start));
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QWidget*>("reportBody") != nullptr; }));
    // Visibility is tested, not existence, since an error label may stay in the widget tree after
    // its part of the page has been hidden.
    for (auto* error : screen->findChildren<QLabel*>("asyncErrorText"))
        EXPECT_FALSE(error->isVisibleTo(screen)) << "only the report of the failed range";
}

TEST_F(ReportsScreenTest, AHiddenPageWatchesNothingUntilItShows)
{
    auto* screen = open(manager, false);
    EXPECT_FALSE(screen->watching()) << "built behind another tab";
    host->show();
    pumpEvents(10);
    EXPECT_TRUE(screen->watching());
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QWidget*>("reportBody") != nullptr; }));
    // Kept to compare by address later: the same body widget must survive hiding and showing, not
    // an equal one built anew.
    QWidget* shown = screen->findChild<QWidget*>("reportBody");

    screen->hide();
    pumpEvents(10);
    EXPECT_FALSE(screen->watching());
    // Shown again: the figures stay in place while they load afresh.
    screen->show();
    // Checked without pumping events, so watching has to resume within the show event itself.
    EXPECT_TRUE(screen->watching());
    EXPECT_EQ(screen->findChild<QWidget*>("reportBody"), shown);
    // Time for the fresh load to finish. The body must still be there afterwards, whichever widget
    // now holds it.
    pumpEvents(50);
    EXPECT_NE(screen->findChild<QWidget*>("reportBody"), nullptr);
}

TEST_F(ReportsScreenTest, PickedDaysShowMonthByMonthFromAHundredDays)
{
    auto* screen = open(owner);
    const QDate today = localDay(now());
    std::optional<kit::DateRangeRequest> asked;
    std::optional<kit::DayRange> answer;
    screen->setDatePicker([&](QWidget*, const kit::DateRangeRequest& request,
                              std::function<void(std::optional<kit::DayRange>)> done) {
        asked = request;
        done(answer);
    });

    // Dismissed: nothing changes.
    chip(screen, Period::custom)->click();
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->first.date(), QDate(2024, 1, 1));
    EXPECT_EQ(asked->last.date(), today);
    EXPECT_EQ(asked->initial.first.date(), today);
    EXPECT_EQ(asked->initial.last.date(), today) << "today's range ends at the next midnight";
    EXPECT_EQ(screen->choice().period, Period::today);
    EXPECT_TRUE(chip(screen, Period::today)->isChecked());
    EXPECT_FALSE(chip(screen, Period::custom)->isChecked());

    // Both ends count, so today and the 99 days before it make exactly 100 days, the shortest
    // range charted by month.
    answer = kit::DayRange{today.addDays(-99).startOfDay(), today.startOfDay()};
    chip(screen, Period::custom)->click();
    EXPECT_EQ(screen->choice().period, Period::custom);
    EXPECT_TRUE(chip(screen, Period::custom)->isChecked());
    EXPECT_EQ(caption(screen).toStdString(), shell::formatLongDate(startOfLocalDay(today.addDays(-99))) + " \u2013 " +
                                                 shell::formatLongDate(startOfLocalDay(today)));
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<ReportChartSection*>() != nullptr; }));
    auto* chart = screen->findChild<ReportChartSection*>();
    EXPECT_EQ(chart->findChild<kit::SectionCard*>()->titleLabel()->text(), "Month by month");
    EXPECT_TRUE(chart->plot()->points().front().isMonth);
    saveShot(host, "reports-100-days");
}

// A walk-in order for a new customer, taken in at the clock's time with its deposit.
std::string saveOrder(AppFixture& app, const db::User& by, const std::string& name, const std::string& item,
                      const std::string& service, std::int64_t price, std::int64_t qty, std::int64_t deposit,
                      const std::string& method)
{
    const sql::DateTime readyBy = sql::DateTime::fromMs(app.clock.nowMs() + 86'400'000);
    return app.query<std::string>([=](sql::Connection& c) {
        db::CustomersCompanion customer;
        customer.name = name;
        customer.phone = std::string("2348031234567");
        orders::NewOrder o;
        o.userId = by.id;
        // The customer goes in first because the order needs its id. Each call adds a new
        // customer, even though the phone number repeats.
        o.customerId = c.insertReturning(customer).id;
        o.orderType = "walkin";
        o.deposit = deposit;
        o.depositMethod = method;
        o.readyBy = readyBy;
        orders::DraftLine line;
        line.itemName = item;
        line.serviceName = service;
        line.unitPrice = price;
        line.qty = qty;
        // A single line makes the order's value simply price times quantity: 2000 at quantity 2 is
        // 4000.
        o.lines = {line};
        return orders::createOrder(c, o);
    });
}

// Hidden cards are skipped, and an empty string comes back when no visible card has the title, so
// this can be polled while the page is still loading.
QString figure(QWidget* screen, const QString& title)
{
    for (auto* card : screen->findChildren<ReportFigureCard*>())
        if (card->titleWidget()->text() == title && card->isVisibleTo(screen))
            return card->valueWidget()->text();
    return {};
}

TEST_F(ReportsScreenTest, FollowsTheOrdersSavedWhileItShows)
{
    const std::int64_t base = clock.nowMs();
    // Orders take their date from the clock, so it is wound back two days, then one, and returned
    // to `base` before the page opens.
    clock.set(base - 2 * 86'400'000);
    saveOrder(*this, manager, "Ada Obi", "Shirt", "Wash & Iron", 2000, 2, 1000, "cash");
    clock.set(base - 86'400'000);
    saveOrder(*this, owner, "Bola Ade", "Suit", "Dry Clean", 6000, 1, 6000, "pos");
    clock.set(base);

    auto* screen = open(manager);
    chip(screen, Period::thisMonth)->click();
    // Money in adds the deposits, 1000 + 6000 = 7000, while sales add the full prices, 4000 + 6000
    // = 10000. The sums count on both earlier days lying in the same month as `base`.
    ASSERT_TRUE(pumpUntil([&] { return figure(screen, "Money in") == "\u20a67,000"; })) << figure(screen, "Money in").toStdString();
    EXPECT_EQ(figure(screen, "Sales"), "\u20a610,000");
    EXPECT_EQ(figure(screen, "Orders"), "2");
    const int days = localDay(now()).day();
    // On the first of the month the range is a single day, which has no chart. Otherwise there is
    // one point for each day so far, for example 15 on the 15th.
    if (days >= 2) {
        auto* chart = screen->findChild<ReportChartSection*>();
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->plot()->points().size(), static_cast<std::size_t>(days));
        EXPECT_EQ(chart->findChild<QLabel*>("reportChartBusiest")->text().toStdString(),
                  "Busiest: " + shell::formatLongDate(startOfLocalDay(localDay(now()).addDays(-1))) + " (\u20a66,000)");
    }

    // Saved while the page shows: the figures follow.
    saveOrder(*this, manager, "Chi Eze", "Shirt", "Wash & Iron", 2000, 1, 500, "transfer");
    // The new deposit of 500 lifts 7000 to 7500 with no click or refresh.
    ASSERT_TRUE(pumpUntil([&] { return figure(screen, "Money in") == "\u20a67,500"; })) << figure(screen, "Money in").toStdString();

    // Saved behind another tab: nothing is read until the page shows again.
    screen->hide();
    saveOrder(*this, manager, "Dayo Lee", "Shirt", "Wash & Iron", 2000, 1, 2000, "cash");
    pumpEvents(50);
    EXPECT_FALSE(screen->watching());
    screen->show();
    // 7500 plus the 2000 saved while the page was hidden. Showing the page has to catch up on what
    // it missed.
    ASSERT_TRUE(pumpUntil([&] { return figure(screen, "Money in") == "\u20a69,500"; })) << figure(screen, "Money in").toStdString();
    pumpEvents(50);
    saveShot(host, "reports-this-month-light");

    // The theme belongs to the whole application, so it is set before the new page is built and
    // put back at the end. Opening again also destroys the page `screen` pointed to.
    kit::applyAppTheme(*qApp, true);
    auto* dark = open(owner);
    chip(dark, Period::thisMonth)->click();
    EXPECT_TRUE(pumpUntil([&] { return figure(dark, "Money in") == "\u20a69,500"; }));
    pumpEvents(50);
    saveShot(host, "reports-this-month-dark");
    kit::applyAppTheme(*qApp, false);
}

TEST_F(ReportsScreenTest, APresetPeriodMovesOnAtMidnight)
{
    const QDate today = localDay(now());
    const QDate tomorrow = today.addDays(1);
    // Half a second before midnight.
    clock.set(startOfLocalDay(tomorrow).ms - 500);
    auto* screen = open(manager);
    EXPECT_EQ(caption(screen).toStdString(), shell::formatLongDate(startOfLocalDay(today)));
    EXPECT_EQ(*screen->watchedRange(), periodRange(Period::today, now()));
    // One millisecond into the new day. No chip is clicked, so the page has to notice the change
    // of day by itself.
    clock.set(startOfLocalDay(tomorrow).ms + 1);
    ASSERT_TRUE(pumpUntil([&] { return caption(screen).toStdString() == shell::formatLongDate(startOfLocalDay(tomorrow)); }))
        << caption(screen).toStdString();
    EXPECT_EQ(*screen->watchedRange(), periodRange(Period::today, now()));

    // A picked range stays as picked.
    screen->setDatePicker([&](QWidget*, const kit::DateRangeRequest&, std::function<void(std::optional<kit::DayRange>)> done) {
        // The clock already stands in tomorrow, so the picked day is a past one. Passing another
        // midnight must leave it alone, where a preset would move on.
        done(kit::DayRange{today.startOfDay(), today.startOfDay()});
    });
    chip(screen, Period::custom)->click();
    clock.set(startOfLocalDay(tomorrow.addDays(1)).ms + 1);
    pumpEvents(50);
    EXPECT_EQ(caption(screen).toStdString(), shell::formatLongDate(startOfLocalDay(today)));
}

TEST_F(ReportsScreenTest, RefreshKeysActOnlyOnTheReportsPage)
{
    auto* screen = open(manager);
    const shell::ui::ScreenContext context = screenContext(container, manager, screens);
    // That a manager has this shortcut at all is checked by OnlyOwnersAndManagersHaveTheTab; here
    // only its behaviour matters.
    for (const auto& s : screens.shortcutsFor(manager)) {
        if (s.id != "refresh_reports")
            continue;
        EXPECT_EQ(s.keys, (std::vector<std::string>{"F5"}));
        QWidget other;
        // The return value tells whether the key was used: false for a page of another kind, true
        // for the reports page.
        EXPECT_FALSE(s.run(context, &other));
        EXPECT_TRUE(s.run(context, screen));
    }
    auto* refresh = screen->findChild<QToolButton*>("refreshReportsButton");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->toolTip(), "Refresh");
}

} // namespace
} // namespace vp::backoffice::ui
