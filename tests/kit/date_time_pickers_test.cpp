/*
 * Works the ready-by date and time dialogs, alone and chained by pickReadyBy, and checks what
 * their callbacks receive. The show functions return an open dialog; a test changes it through its
 * named children or by keys, closes it, and reads the answer and the number of calls from Answers.
 * A dismissal counts as an answer too, namely nullopt. In the chained form the time dialog opens
 * after a day has been accepted, and the single answer waits until that dialog is closed as well.
 */
#include "kit/date_time_pickers.h"
#include "kit/theme.h"
#include "support/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace {

using vp::kit::pickReadyBy;
using vp::kit::ReadyByPick;
using vp::kit::showReadyByDatePicker;
using vp::kit::showReadyByTimePicker;
using vp::test::Answers;
using vp::test::DialogHost;

// Both days are themselves allowed, as the cases that start on them show.
const QDate kFirst(2025, 12, 7), kLast(2026, 2, 6);

QCalendarWidget* calendarOf(QDialog* d) { return d->findChild<QCalendarWidget*>("readyByCalendar"); }
QTimeEdit* timeOf(QDialog* d) { return d->findChild<QTimeEdit*>("readyByTime"); }
QPushButton* button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(name); }

TEST(ReadyByDatePicker, OffersTheRangeFromTheStartDay)
{
    // A start outside the range is moved to the nearer end: 1 November opens on 7 December, and 1
    // May on 6 February.
    const struct {
        QDate start, shown;
    } cases[] = {
        {QDate(2025, 12, 10), QDate(2025, 12, 10)},
        {kFirst, kFirst},
        {kLast, kLast},
        {QDate(2025, 11, 1), kFirst}, // kept inside the range
        {QDate(2026, 5, 1), kLast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString());
        DialogHost host;
        Answers<QDate> answers;
        QDialog* d = showReadyByDatePicker(&host.window, kFirst, kLast, c.start, answers.callback());
        EXPECT_EQ(calendarOf(d)->minimumDate(), kFirst);
        EXPECT_EQ(calendarOf(d)->maximumDate(), kLast);
        EXPECT_EQ(calendarOf(d)->selectedDate(), c.shown);
        // The focus may be on a widget inside the calendar and not on the calendar itself, so both
        // are accepted.
        EXPECT_TRUE(calendarOf(d)->isAncestorOf(d->focusWidget()) || d->focusWidget() == calendarOf(d))
            << "the calendar has the keyboard";
        button(d, "okButton")->click();
        EXPECT_EQ(answers.calls, 1);
        EXPECT_EQ(answers.last, c.shown);
    }
}

TEST(ReadyByDatePicker, KeyboardEnterPicksEscapeCancels)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Enter");
        DialogHost host;
        Answers<QDate> answers;
        QDialog* d = showReadyByDatePicker(&host.window, kFirst, kLast, QDate(2025, 12, 10), answers.callback());
        // Keys go to the widget that has the focus on opening, which shows that the dialog can be
        // used without a click.
        QWidget* keys = d->focusWidget();
        ASSERT_NE(keys, nullptr);
        QTest::keyClick(keys, Qt::Key_Right); // the next day
        QTest::keyClick(keys, escape ? Qt::Key_Escape : Qt::Key_Return);
        EXPECT_EQ(host.dialog("readyByDateDialog"), nullptr);
        EXPECT_EQ(answers.calls, 1);
        // Right has moved the day from 10 to 11 December in both passes; Return gives the 11th,
        // while Escape drops the move.
        EXPECT_EQ(answers.last, escape ? std::nullopt : std::optional(QDate(2025, 12, 11)));
    }
}

// The calendar's own parts (day names, weekend days, the base behind them) take the colours
// of the theme applied after it opened, the switch back included.
TEST(ReadyByDatePicker, FollowsASwitchBetweenLightAndDark)
{
    // Sets a known theme before the dialog is built, whatever an earlier test left behind.
    vp::kit::applyAppTheme(*qApp, false);
    DialogHost host;
    Answers<QDate> answers;
    QDialog* d = showReadyByDatePicker(&host.window, kFirst, kLast, QDate(2025, 12, 10), answers.callback());
    QCalendarWidget* calendar = calendarOf(d);
    // The first pass applies the theme already in use; the next two are real switches with the
    // dialog open, and the last leaves the application in light.
    for (bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        vp::kit::applyAppTheme(*qApp, dark);
        // Read again in each pass, so the calendar is compared with the theme just applied.
        const auto& c = vp::kit::currentAppTheme().colors;
        EXPECT_EQ(calendar->headerTextFormat().foreground().color(), c.onSurfaceVariant);
        EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), c.onSurface);
        EXPECT_EQ(calendar->palette().color(QPalette::Base), c.surface);
    }
    d->reject();
}

