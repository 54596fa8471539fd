/*
 * Checks the report body built from one set of figures: the headline cards, the bar and list
 * sections, the layout at several widths, and the lists of unpaid and uncollected orders. Tests
 * fill a data struct by hand, build a widget from it, and read the result back through child
 * widgets found by type or object name. Small helpers flatten those children into "label=value"
 * strings, so one comparison covers texts, order and absent rows. Tests that measure geometry show
 * the host and pump events first, because layout and fitting need them.
 */
#include "backoffice/ui/owed_and_waiting_section.h"
#include "backoffice/ui/report_figure_card.h"
#include "backoffice/ui/report_sections.h"
#include "backoffice/ui/report_sections_rows.h"
#include "backoffice/ui/reports_screen_body.h"
#include "kit/clamped_text.h"
#include "kit/section_card.h"
#include "shell/formatters.h"
#include "support/dialog_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace vp::backoffice::ui {
namespace {

using test::pumpEvents;

QStringList barLabels(const QWidget* section)
{
    // findChildren follows the order of the child widgets, so comparing this list also checks the
    // order of the bars.
    QStringList labels;
    for (auto* row : section->findChildren<ShareBarRow*>())
        labels << row->label() + "=" + row->shownWidget()->text();
    return labels;
}

QStringList plainLines(const QWidget* section)
{
    QStringList lines;
    // Both inner labels must exist in each line, as the results of findChild are used directly.
    for (auto* line : section->findChildren<QWidget*>("reportPlainLine"))
        lines << line->findChild<QLabel*>("reportPlainLineLabel")->text() + "=" +
                     line->findChild<QLabel*>("reportPlainLineValue")->text();
    return lines;
}

bool saysNothing(const QWidget* section)
{
    auto* none = section->findChild<QLabel*>("reportNothing");
    // False both when the label is absent and when it says something else.
    return none && none->text() == "Nothing in this period";
}

ReportData dayOfTrade()
{
    // The figures agree with each other, so change them together. Services 9000, fees 1000 and
    // packages 1000, less 700 discounts, make the 10,300 sales. The staff amounts add up to the
    // 8,500 money in, and the order types to the 4 orders. The cheque and the service at 0 are
    // there to be left out of the bars.
    ReportData d;
    d.orders = 4;
    d.sales = 10'300;
    d.pieces = 9;
    d.collected = 2;
    d.moneyIn = {{"cash", 6000}, {"pos", 2000}, {"cheque", 500}};
    d.turnaroundHours = 30.0;
    d.topCustomers = {{"Ada", 6000}, {"Bola", 3000}};
    d.topItems = {{"Shirt", 6}, {"Trousers", 3}};
    d.moneyByStaff = {{"Chi", 5500}, {"Not recorded", 3000}};
    d.discounts = 700;
    d.clothesByService = {{"Wash & Iron", 7000}, {"Dry Clean", 2000}, {"Iron Only", 0}};
    d.fees = {{"pickup", 1000}};
    d.packagesSold = 1;
    d.packageSales = 1000;
    d.coveredPieces = 1;
    d.ordersByType = {{"walkin", 3}, {"pickup", 1}};
    return d;
}

TEST(ReportSections, ShareFractionIsClampedAndEmptyWithoutATotal)
{
    // Results stay within 0 to 1, and a total of zero or less gives 0, so nothing is divided by
    // zero. 150 of 100 is held at 1, and -5 of 100 at 0.
    const struct {
        std::int64_t amount, total;
        double fraction;
    } cases[] = {{50, 100, 0.5}, {150, 100, 1.0}, {-5, 100, 0.0}, {5, 0, 0.0}, {5, -10, 0.0}, {0, 100, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(shareFraction(c.amount, c.total), c.fraction) << c.amount << "/" << c.total;
}

TEST(ReportSections, FiguresCompareWithTheRangeBefore)
{
    // 1120 against 1000 is up 12%. 995 against 1000 is down 0.5%, which is shown rounded to 1%.
    ReportData now;
    now.moneyIn = {{"cash", 1120}};
    now.sales = 995;
    ReportData before;
    before.moneyIn = {{"cash", 1000}};
    before.sales = 1000;
    const auto figures = reportFigures(now, &before, "yesterday", std::nullopt);
    // Asserted because the cards are read by index below. With an unknown owed total the card is
    // missing altogether, so later cards move up one place.
    ASSERT_EQ(figures.size(), 5u) << "no owed card while the owed total is unknown";
    EXPECT_EQ(figures[0].title, "Money in");
    EXPECT_EQ(figures[0].subtitle, "Up 12% on yesterday");
    EXPECT_EQ(figures[1].subtitle, "Down 1% on yesterday");

    // Without an earlier range the subtitles fall back to fixed captions. An owed total of 0 is
    // known, so its card appears, but it is highlighted only once something is owed.
    const auto alone = reportFigures(now, nullptr, "yesterday", std::int64_t{0});
    ASSERT_EQ(alone.size(), 6u);
    EXPECT_EQ(alone[0].subtitle, "Payments received");
    EXPECT_EQ(alone[1].subtitle, "Value of orders taken");
    EXPECT_EQ(alone[3].title, "Owed to you");
    EXPECT_FALSE(alone[3].highlighted);
    EXPECT_TRUE(reportFigures(now, nullptr, "yesterday", std::int64_t{5})[3].highlighted);
}

TEST(ReportSections, TodayWithNoActivity)
{
    const ReportData none;
    // An earlier range with nothing in it gives no base for a percentage, so the fixed captions
    // are expected although a range is passed.
    const ReportData yesterday;
    const auto figures = reportFigures(none, &yesterday, "yesterday", std::int64_t{0});
    std::vector<std::tuple<std::string, std::string, std::string>> shown;
    for (const auto& f : figures)
        shown.emplace_back(f.title, f.value, f.subtitle);
    EXPECT_EQ(shown, (std::vector<std::tuple<std::string, std::string, std::string>>{
                         {"Money in", "\u20a60", "Payments received"},
                         {"Sales", "\u20a60", "Value of orders taken"},
                         {"Orders", "0", "0 pieces \u00b7 average \u20a60"},
                         {"Owed to you", "\u20a60", "All unpaid balances"},
                         {"Collected", "0", "orders picked up or delivered"},
                         {"Turnaround", "\u2014", "average, drop-off to ready"},
                     }));

    // The three payment methods keep their bars at zero, unlike the sold section, which falls back
    // to its "nothing" text.
    EXPECT_EQ(barLabels(new MoneyInSection(none)), (QStringList{"Cash=\u20a60", "POS=\u20a60", "Transfer=\u20a60"}));
    SoldSection sold(none);
    EXPECT_TRUE(saysNothing(&sold));
    OrdersSection orders(none);
    EXPECT_TRUE(barLabels(&orders).isEmpty());
    // With no orders the type bars go, but these two lines stay.
    EXPECT_EQ(plainLines(&orders), (QStringList{"Pieces=0", "Collected=0"}));
    for (const char* title : {"Top customers", "Most common items"}) {
        TopListSection list(title, {}, true);
        EXPECT_TRUE(saysNothing(&list)) << title;
    }
    // One day is one point: no chart.
    ReportSummaryCards body(none, &yesterday, "yesterday", 0);
    EXPECT_EQ(body.findChild<QWidget*>("reportChart"), nullptr);
}

TEST(ReportSections, SectionsOfADayOfTrade)
{
    const ReportData d = dayOfTrade();
    MoneyInSection money(d);
    // The cheque counts in the total but has no line; staff follow a divider.
    EXPECT_EQ(money.findChild<QLabel*>("reportSectionTotal")->text(), "\u20a68,500");
    EXPECT_EQ(barLabels(&money), (QStringList{"Cash=\u20a66,000", "POS=\u20a62,000", "Transfer=\u20a60",
                                              "Chi=\u20a65,500", "Not recorded=\u20a63,000"}));
    EXPECT_NE(money.findChild<QLabel*>("takenByHeading"), nullptr);

    SoldSection sold(d);
    EXPECT_EQ(sold.findChild<QLabel*>("reportSectionTotal")->text(), "\u20a610,300");
    // The service at 0 has no bar, while fees and packages follow the services as bars of their
    // own.
    EXPECT_EQ(barLabels(&sold), (QStringList{"Wash & Iron=\u20a67,000", "Dry Clean=\u20a62,000",
                                             "Pickup fees=\u20a61,000", "Packages=\u20a61,000 \u00b7 1 sold"}));
    // 7000 of 7000 + 2000 + 1000 fees + 1000 packages.
    EXPECT_DOUBLE_EQ(sold.findChildren<ShareBarRow*>()[0]->bar()->fraction(), 7000.0 / 11000.0);
    // Discounts get a row with a minus sign instead of a bar.
    EXPECT_EQ(sold.findChild<QWidget*>("discountsGiven")->findChild<QLabel*>("moneyRowAmount")->text(),
              "-\u20a6700");
    EXPECT_EQ(sold.findChild<QLabel*>("coveredPieces")->text(),
              "1 piece washed on packages (paid when the package was sold).");

    // The top list's bars run against the largest entry, not the sum.
    TopListSection customers("Top customers", d.topCustomers, true);
    EXPECT_EQ(barLabels(&customers), (QStringList{"Ada=\u20a66,000", "Bola=\u20a63,000"}));
    EXPECT_DOUBLE_EQ(customers.findChildren<ShareBarRow*>()[0]->bar()->fraction(), 1.0);
    EXPECT_DOUBLE_EQ(customers.findChildren<ShareBarRow*>()[1]->bar()->fraction(), 0.5);
    // The last argument chooses how values are written: true gave amounts of money for the
    // customers, false gives plain counts.
    TopListSection items("Most common items", d.topItems, false);
    EXPECT_EQ(barLabels(&items), (QStringList{"Shirt=6", "Trousers=3"}));

    // The average leaves package sales out: (9000 + 1000 - 700) / 4.
    EXPECT_EQ(averageOrder(d), 2325);
}

TEST(ReportSections, OrderTypesShowOnlyWhenTheyTellSomething)
{
    // Bars appear when at least two types have orders, or when the only one is not walk-in. The
    // map sorts "pickup" before "walkin", so the second case shows that bars are ordered by count
    // and not by key.
    const struct {
        const char* name;
        std::map<std::string, std::int64_t> byType;
        QStringList bars;
    } cases[] = {
        {"walk-in only", {{"walkin", 5}}, {}},
        {"after one pickup order", {{"walkin", 5}, {"pickup", 1}}, {"Walk-in=5", "Pickup=1"}},
        {"largest first", {{"walkin", 1}, {"pickup", 3}}, {"Pickup=3", "Walk-in=1"}},
        {"one type that is not walk-in", {{"pickup", 2}}, {"Pickup=2"}},
        {"a type at 0 is left out", {{"walkin", 4}, {"pickup", 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportData d;
        d.ordersByType = c.byType;
        // Keeps the order count equal to the sum of the types, as in real figures.
        for (const auto& [type, n] : c.byType)
            d.orders += n;
        d.cancelled = 2;
        d.cancelledValue = 3000;
        OrdersSection section(d);
        EXPECT_EQ(barLabels(&section), c.bars);
        // The cancelled line comes last, and its value is stated as outside sales.
        EXPECT_EQ(plainLines(&section).last(), "Cancelled=2 (\u20a63,000, not in sales)");
    }
}

TEST(ReportSections, CardsAndSectionsFollowTheWidth)
{
    const ReportData d = dayOfTrade();
    // 720 is the first width with three cards to a line and sections in pairs; at 719 there are
    // two cards and the sections are stacked.
    const struct {
        int width;
        int perLine;
        bool pairs;
    } cases[] = {{719, 2, false}, {720, 3, true}, {1000, 3, true}, {400, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget host;
        auto* body = new ReportSummaryCards(d, nullptr, "yesterday", 1500, &host);
        host.resize(c.width, 2000);
        // The host has no layout, so the body must be given its size by hand.
        body->setGeometry(0, 0, c.width, 2000);
        host.show();
        pumpEvents(10);
        EXPECT_EQ(body->cardsPerLine(), c.perLine);
        EXPECT_EQ(body->sectionsInPairs(), c.pairs);
        const auto& cards = body->cards();
        ASSERT_EQ(cards.size(), 6u);
        // Gaps of 12 px come off before dividing: at 720 that is (720 - 24) / 3 = 232. The check
        // allows 1 px because the division may leave a remainder, as at 719.
        const int expected = (c.width - 12 * (c.perLine - 1)) / c.perLine;
        for (auto* card : cards)
            EXPECT_NEAR(card->width(), expected, 1);
        // The first line holds perLine cards; the next starts below it.
        EXPECT_EQ(cards[static_cast<std::size_t>(c.perLine - 1)]->y(), cards[0]->y());
        // Index perLine is the first card of the second line. It must clear the first line by the
        // same 12 px gap and start at the same left edge.
        EXPECT_GE(cards[static_cast<std::size_t>(c.perLine)]->y(), cards[0]->y() + cards[0]->height() + 12);
        EXPECT_EQ(cards[static_cast<std::size_t>(c.perLine)]->x(), cards[0]->x());

        const auto& sections = body->sections();
        ASSERT_EQ(sections.size(), 5u);
        if (c.pairs) {
            EXPECT_EQ(sections[1]->y(), sections[0]->y());
            EXPECT_EQ(sections[1]->x(), sections[0]->x() + sections[0]->width() + 12);
            EXPECT_EQ(sections[3]->y(), sections[2]->y());
            EXPECT_EQ(sections[4]->x(), sections[0]->x());
            // The fifth section has no partner and keeps half the width instead of stretching:
            // (720 - 12) / 2 = 354.
            EXPECT_NEAR(sections[4]->width(), (c.width - 12) / 2, 1);
        } else {
            // Stacked sections each take the full width, every one starting lower than the one
            // before.
            for (std::size_t i = 1; i < sections.size(); ++i) {
                EXPECT_EQ(sections[i]->x(), 0);
                EXPECT_EQ(sections[i]->width(), c.width);
                EXPECT_GT(sections[i]->y(), sections[i - 1]->y());
            }
        }
        test::saveShot(&host, "report-body-" + std::to_string(c.width));
    }
}

TEST(ReportSections, FigureValueShrinksToFitInsteadOfBeingCut)
{
    QWidget host;
    auto* card = new ReportFigureCard("Money in", "\u20a6123,456,789,012", "Payments received", "payments", false, &host);
    card->setGeometry(0, 0, 140, 140);
    host.resize(140, 140);
    host.show();
    pumpEvents(10);
    // The fitted font depends on the widget's current width, so it is read only after events have
    // been pumped.
    const QFont fitted = card->valueWidget()->fittedFont();
    EXPECT_LT(fitted.pixelSize(), 26);
    EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(card->valueWidget()->text()), card->valueWidget()->width());
    card->setGeometry(0, 0, 600, 140);
    pumpEvents(10);
    // Widening the card brings back the full 26 px, so fitting must start again from that size and
    // not from the last shrunken one.
    EXPECT_EQ(card->valueWidget()->fittedFont().pixelSize(), 26);
}

// ---- Owed and waiting ----

orders::OrderWithCustomer orderRow(int i, std::string name = "")
{
    orders::OrderWithCustomer row;
    row.order.id = "order-" + std::to_string(i);
    row.order.number = std::to_string(100 + i);
    row.order.total = 5000;
    // The paid amount cycles through 0, 1000 and 2000, leaving 5000, 4000 or 3000 unpaid. Row 7
    // has 7 % 3 = 1, so 1000 is paid and 4000 is owed.
    row.order.paid = 1000 * (i % 3);
    row.order.readyAt = sql::DateTime::fromSeconds(1'700'000'000);
    row.customer.id = "customer-" + std::to_string(i);
    row.customer.name = name.empty() ? "Customer " + std::to_string(i) : name;
    row.customer.phone = "2348031234567";
    return row;
}

OwedAndWaiting rows(int owed, int waiting)
{
    OwedAndWaiting s;
    for (int i = 0; i < owed; ++i) {
        s.owedOrders.push_back(orderRow(i));
        // The total covers every owed row, including those past the number the section lists.
        // Waiting rows do not add to it, though they have unpaid balances too.
        s.owedTotal += s.owedOrders.back().order.total - s.owedOrders.back().order.paid;
    }
    for (int i = 0; i < waiting; ++i)
        s.waitingOrders.push_back(orderRow(100 + i));
    return s;
}

QString cardTitle(const QWidget* section, const char* card)
{
    // The named card must exist, as its title is read without a check.
    return section->findChild<kit::SectionCard*>(card)->titleLabel()->text();
}

TEST(OwedAndWaiting, ListsAreCutAtTwenty)
{
    // The limit cuts only what is listed: with 25 waiting, the title still says 25. At exactly 20
    // nothing is left over, so there is no "more" line.
    const struct {
        const char* name;
        int owed, waiting;
        int owedShown, waitingShown;
        const char* more; // the owed list's last line, if any
        const char* waitingTitle;
        bool remind;
    } cases[] = {
        {"25 of each", 25, 25, 20, 20, "and 5 more", "Ready but not collected for over 7 days (25)", true},
        {"exactly 20", 20, 20, 20, 20, nullptr, "Ready but not collected for over 7 days (20)", true},
        {"none", 0, 0, 0, 0, nullptr, "Ready but not collected for over 7 days (0)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first callback receives the id of the order to open; the second runs when the remind
        // button is pressed. Neither matters here, so both do nothing.
        OwedAndWaitingSection section(rows(c.owed, c.waiting), {[](const std::string&) {}, [] {}});
        EXPECT_EQ(section.findChildren<OrderEntry*>("owedOrderEntry").size(), c.owedShown);
        EXPECT_EQ(section.findChildren<OrderEntry*>("waitingOrderEntry").size(), c.waitingShown);
        QStringList more;
        for (auto* l : section.findChildren<QLabel*>("orderEntriesMore"))
            more << l->text();
        EXPECT_EQ(more, c.more ? QStringList{c.more} : QStringList{}) << "no further line for the waiting";
        EXPECT_EQ(cardTitle(&section, "owedCard"), "Money owed to you (all time)");
        EXPECT_EQ(cardTitle(&section, "waitingCard"), c.waitingTitle);
        EXPECT_EQ(section.findChild<QPushButton*>("remindThemButton") != nullptr, c.remind);
        QStringList nones;
        for (auto* l : section.findChildren<QLabel*>("orderEntriesNone"))
            nones << l->text();
        // Both lists are empty together in these cases, so the owed count alone decides. The owed
        // card's text comes first.
        EXPECT_EQ(nones, c.owed == 0 ? (QStringList{"No unpaid balances", "None"}) : QStringList{});
    }
}

TEST(OwedAndWaiting, EntriesShowTheOrderAndOpenIt)
{
    OwedAndWaiting summary = rows(1, 1);
    // The tags in the name must appear as typed, not as bold text, and the length forces a cut at
    // the width used below. Replacing the row does not update the total, so that is set again by
    // hand.
    summary.owedOrders[0] = orderRow(7, "<b>Adaeze</b> Okonkwo-Abernathy of the Very Long Family Name Indeed");
    summary.owedTotal = 5000 - 1000;
    // Declared before the host so that they outlive the section, whose callbacks hold references
    // to them.
    std::vector<std::string> opened;
    int reminded = 0;
    QWidget host;
    auto* section = new OwedAndWaitingSection(
        summary, {[&](const std::string& id) { opened.push_back(id); }, [&] { ++reminded; }}, &host);
    section->setGeometry(0, 0, 360, 600);
    host.resize(360, 600);
    host.show();
    pumpEvents(10);

    EXPECT_EQ(section->findChild<QLabel*>("owedTotal")->text(), "\u20a64,000");
    auto* owed = section->findChild<OrderEntry*>("owedOrderEntry");
    EXPECT_EQ(owed->titleText().toStdString(), "#107  <b>Adaeze</b> Okonkwo-Abernathy of the Very Long Family Name Indeed");
    EXPECT_EQ(owed->trailingText(), "\u20a64,000");
    auto* title = owed->findChild<kit::ClampedText*>("orderEntryTitle");
    // titleText gives the whole text even when the label on screen is cut, so the cut is checked
    // on the label itself, by its closing ellipsis.
    ASSERT_TRUE(title->isCut());
    EXPECT_TRUE(title->displayedLines().last().endsWith(QStringLiteral("\u2026")));
    auto* waiting = section->findChild<OrderEntry*>("waitingOrderEntry");
    EXPECT_EQ(waiting->trailingText().toStdString(),
              "Ready " + shell::formatLongDate(sql::DateTime::fromSeconds(1'700'000'000)));

    // A click is a press followed by a release at the same point. The release reports no buttons
    // held, as Qt does once the last one is up.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), owed->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), owed->mapToGlobal(QPointF(10, 10)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(owed, &press);
    QApplication::sendEvent(owed, &release);
    // Entries open from the keyboard as well: Return goes to the waiting entry, whose id is
    // order-100.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(waiting, &enter);
    // sendEvent returns only after delivery, so both ids are already recorded, the mouse click's
    // first.
    EXPECT_EQ(opened, (std::vector<std::string>{"order-7", "order-100"}));

    section->findChild<QPushButton*>("remindThemButton")->click();
    EXPECT_EQ(reminded, 1);
}

} // namespace
} // namespace vp::backoffice::ui
