/*
 * Opens the date range dialog with today fixed at 20 March 2025, works it by mouse, keyboard and
 * field changes, and checks the range it answers with. pickDateRange returns while the dialog is
 * still open, so a test acts on the dialog and then reads the number of calls and the last answer
 * from Answers. The fields, buttons and calendar are found by object name, so renaming one in the
 * dialog breaks the lookups here. Mouse picks go to the table inside the calendar, where the cell
 * of a day has to be located first.
 */
#include "kit/date_range_picker.h"
#include "kit/theme.h"
#include "support/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using vp::kit::DateRangeRequest;
using vp::kit::DayRange;
using vp::kit::pickDateRange;
using vp::test::Answers;
using vp::test::DialogHost;

QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }
// Both ends are starts of days, so the last day of a range is given by its first moment, not its
// end.
DayRange days(QDate a, QDate b) { return {a.startOfDay(), b.startOfDay()}; }

// Bounds of 1 January 2024 to a mid-afternoon today, 20 March 2025.
DateRangeRequest request(QDateTime first, QDateTime last, QString help = {})
{
    // The upper bound carries a time of day, which lets the tests show that only its date limits
    // the range.
    return {.first = at(2024, 1, 1),
            .initial = {first, last},
            .last = at(2025, 3, 20, 15, 42),
            .today = at(2025, 3, 20, 15, 42),
            .helpText = std::move(help)};
}

QCalendarWidget* calendarOf(QDialog* d) { return d->findChild<QCalendarWidget*>("rangeCalendar"); }
QDateEdit* firstOf(QDialog* d) { return d->findChild<QDateEdit*>("rangeFirstDate"); }
QDateEdit* lastOf(QDialog* d) { return d->findChild<QDateEdit*>("rangeLastDate"); }
QPushButton* button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }

// This is the name Qt itself gives the table inside a QCalendarWidget, so the lookup depends on
// Qt's internals.
QTableView* gridOf(QDialog* d) { return calendarOf(d)->findChild<QTableView*>("qt_calendar_calendarview"); }

// Where the day's cell is on the month grid: the grid marks the cell of the calendar's selected
// day, so the day is selected (its month turned to) and that cell looked up.
QRect cellOf(QDialog* d, QDate day)
{
    // The tests rely on this not counting as a pick. If it did, the two clicks on 10 and 12
    // February would make four picks and end as 12 to 12 February.
    calendarOf(d)->setSelectedDate(day);
    vp::test::pumpEvents(5);
    const QModelIndexList marked = gridOf(d)->selectionModel()->selectedIndexes();
    // With no cell or several cells marked the result is an empty rectangle, which clickDay
    // reports as a failure.
    return marked.size() == 1 ? gridOf(d)->visualRect(marked.front()) : QRect();
}

void clickDay(QDialog* d, QDate day)
{
    const QRect cell = cellOf(d, day);
    // A failure here returns only from clickDay; the calling case goes on with its next step.
    ASSERT_TRUE(cell.isValid()) << day.toString(Qt::ISODate).toStdString();
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table.
    QTest::mouseClick(gridOf(d)->viewport(), Qt::LeftButton, {}, cell.center());
}

