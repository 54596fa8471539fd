/*
 * Builds statement PDFs, reads them back with PdfReader and checks the printed text, word
 * positions and page sizes. The PDF tests start from march(), add orders and payments with
 * invoice() and receipt(), and pass the result with the settings from shop() to the fixture's
 * build. afterLabel and amountsIn turn printed lines back into signed numbers, so sums can be
 * checked as a customer would check them. The fixture fixes the clock and sets the process-wide
 * currency and country, so keep must exist before its constructor body runs. File names are tested
 * apart, each case in its own time zone.
 */
#include "documents/statement_pdf.h"

#include "customers/statement_zone.h"
#include "documents/document_theme.h"
#include "documents/pdf_reader.h"
#include "documents/statement_layout.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;
using customers::CustomerStatement;
using customers::StatementInvoice;
using customers::StatementReceipt;
using sql::DateTime;

// Local time, because the statement's days are local ones. Ten in the morning lies well away from
// midnight, so the printed day is the one given.
DateTime localAt(QDate day, int hour = 10)
{
    return DateTime::fromMs(QDateTime(day, QTime(hour, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

CustomerStatement march(const std::string& name = "Ada Obi")
{
    CustomerStatement s;
    s.customer.name = name;
    s.customer.phone = "2348031234567";
    const auto range = customers::statementRangeOfDays({2025, 3, 1}, {2025, 3, 31});
    s.start = range.start;
    s.end = range.end;
    return s;
}

// total and paid are taken as given: nothing ties paid to the receipts, so a test that needs the
// two to agree must set both.
StatementInvoice invoice(const std::string& number, int day, std::string items, std::int64_t total,
                         std::int64_t paid, bool cancelled = false)
{
    return StatementInvoice{number, localAt({2025, 3, day}), std::move(items), total, paid, cancelled};
}

StatementReceipt receipt(const std::string& number, int day, const std::string& method, std::int64_t amount)
{
    return StatementReceipt{localAt({2025, 3, day}), number, method, amount};
}

// Many orders and payments, each with its own amounts.
CustomerStatement busyMonth(int orders)
{
    auto s = march();
    s.owedBefore = 1234;
    for (int i = 0; i < orders; ++i) {
        const std::string number = QString::number(1000 + i).toStdString();
        // Day 1 + i % 28 stays within March. For i = 5 this is order 1005 on 6 March, "2 Shirt, 1
        // Duvet", 1185 in all with 500 paid, and cancelled because 5 % 11 is 5. Orders with i = 0,
        // 3, 6 and so on are paid in full.
        s.invoices.push_back(invoice(number, 1 + i % 28, std::to_string(1 + i % 4) + " Shirt, 1 Duvet",
                                     1000 + 37 * i, i % 3 == 0 ? 1000 + 37 * i : 500, i % 11 == 5));
        if (i % 2 == 0)
            s.receipts.push_back(receipt(number, 1 + i % 28, i % 4 == 0 ? "cash" : "pos", 500 + 11 * i));
    }
    // A refund, so the payments' total is not just a sum of positive amounts.
    s.receipts.push_back(receipt("1000", 28, "cash", -300));
    return s;
}

DocumentSettings shop()
{
    DocumentSettings s;
    s.shopName = "Sparkle Cleaners";
    s.shopAddress = "12 Allen Avenue, Ikeja";
    s.shopPhone = "0803 123 4567";
    s.receiptFooter = "Thank you for your patronage!";
    return s;
}

class StatementPdf : public ::testing::Test {
protected:
    StatementPdf()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        shell::setCurrentCountry(shell::findCountry("NG"));
    }
    QByteArray build(const CustomerStatement& s, const DocumentSettings& settings = shop())
    {
        return buildStatementPdf(s, settings, clock);
    }

    test::KeepCurrencyAndCountry keep;
    // The date printed after "Made on" comes from this clock: 2 April 2025, after the period has
    // closed.
    ManualClock clock{localAt({2025, 4, 2}, 9).ms};
};

// The amounts of money in a line of text, in order.
std::vector<std::int64_t> amountsIn(const QString& line)
{
    // Text such as "-₦1,234" gives -1234. The dashes printed for a cancelled order hold no ₦, so
    // they add no amount, and a line without money gives an empty list.
    std::vector<std::int64_t> out;
    static const QRegularExpression money(QStringLiteral("(-?)₦([0-9,]+)"));
    for (auto it = money.globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        QString digits = m.captured(2);
        digits.remove(QLatin1Char(','));
        out.push_back((m.captured(1).isEmpty() ? 1 : -1) * digits.toLongLong());
    }
    return out;
}

// What follows a label on its line: the totals box shares lines with the column beside it.
QString afterLabel(const QStringList& lines, const QString& label)
{
    // The result starts with the label itself, which callers use to tell a credit from a debt. The
    // first match wins, and no match gives an empty string.
    for (const auto& l : lines)
        if (const auto at = l.indexOf(label); at >= 0)
            return l.mid(at);
    return {};
}

TEST_F(StatementPdf, AThreePageStatementAsAReaderSeesIt)
{
    // The smallest busy month whose orders' table runs on to a third page.
    std::optional<QByteArray> pdf;
    CustomerStatement s;
    // The number of rows on a page isn't fixed here, so the loop looks for it: 40, 44, 48 and so
    // on up to 400.
    for (int orders = 40; orders <= 400 && !pdf; orders += 4) {
        s = busyMonth(orders);
        s.receipts.clear();
        const QByteArray bytes = build(s);
        const test::PdfReader reader(bytes);
        // Order numbers start at 1000, so "#1" on the third page means order rows reached it.
        // value(2) gives an empty string when there are fewer pages.
        if (reader.pages() == 3 && reader.text().split(QLatin1Char('\f')).value(2).contains("#1"))
            pdf = bytes;
    }
    ASSERT_TRUE(pdf) << "some number of orders fills three pages";
    test::PdfReader r(*pdf);
    EXPECT_EQ(r.info("Title"), "Statement Ada Obi");
    EXPECT_TRUE(r.info("Page size").contains("(A4)")) << r.info("Page size").toStdString();
    for (int page = 1; page <= 3; ++page) {
        // The writer keeps page sizes in whole points.
        const auto [w, h] = r.pageSize(page);
        // A4 is 210 x 297 mm, and at 72 points to the inch that is 595.28 x 841.89.
        EXPECT_NEAR(w, 595.28, 0.5);
        EXPECT_NEAR(h, 841.89, 0.5);
    }
    const QStringList pages = r.text().split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QString text = pages[page - 1].simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of 3").arg(page))) << text.toStdString();
        EXPECT_TRUE(text.contains("Date Order Items Amount Paid Balance")) << "the header row on every page";
        EXPECT_TRUE(text.contains("Sparkle Cleaners · statement for Ada Obi · 1 Mar 2025 – 31 Mar 2025"));
        EXPECT_EQ(text.count("Page "), 1);
    }
    EXPECT_TRUE(pages[0].contains("STATEMENT"));
    EXPECT_FALSE(pages[1].contains("STATEMENT")) << "the heading stands on the first page only";
}

TEST_F(StatementPdf, TheTotalsAddUpAsPrinted)
{
    struct Case {
        const char* name;
        CustomerStatement statement;
    };
    auto refunds = march();
    // Received is 300 - 800 = -500, so the box prints a payments row of +₦500 and the balance is
    // 1000 + 500 = 1500.
    refunds.invoices = {invoice("0001", 3, "1 Shirt", 1000, 0)};
    refunds.receipts = {receipt("0001", 4, "cash", 300), receipt("0001", 5, "cash", -800)};
    auto credit = march();
    credit.owedBefore = -2500;
    credit.invoices = {invoice("0001", 3, "1 Shirt", 1000, 1000)};
    credit.receipts = {receipt("0001", 3, "transfer", 1000)};
    const std::vector<Case> cases = {
        {"a busy month over pages", busyMonth(70)},
        {"refunds above payments", refunds},
        {"credit carried in", credit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = test::PdfReader(build(c.statement)).lines();
        const auto joined = lines.join('\n');
        // amountsIn reads only one minus sign, so a doubled one would pass the sums below and has
        // to be caught here.
        EXPECT_FALSE(joined.contains("--")) << "a minus sign never doubles";
        std::int64_t owedBefore = 0;
        // The row is printed only when something was carried in; a carried-in credit stands
        // without a minus sign, marked by a word.
        if (c.statement.owedBefore != 0) {
            const QString owedLine = afterLabel(lines, "Owed before");
            const auto owed = amountsIn(owedLine);
            ASSERT_EQ(owed.size(), 1u);
            owedBefore = owedLine.contains("credit") ? -owed[0] : owed[0];
        }
        const auto orders = amountsIn(afterLabel(lines, "Orders ("));
        const auto payments = amountsIn(afterLabel(lines, "Payments received"));
        // The balance stands under one of two labels, chosen by its sign. A credit is printed as a
        // positive amount, so it is negated below before the sums are compared.
        const QString balanceLine = afterLabel(lines, "Credit on ").isEmpty() ? afterLabel(lines, "Balance owed on ")
                                                                              : afterLabel(lines, "Credit on ");
        const auto balance = amountsIn(balanceLine);
        ASSERT_EQ(orders.size(), 1u);
        ASSERT_EQ(payments.size(), 1u);
        ASSERT_EQ(balance.size(), 1u) << balanceLine.toStdString();
        const std::int64_t signedBalance = balanceLine.startsWith("Credit") ? -balance[0] : balance[0];
        // The box's rows as printed: owed before, orders, and payments shown with their sign.
        EXPECT_EQ(owedBefore + orders[0] + payments[0], signedBalance);
        EXPECT_EQ(signedBalance, customers::closingBalance(c.statement));

        // The Amount column of the orders adds up to its totals row.
        std::int64_t amounts = 0;
        std::optional<std::int64_t> total;
        for (const auto& line : lines) {
            const auto money = amountsIn(line);
            // Order rows show amount, paid and balance. A cancelled order shows dashes and a
            // payment row a single amount, so asking for three amounts keeps both out of the sum.
            if (line.contains(QRegularExpression("#\\d+")) && money.size() == 3)
                amounts += money[0];
            if (line.startsWith("Total ") && !line.startsWith("Total received") && money.size() == 3)
                total = money[0];
        }
        ASSERT_TRUE(total);
        EXPECT_EQ(amounts, *total);
        EXPECT_EQ(*total, orders[0]);
    }
}

TEST_F(StatementPdf, EdgeCasesOfTheLayout)
{
    struct Case {
        const char* name;
        CustomerStatement statement;
        std::string bankDetails;
        std::vector<QString> shown;
        std::vector<QString> notShown;
    };
    auto empty = march();
    auto cancelled = march();
    // Two of the three are cancelled, so the box counts one order of ₦700. The empty items text of
    // 0002 must leave no empty brackets behind.
    cancelled.invoices = {invoice("0001", 3, "3 Shirt", 3000, 0, true), invoice("0002", 4, "", 500, 0, true),
                          invoice("0003", 5, "1 Tie", 700, 0)};
    auto overpaid = march();
    // Paid is 500 above the total, yet the row's balance stops at ₦0 rather than going below.
    overpaid.invoices = {invoice("0001", 3, "1 Coat", 1000, 1500)};
    auto refund = march();
    refund.invoices = {invoice("0001", 3, "1 Coat", 1000, 0)};
    // 1000 - 400 + 50 makes 650 received, which leaves 350 of the 1000 owed. "Mobile money" is
    // printed as written, while "cash" becomes "Cash".
    refund.receipts = {receipt("0001", 3, "cash", 1000), receipt("0001", 4, "cash", -400),
                       receipt("0001", 5, "Mobile money", 50)};
    auto owing = march();
    owing.invoices = {invoice("0001", 3, "1 Coat", 1000, 0)};
    auto settled = march();
    settled.invoices = {invoice("0001", 3, "1 Coat", 1000, 1000)};
    settled.receipts = {receipt("0001", 3, "pos", 1000)};
    auto oneDay = march();
    const auto day = customers::statementRangeOfDays({2025, 3, 3}, {2025, 3, 3});
    oneDay.start = day.start;
    oneDay.end = day.end;
    oneDay.owedBefore = 900;

    const std::vector<Case> cases = {
        {"nothing in the period", empty, "",
         {"No orders in this period.", "No payments in this period.", "Orders (0) ₦0", "Payments received ₦0",
          "Balance owed on 31 Mar 2025 ₦0"},
         {"Date Order", "Owed before", "Pay by transfer"}},
        {"cancelled orders", cancelled, "",
         {"#0001 Cancelled (3 Shirt) – – –", "#0002 Cancelled – – –", "Orders (1) ₦700", "Total ₦700 ₦0 ₦700"},
         {"₦3,000"}},
        {"paid more than the total", overpaid, "", {"#0001 1 Coat ₦1,000 ₦1,500 ₦0"}, {}},
        {"a refund and another method", refund, "",
         {"Refund · Cash -₦400", "Cash ₦1,000", "Mobile money ₦50", "Total received ₦650",
          "Payments received -₦650", "Balance owed on 31 Mar 2025 ₦350"},
         {}},
        {"bank details with an empty line while owed", owing, "GTBank\n\n  0123456789  \n",
         {"Pay by transfer", "GTBank", "0123456789"}, {}},
        {"nothing owed: no transfer block", settled, "GTBank\n0123456789", {"Balance owed on 31 Mar 2025 ₦0"},
         {"Pay by transfer", "GTBank"}},
        {"one day with something owed before", oneDay, "",
         {"3 Mar 2025", "Owed before 3 Mar 2025 ₦900", "Balance owed on 3 Mar 2025 ₦900"}, {"–  3 Mar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = shop();
        settings.bankDetails = c.bankDetails;
        const QStringList lines = test::PdfReader(build(c.statement, settings)).lines();
        const QString text = lines.join('\n');
        for (const auto& s : c.shown)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const auto& s : c.notShown)
            EXPECT_FALSE(text.contains(s)) << s.toStdString();
        // Only the case with a blank line comes here. indexOf wants a whole line equal to the
        // label, and the next two lines must be the details without the blank one or the outer
        // spaces.
        if (c.bankDetails.find("\n\n") != std::string::npos) {
            const auto at = lines.indexOf("Pay by transfer");
            ASSERT_GE(at, 0);
            EXPECT_EQ(lines.mid(at + 1, 2), (QStringList{"GTBank", "0123456789"})) << "two lines, trimmed";
        }
    }
}

TEST_F(StatementPdf, HeadingCustomerAndIssuer)
{
    auto s = march();
    s.customer.address = std::string("4 Marina Road, Lagos");
    s.invoices = {invoice("0001", 3, "1 Coat", 1000, 0)};
    auto settings = shop();
    settings.shopBranch = "Ikeja branch";
    settings.shopEmail = "hello@sparkle.ng";
    settings.shopWebsite = "sparkle.ng";
    settings.shopSocial = "@sparkle";
    settings.userName = "Tunde";
    const QString text = test::PdfReader(build(s, settings)).lines().join('\n');
    for (const char* shown : {"Sparkle Cleaners", "STATEMENT", "Ikeja branch", "1 Mar 2025 – 31 Mar 2025",
                              "Made on 2 Apr 2025", "0803 123 4567 · hello@sparkle.ng", "sparkle.ng", "@sparkle",
                              "Statement for", "Ada Obi", "4 Marina Road, Lagos", "Issued by Tunde",
                              "Thank you for your patronage!", "Powered by Vostrapine"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    // Formatted by the same function for the country set in the fixture, so the expected text
    // follows its rules.
    EXPECT_TRUE(text.contains(QString::fromStdString(shell::formatPhone("2348031234567"))));
}

TEST_F(StatementPdf, UsersTextsWrapInsideTheirCellsAndMargins)
{
    auto s = march("O'Brien \"The Boss\" عباية سوداء 🧺 " + std::string(90, 'N'));
    // Runs of one letter have no place to break, so the layout must split them inside the cell. Q,
    // z, X, = and J occur nowhere else in the texts, so counting them later shows whether a
    // character was lost.
    s.invoices = {invoice("0001", 3, std::string(150, 'Q') + ", \"Best\" شال 👔, Line one\nLine two", 1000, 0),
                  invoice("0002", 4, "🧺👕👖 " + std::string(300, 'z'), 2000, 0)};
    s.receipts = {receipt("0001", 3, std::string(120, 'X'), 1000)};
    auto settings = shop();
    settings.shopName = "מכבסת השמש " + std::string(70, 'S');
    settings.shopAddress = "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6";
    settings.receiptFooter = std::string(200, '=');
    settings.bankDetails = std::string(160, 'J');
    test::PdfReader r(build(s, settings));
    const PageFormat f = statementPageFormat();
    const auto [w, h] = r.pageSize();
    for (const auto& word : r.words()) {
        // One point of slack allows for rounding. y is measured down from the top, so the lowest
        // limit is the page height less the bottom margin.
        EXPECT_GE(word.xMin, f.sideMargin - 1) << word.text.toStdString();
        EXPECT_LE(word.xMax, w - f.sideMargin + 1) << word.text.toStdString();
        EXPECT_LE(word.yMax, h - *f.bottomMargin + 1) << word.text.toStdString();
    }
    const QString text = r.text();
    EXPECT_EQ(text.count(QLatin1Char('Q')), 150) << "a long word wraps in its cell; nothing of it is dropped";
    EXPECT_EQ(text.count(QLatin1Char('z')), 300);
    EXPECT_EQ(text.count(QLatin1Char('X')), 120);
    EXPECT_EQ(text.count(QLatin1Char('=')), 200);
    EXPECT_EQ(text.count(QLatin1Char('J')), 160);
    EXPECT_TRUE(text.contains("Line two"));
    EXPECT_TRUE(text.contains("O'Brien"));
    // The footer's long left part gives way to the page number, ending in an ellipsis.
    const QStringList lines = r.lines();
    bool cut = false;
    for (const auto& line : lines)
        if (line.contains(QRegularExpression(QStringLiteral("…\\s*Page 1 of %1$").arg(r.pages()))))
            cut = true;
    EXPECT_TRUE(cut) << lines.join('\n').toStdString();
}

TEST_F(StatementPdf, ARowTallerThanAPageContinuesOnTheNext)
{
    auto s = march();
    std::string items;
    for (int i = 0; i < 900; ++i)
        items += "item" + std::to_string(i) + " ";
    s.invoices = {invoice("0001", 3, items, 1000, 0), invoice("0002", 4, "1 Tie", 200, 0)};
    test::PdfReader r(build(s));
    EXPECT_GE(r.pages(), 2);
    const QString text = r.text();
    for (int i : {0, 1, 450, 898, 899})
        EXPECT_TRUE(text.contains(QStringLiteral("item%1 ").arg(i)) || text.contains(QStringLiteral("item%1\n").arg(i)))
            << i;
    int found = 0;
    // Word boundaries keep item1 from being found inside item10.
    for (int i = 0; i < 900; ++i)
        if (text.contains(QRegularExpression(QStringLiteral("\\bitem%1\\b").arg(i))))
            ++found;
    EXPECT_EQ(found, 900) << "nothing is cut off";
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Counting from 0, page 1 is the second page: the header row must be repeated when a single
    // row runs over.
    for (int page = 1; page < r.pages(); ++page)
        EXPECT_TRUE(pages[page].simplified().contains("Date Order Items Amount Paid Balance")) << page;
    EXPECT_TRUE(text.contains("#0002"));
}

TEST_F(StatementPdf, BuildsOffTheUiThread)
{
    const auto s = busyMonth(12);
    // The worker gets a clock of its own, set to the fixture's time, so "Made on" is the same in
    // both PDFs. The texts are compared, not the bytes.
    auto future = buildStatementPdfAsync(s, shop(), std::make_shared<ManualClock>(clock.nowMs()));
    const QByteArray pdf = test::await(future);
    EXPECT_EQ(test::PdfReader(pdf).text(), test::PdfReader(build(s)).text());
}

TEST(StatementFileName, ShopAndCustomerSlugsAndTheDays)
{
    struct Case {
        const char* name;
        const char* zone;
        std::string shopName;
        std::string customerName;
        QDate first, last;
        std::string fileName;
    };
    // A run of characters outside plain letters and digits becomes one dash, and none is left at
    // the ends: "A & B" gives "A-B" and "Café Bleu" gives "Caf-Bleu". A name with nothing left
    // gets a fallback word, and 60 letters are cut to 40. On 9 March 2025 New York's day has 23
    // hours, so stepping back 24 hours from its closing midnight would land at 23:00 on 8 March.
    const std::vector<Case> cases = {
        {"a month", "Africa/Lagos", "A & B Cleaners", "Ada Obi", {2025, 3, 1}, {2025, 3, 31},
         "A-B-Cleaners-Statement-Ada-Obi-2025-03-01-to-2025-03-31"},
        {"accents and padding", "Africa/Lagos", "  Café Bleu  ", "  Zoë  ", {2025, 1, 1}, {2025, 1, 1},
         "Caf-Bleu-Statement-Zo-2025-01-01-to-2025-01-01"},
        {"symbols only and an empty name", "Africa/Lagos", "!!!", "", {2024, 12, 30}, {2025, 1, 2},
         "Vostrapine-Statement-Vostrapine-2024-12-30-to-2025-01-02"},
        {"no folders from a name", "Africa/Lagos", "../../etc", "a/b\\c", {2025, 3, 1}, {2025, 3, 2},
         "etc-Statement-a-b-c-2025-03-01-to-2025-03-02"},
        {"a long name is cut", "Africa/Lagos", std::string(60, 'S'), "Ada", {2025, 3, 1}, {2025, 3, 1},
         std::string(40, 'S') + "-Statement-Ada-2025-03-01-to-2025-03-01"},
        {"the last day of a 25-hour day", "America/New_York", "Shop", "Ada", {2025, 10, 1}, {2025, 11, 2},
         "Shop-Statement-Ada-2025-10-01-to-2025-11-02"},
        {"the last day of a 23-hour day", "America/New_York", "Shop", "Ada", {2025, 3, 9}, {2025, 3, 9},
         "Shop-Statement-Ada-2025-03-09-to-2025-03-09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In force before the range is worked out and until the name is made, since both turn days
        // into moments or back in local time.
        test::InTimeZone zone(c.zone);
        CustomerStatement s;
        s.customer.name = c.customerName;
        const auto range = customers::statementRangeOfDays(c.first, c.last);
        s.start = range.start;
        s.end = range.end;
        DocumentSettings settings;
        settings.shopName = c.shopName;
        EXPECT_EQ(statementFileName(s, settings), c.fileName);
    }
}

} // namespace
