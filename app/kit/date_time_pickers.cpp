/*
 * Asks for a day, for a time, or for both in turn, in dialogs that open without blocking and
 * answer through a callback. Each picker gets its dialog and a shared result slot from
 * newAnswerDialog(); OK fills the slot and then accepts the dialog. pickReadyBy() chains the two
 * by opening the time picker from the date picker's callback, and reports a pick only when both
 * steps gave an answer.
 */
#include "kit/date_time_pickers.h"

#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/kit_calendar.h"
#include "kit/metrics.h"
#include "kit/text_button.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vp::kit {


using shell::guarded;

namespace {

// The month grid in the kit's colours: the days on the dialog's surface, the chosen day in a
// primary circle, days outside the range and of the months around faded.
class DayCalendar : public KitCalendar {
public:
    using KitCalendar::KitCalendar;

protected:
    // The ink is settled in steps and the last one wins: normal, then faded outside the range or
    // month, then the colour that reads on the chosen day's circle.
    void paintCell(QPainter* p, const QRect& rect, QDate date) const override
    {
        const auto& c = currentAppTheme().colors;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(rect, c.surface);
        const bool inRange = date >= minimumDate() && date <= maximumDate();
        const bool shownMonth = date.month() == monthShown() && date.year() == yearShown();
        QColor ink = c.onSurface;
        if (!inRange || !shownMonth)
            ink = overlay(c.surface, c.onSurface, 0.38);
        if (date == selectedDate()) {
            // The circle keeps 2 pixels clear on the cell's shorter side: a cell of 48 by 40 gives
            // a diameter of 36.
            const qreal d = std::min(rect.width(), rect.height()) - 4;
            p->setPen(Qt::NoPen);
            p->setBrush(c.primary);
            p->drawEllipse(QRectF(rect).center(), d / 2, d / 2);
            ink = c.onPrimary;
        }
        p->setPen(ink);
        p->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        p->restore();
    }
};

// "Cancel" and the filled "OK" at the foot of a picker; OK is the default, so Enter picks.
QPushButton* addButtons(QDialog* dialog, QVBoxLayout* col)
{
    auto* ok = addMainButton(addDialogButtons(dialog, col, 20), QStringLiteral("OK"), "okButton");
    ok->setDefault(true);
    return ok;
}

} // namespace

QDialog* showReadyByDatePicker(QWidget* parent, QDate first, QDate last, QDate start,
                               std::function<void(std::optional<QDate>)> done)
{
    const QString title = QStringLiteral("Ready by: day");
    auto [dialog, result] = newAnswerDialog<QDate>(parent, "readyByDateDialog", title, std::move(done));
    auto* col = dialogColumn(dialog, title, 0);
    // The dialog takes the size its layout asks for and cannot be resized.
    col->setSizeConstraint(QLayout::SetFixedSize);
    col->addSpacing(space::md);

    auto* calendar = new DayCalendar(dialog);
    calendar->setObjectName("readyByCalendar");
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setGridVisible(false);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setDateRange(first, last);
    // A start outside the range moves to the nearer end: with the 10th to the 20th on offer, the
    // 25th becomes the 20th.
    calendar->setSelectedDate(start < first ? first : start > last ? last : start);
    calendar->setMinimumSize(340, 260);
    col->addWidget(calendar);

    QPushButton* ok = addButtons(dialog, col);
    // Both the OK button and the calendar lead here, so a slot already filled turns a second call
    // away. The day is stored before accept(), which ends the dialog.
    const auto pick = [dialog, result, calendar] {
        if (result->has_value())
            return;
        *result = calendar->selectedDate();
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, guarded(pick));
    // Enter or a double click on a day picks it without a detour to OK.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, guarded(pick));

    calendar->setFocus();
    dialog->open();
    return dialog;
}

QDialog* showReadyByTimePicker(QWidget* parent, int hour, int minute, std::function<void(std::optional<QTime>)> done)
{
    const QString title = QStringLiteral("Ready by: time");
    auto [dialog, result] = newAnswerDialog<QTime>(parent, "readyByTimeDialog", title, std::move(done));
    dialog->setFixedWidth(320);
    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::lg);

    auto* time = new QTimeEdit(QTime(hour, minute), dialog);
    time->setObjectName("readyByTime");
    time->setAccessibleName(title);
    // The hour comes in on the 24-hour clock and is only shown with AM or PM: 15 and 5 appear as
    // 3:05 PM.
    time->setDisplayFormat(QStringLiteral("h:mm AP"));
    time->setMinimumHeight(kControlHeight);
    time->setFont(themeFont(TextStyle::title));
    col->addWidget(time);

    QPushButton* ok = addButtons(dialog, col);
    QObject::connect(ok, &QPushButton::clicked, dialog, guarded([dialog, result, time] {
                         if (result->has_value())
                             return;
                         // Rebuilt from hour and minute alone, so seconds never reach the caller.
                         const QTime t = time->time();
                         *result = QTime(t.hour(), t.minute());
                         dialog->accept();
                     }));

    time->setFocus();
    dialog->open();
    return dialog;
}

QDialog* pickReadyBy(QWidget* parent, QDate first, QDate last, QDate start, int hour, int minute,
                     std::function<void(std::optional<ReadyByPick>)> done)
{
    // The callbacks of both steps hold this one function, since the pick may end in either of
    // them.
    auto shared = std::make_shared<std::function<void(std::optional<ReadyByPick>)>>(std::move(done));
    // Turns null if the parent is destroyed while the day is being chosen. A null parent looks the
    // same, so the time step needs a real one.
    QPointer<QWidget> owner(parent);
    return showReadyByDatePicker(parent, first, last, start, [owner, hour, minute, shared](std::optional<QDate> day) {
        // Without a day, or without a window left to open over, the pick ends here with no answer
        // and the time is not asked.
        if (!day || !owner) {
            if (*shared)
                (*shared)(std::nullopt);
            return;
        }
        showReadyByTimePicker(owner, hour, minute, [day = *day, shared](std::optional<QTime> time) {
            // An empty callback is accepted; the answer is then simply dropped.
            if (!*shared)
                return;
            // Cancelling the time gives up the chosen day as well.
            if (!time) {
                (*shared)(std::nullopt);
                return;
            }
            (*shared)(ReadyByPick{day, QTime(time->hour(), time->minute())});
        });
    });
}

} // namespace vp::kit