TEST(DateRangePicker, OpensOnTheInitialRangeKeptInsideItsBounds)
{
    // Each end is moved into 1 January 2024 to 20 March 2025, and a last day before the first is
    // raised to it. So 10 February to 1 February opens as 10 to 10 February, and a range wholly in
    // April 2025 becomes 20 March at both ends.
    const struct {
        const char* what;
        QDateTime first, last;
        QDate shownFirst, shownLast;
    } cases[] = {
        {"inside, times of day dropped", at(2025, 2, 3, 9, 30), at(2025, 2, 27, 23, 59), QDate(2025, 2, 3),
         QDate(2025, 2, 27)},
        {"the three months before a January start", at(2023, 11, 1), at(2024, 1, 31), QDate(2024, 1, 1),
         QDate(2024, 1, 31)},
        {"wholly before the first day", at(2023, 5, 1), at(2023, 6, 30), QDate(2024, 1, 1), QDate(2024, 1, 1)},
        {"ending after today", at(2025, 3, 1), at(2025, 3, 31), QDate(2025, 3, 1), QDate(2025, 3, 20)},
        {"wholly after today", at(2025, 4, 1), at(2025, 4, 30), QDate(2025, 3, 20), QDate(2025, 3, 20)},
        {"upside down", at(2025, 2, 10), at(2025, 2, 1), QDate(2025, 2, 10), QDate(2025, 2, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogHost host;
        Answers<DayRange> answers;
        QDialog* d = pickDateRange(&host.window, request(c.first, c.last), answers.callback());
        EXPECT_EQ(calendarOf(d)->minimumDate(), QDate(2024, 1, 1));
        EXPECT_EQ(calendarOf(d)->maximumDate(), QDate(2025, 3, 20));
        EXPECT_EQ(firstOf(d)->minimumDate(), QDate(2024, 1, 1));
        EXPECT_EQ(lastOf(d)->maximumDate(), QDate(2025, 3, 20));
        EXPECT_EQ(firstOf(d)->date(), c.shownFirst);
        EXPECT_EQ(lastOf(d)->date(), c.shownLast);
        EXPECT_EQ(d->focusWidget(), firstOf(d)) << "the first field has the cursor";
        button(d, "okButton")->click();
        EXPECT_EQ(answers.calls, 1);
        // Accepting at once answers with the range as shown, not as requested: 1 to 31 March gives
        // 1 to 20 March.
        EXPECT_EQ(answers.last, std::optional(days(c.shownFirst, c.shownLast)));
    }
}

TEST(DateRangePicker, GivesTheStartsOfTheFirstAndLastDayPicked)
{
    struct Case {
        const char* what;
        // Has to leave the dialog closed, as the loop below expects it gone and exactly one answer
        // given.
        std::function<void(QDialog*)> act;
        // nullopt stands for a dismissal, which still calls the callback once.
        std::optional<DayRange> answer;
    };
    const std::vector<Case> cases{
        {"typed dates",
         [](QDialog* d) {
             firstOf(d)->setFocus();
             firstOf(d)->setDate(QDate(2024, 12, 24));
             lastOf(d)->setDate(QDate(2025, 1, 6));
             button(d, "okButton")->click();
         },
         days(QDate(2024, 12, 24), QDate(2025, 1, 6))},
        {"two clicks",
         [](QDialog* d) {
             clickDay(d, QDate(2025, 2, 10));
             clickDay(d, QDate(2025, 2, 12));
             button(d, "okButton")->click();
         },
         days(QDate(2025, 2, 10), QDate(2025, 2, 12))},
        {"one click is a one-day range",
         [](QDialog* d) {
             // The first click sets both ends, so the range can be accepted without a second one.
             clickDay(d, QDate(2025, 3, 3));
             button(d, "okButton")->click();
         },
         days(QDate(2025, 3, 3), QDate(2025, 3, 3))},
        {"the same day clicked twice",
         [](QDialog* d) {
             clickDay(d, QDate(2025, 3, 3));
             clickDay(d, QDate(2025, 3, 3));
             button(d, "okButton")->click();
         },
         days(QDate(2025, 3, 3), QDate(2025, 3, 3))},
        {"a second click before the first starts again",
         [](QDialog* d) {
             clickDay(d, QDate(2025, 2, 20));
             // 5 February lies before the start just picked, 20 February, so it becomes the new
             // start instead of the end. The click on 8 February then completes 5 to 8 February.
             clickDay(d, QDate(2025, 2, 5));
             clickDay(d, QDate(2025, 2, 8));
             button(d, "okButton")->click();
         },
         days(QDate(2025, 2, 5), QDate(2025, 2, 8))},
        {"Enter in a field accepts",
         [](QDialog* d) {
             // The first field is left alone and keeps the 1 February the dialog opened with.
             lastOf(d)->setDate(QDate(2025, 2, 14));
             QTest::keyClick(lastOf(d), Qt::Key_Return);
         },
         days(QDate(2025, 2, 1), QDate(2025, 2, 14))},
        {"Space on the grid picks, Enter accepts",
         [](QDialog* d) {
             auto* grid = gridOf(d);
             calendarOf(d)->setSelectedDate(QDate(2025, 2, 9));
             grid->setFocus();
             // Space picks the 9th, Right moves on to the 10th and Space picks that as the last
             // day; Return then accepts the range and does not pick again.
             QTest::keyClick(grid, Qt::Key_Space);
             QTest::keyClick(grid, Qt::Key_Right);
             QTest::keyClick(grid, Qt::Key_Space);
             QTest::keyClick(grid, Qt::Key_Return);
         },
         days(QDate(2025, 2, 9), QDate(2025, 2, 10))},
        {"Escape dismisses", [](QDialog* d) { QTest::keyClick(firstOf(d), Qt::Key_Escape); }, std::nullopt},
        {"Cancel dismisses",
         [](QDialog* d) {
             // The pick made before Cancel must not reach the answer.
             clickDay(d, QDate(2025, 2, 10));
             button(d, "cancelButton")->click();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogHost host;
        Answers<DayRange> answers;
        pickDateRange(&host.window, request(at(2025, 2, 1), at(2025, 2, 28)), answers.callback());
        QDialog* d = host.dialog("dateRangeDialog");
        ASSERT_NE(d, nullptr);
        c.act(d);
        // Lets work that closing left to the event loop finish before the dialog is looked up
        // again.
        vp::test::pumpEvents(5);
        EXPECT_EQ(host.dialog("dateRangeDialog"), nullptr);
        EXPECT_EQ(answers.calls, 1);
        EXPECT_EQ(answers.last, c.answer);
        if (answers.last) {
            EXPECT_EQ(answers.last->first.time(), QTime(0, 0));
            EXPECT_EQ(answers.last->last.time(), QTime(0, 0));
        }
    }
}

// Tab goes from field to field; the parts of a date are reached with the arrow keys.
TEST(DateRangePicker, TabGoesFromTheFirstDayToTheLast)
{
    DialogHost host;
    Answers<DayRange> answers;
    QDialog* d = pickDateRange(&host.window, request(at(2025, 2, 1), at(2025, 2, 28)), answers.callback());
    // Keyboard focus is only given in an active window, so the dialog is activated and the focus
    // waited for before Tab is sent.
    QApplication::setActiveWindow(d);
    firstOf(d)->setFocus();
    ASSERT_TRUE(vp::test::pumpUntil([&] { return firstOf(d)->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The focus may sit on the field itself or on a widget inside it; both count.
    EXPECT_TRUE(lastOf(d)->hasFocus() || lastOf(d)->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(firstOf(d)->hasFocus() || firstOf(d)->isAncestorOf(QApplication::focusWidget()));
    d->reject();
}

TEST(DateRangePicker, AnEndBeforeTheStartIsRefused)
{
    DialogHost host;
    Answers<DayRange> answers;
    QDialog* d = pickDateRange(&host.window, request(at(2025, 2, 1), at(2025, 2, 28)), answers.callback());
    auto* invalid = d->findChild<QLabel*>("rangeInvalid");
    EXPECT_FALSE(invalid->isVisible());
    // 20 January is before the 1 February start, which makes the range upside down.
    lastOf(d)->setDate(QDate(2025, 1, 20));
    EXPECT_TRUE(invalid->isVisible());
    EXPECT_FALSE(button(d, "okButton")->isEnabled());
    // Return in a field is another way to accept besides the button, so the disabled button alone
    // does not prove the refusal.
    QTest::keyClick(lastOf(d), Qt::Key_Return);
    EXPECT_EQ(answers.calls, 0) << "Enter gives no upside-down range";
    ASSERT_NE(host.dialog("dateRangeDialog"), nullptr);

    // Moving the first day back to 10 January makes the range valid again, with the last field
    // untouched.
    firstOf(d)->setDate(QDate(2025, 1, 10));
    EXPECT_FALSE(invalid->isVisible());
    button(d, "okButton")->click();
    EXPECT_EQ(answers.last, std::optional(days(QDate(2025, 1, 10), QDate(2025, 1, 20))));
}

TEST(DateRangePicker, HeadedByItsHelpTextWithTodayMarked)
{
    // An empty help text falls back to the dialog's own heading.
    const struct {
        QString help, heading;
    } cases[] = {
        {QStringLiteral("Statement dates"), QStringLiteral("Statement dates")},
        {QString(), QStringLiteral("Select range")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading.toStdString());
        DialogHost host;
        // With no callback given, the reject below also needs the dialog to close without calling
        // one.
        QDialog* d = pickDateRange(&host.window, request(at(2025, 2, 1), at(2025, 2, 28), c.help), nullptr);
        EXPECT_EQ(d->findChild<QLabel*>("dialogTitle")->text(), c.heading);
        EXPECT_EQ(calendarOf(d)->property("today").toDate(), QDate(2025, 3, 20));
        d->reject();
    }
}

// Today's ring is drawn in the primary colour; the day beside it is not.
TEST(DateRangePicker, TodayIsRingedOnTheGrid)
{
    DialogHost host;
    QDialog* d = pickDateRange(&host.window, request(at(2025, 3, 1), at(2025, 3, 3)), nullptr);
    vp::test::pumpEvents(10);
    const QRect today = cellOf(d, QDate(2025, 3, 20));
    // The neighbour used for comparison is the day before today, as the day after lies past the
    // last day allowed.
    const QRect tomorrowish = cellOf(d, QDate(2025, 3, 19));
    // cellOf leaves its day selected, and that marking would be in the picture. 3 March is away
    // from both cells but in the same month, so the rectangles measured above still hold.
    calendarOf(d)->setSelectedDate(QDate(2025, 3, 3));
    vp::test::pumpEvents(5);
    const QImage shot = gridOf(d)->viewport()->grab().toImage();
    // Cell rectangles are in logical pixels and the picture in device pixels: at a ratio of 2, x =
    // 50 is read at 100.
    const qreal ratio = shot.devicePixelRatio();
    const QColor primary = vp::kit::currentAppTheme().colors.primary;
    const auto ringed = [&](const QRect& cell) {
        int hits = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                const QColor p = shot.pixelColor(int(x * ratio), int(y * ratio));
                // The comparison is added as 0 or 1. Channel differences of 10, 10 and 10 add up
                // to 30 and count as primary; 20, 20 and 0 reach 40 and do not.
                hits += std::abs(p.red() - primary.red()) + std::abs(p.green() - primary.green()) +
                            std::abs(p.blue() - primary.blue()) <
                        40;
            }
        // Asks for more than ten matching pixels, so a few stray ones do not pass for a ring.
        return hits > 10;
    };
    ASSERT_TRUE(today.isValid());
    EXPECT_TRUE(ringed(today));
    EXPECT_FALSE(ringed(tomorrowish));
    d->reject();
}

TEST(DateRangePicker, DrawnWithNothingCutOff)
{
    vp::test::inBothThemes([](bool dark) {
        DialogHost host;
        QDialog* d =
            pickDateRange(&host.window, request(at(2025, 3, 4), at(2025, 3, 12), QStringLiteral("Statement dates")),
                          nullptr);
        vp::test::pumpEvents(10);
        // Comparing with an empty list makes a failure print the texts that are cut off.
        EXPECT_EQ(vp::test::clippedTexts(d), std::vector<std::string>{});
        vp::test::saveShot(d, std::string("date_range_") + (dark ? "dark" : "light"));
        d->reject();
    });
}

} // namespace