TEST(ReadyByTimePicker, StartsAtTheGivenTimeAndGivesThePickedOne)
{
    struct Case {
        const char* what;
        // Each action has to close the dialog itself, as the checks after it expect one answer.
        std::function<void(QDialog*)> act;
        std::optional<QTime> answer;
    };
    const std::vector<Case> cases{
        {"kept", [](QDialog* d) { button(d, "okButton")->click(); }, QTime(16, 5)},
        {"changed",
         [](QDialog* d) {
             timeOf(d)->setTime(QTime(23, 0));
             button(d, "okButton")->click();
         },
         QTime(23, 0)},
        {"Enter", [](QDialog* d) { QTest::keyClick(timeOf(d), Qt::Key_Return); }, QTime(16, 5)},
        {"Escape", [](QDialog* d) { QTest::keyClick(timeOf(d), Qt::Key_Escape); }, std::nullopt},
        {"Cancel", [](QDialog* d) { button(d, "cancelButton")->click(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogHost host;
        Answers<QTime> answers;
        QDialog* d = showReadyByTimePicker(&host.window, 16, 5, answers.callback());
        EXPECT_EQ(timeOf(d)->time(), QTime(16, 5));
        // The field shows a 12-hour clock with no leading zero on the hour, so 16:05 reads 4:05
        // PM.
        EXPECT_EQ(timeOf(d)->text(), "4:05 PM");
        EXPECT_EQ(d->focusWidget(), timeOf(d));
        c.act(d);
        // No events are run after the action, so the dialog has to be gone from the host as soon
        // as the key or click has been handled.
        EXPECT_EQ(host.dialog("readyByTimeDialog"), nullptr);
        EXPECT_EQ(answers.calls, 1);
        EXPECT_EQ(answers.last, c.answer);
    }
}

TEST(PickReadyBy, TheDayAtThePickedTimeOrNothing)
{
    struct Case {
        const char* what;
        // pickTime has an effect only together with pickDay, because without a day there is no
        // time dialog to answer.
        bool pickDay, pickTime;
        std::optional<ReadyByPick> answer;
    };
    const Case cases[] = {
        {"both picked: 10 Dec at 2:30 PM, seconds dropped", true, true, ReadyByPick{QDate(2025, 12, 10), QTime(14, 30)}},
        {"no day", false, false, std::nullopt},
        {"a day but no time", true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogHost host;
        Answers<ReadyByPick> answers;
        // Opens on 9 December, so the 10th in the answer can only come from the selection made
        // below.
        QDialog* day = pickReadyBy(&host.window, kFirst, kLast, QDate(2025, 12, 9), 16, 0, answers.callback());
        calendarOf(day)->setSelectedDate(QDate(2025, 12, 10));
        button(day, c.pickDay ? "okButton" : "cancelButton")->click();
        // Gives the time dialog the chance to open once the day dialog has closed.
        vp::test::pumpEvents(10);
        auto* time = host.dialog("readyByTimeDialog");
        EXPECT_EQ(time != nullptr, c.pickDay) << "the time is asked for only after a day";
        if (time) {
            // The accepted day alone must not be reported; the callback waits for the time.
            EXPECT_EQ(answers.calls, 0);
            EXPECT_EQ(timeOf(time)->time(), QTime(16, 0));
            // The 45 seconds are there to be dropped: the expected answer is 14:30 exactly.
            timeOf(time)->setTime(QTime(14, 30, 45));
            button(time, c.pickTime ? "okButton" : "cancelButton")->click();
        }
        // One call in total, whether the chain ended at the day or at the time.
        EXPECT_EQ(answers.calls, 1);
        EXPECT_EQ(answers.last, c.answer);
    }
}

TEST(ReadyByPickers, DrawnWithNothingCutOff)
{
    vp::test::inBothThemes([](bool dark) {
        DialogHost host;
        QDialog* day = showReadyByDatePicker(&host.window, kFirst, kLast, QDate(2025, 12, 10), nullptr);
        // Both dialogs are open on the same host at once, and they are checked and pictured one
        // after the other.
        QDialog* time = showReadyByTimePicker(&host.window, 16, 0, nullptr);
        vp::test::pumpEvents(10);
        for (auto [d, name] : {std::pair{day, "ready_by_date_"}, std::pair{time, "ready_by_time_"}}) {
            EXPECT_EQ(vp::test::clippedTexts(d), std::vector<std::string>{});
            vp::test::saveShot(d, std::string(name) + (dark ? "dark" : "light"));
        }
    });
}

} // namespace
