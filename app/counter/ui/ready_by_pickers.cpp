/*
 * Asks for a day and then a time in two dialogs and joins the answers into one moment. Each dialog
 * shares an optional result with its finished handler: OK fills it before accept(), Cancel and
 * Escape leave it empty, and that one handler reports either outcome. pickReadyBy chains the two
 * by opening the time dialog from the day's answer. The functions return as soon as the first
 * dialog is open, so the answer comes later through the callback.
 */
#include "counter/ui/ready_by_pickers.h"

#include "shell/error_hooks.h"
#include "shell/ui/kit/dialog_heading.h"
#include "shell/ui/kit/text_button.h"
#include "shell/ui/kit/theme.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace vp::counter::ui {

using namespace kit;
using shell::guarded;

namespace {

// "Cancel" and the filled "OK" at the foot of a picker; OK is the default, so Enter picks.
QPushButton* addButtons(QDialog* dialog, QVBoxLayout* col)
{
    col->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* cancel = textButton(QStringLiteral("Cancel"), "cancelButton", dialog);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName("okButton");
    ok->setProperty("vpFill", "primary");
    ok->setMinimumHeight(40);
    ok->setAutoDefault(false);
    ok->setDefault(true);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

// T is the type of the answer. The result is held by a shared pointer because the OK handler
// writes it and the finished handler reads it, both after the function that opened the dialog has
// returned.
template <class T>
QDialog* newPicker(QWidget* parent, const char* objectName, const QString& title, std::shared_ptr<std::optional<T>> result,
                   std::function<void(std::optional<T>)> done)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    // The dialog deletes itself once closed, so a caller must not use the returned pointer after
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    // finished comes for accept() and reject() alike. Its code is ignored because the optional
    // already tells whether something was picked.
    QObject::connect(dialog, &QDialog::finished, dialog, guarded([result, done = std::move(done)](int) {
                         if (done)
                             done(*result);
                     }));
    return dialog;
}

} // namespace

QDialog* showReadyByDatePicker(QWidget* parent, QDate first, QDate last, QDate start,
                               std::function<void(std::optional<QDate>)> done)
{
    auto result = std::make_shared<std::optional<QDate>>();
    const QString title = QStringLiteral("Ready by: day");
    QDialog* dialog = newPicker<QDate>(parent, "readyByDateDialog", title, result, std::move(done));
    auto* col = dialogColumn(dialog, title, 0);
    col->setSizeConstraint(QLayout::SetFixedSize);
    col->addSpacing(12);

    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName("readyByCalendar");
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setGridVisible(false);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setDateRange(first, last);
    // The start day is brought into the range: with 10 to 20 May allowed, 3 May starts at the 10th
    // and 25 May at the 20th.
    calendar->setSelectedDate(start < first ? first : start > last ? last : start);
    calendar->setMinimumSize(340, 260);
    col->addWidget(calendar);

    QPushButton* ok = addButtons(dialog, col);
    // Both OK and the calendar's activated signal (Enter or a double click on a day) lead here.
    // The first call fills the result, and a later one finds it filled and does nothing.
    const auto pick = [dialog, result, calendar] {
        if (result->has_value())
            return;
        *result = calendar->selectedDate();
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, guarded(pick));
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, guarded(pick));

    calendar->setFocus();
    dialog->open();
    return dialog;
}

// hour must be 0 to 23 and minute 0 to 59 to make a valid QTime; 17 and 30 start the field at 5:30
// in the afternoon.
QDialog* showReadyByTimePicker(QWidget* parent, int hour, int minute, std::function<void(std::optional<QTime>)> done)
{
    auto result = std::make_shared<std::optional<QTime>>();
    const QString title = QStringLiteral("Ready by: time");
    QDialog* dialog = newPicker<QTime>(parent, "readyByTimeDialog", title, result, std::move(done));
    dialog->setFixedWidth(320);
    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(16);

    auto* time = new QTimeEdit(QTime(hour, minute), dialog);
    time->setObjectName("readyByTime");
    time->setAccessibleName(title);
    time->setDisplayFormat(QStringLiteral("h:mm AP"));
    time->setMinimumHeight(40);
    time->setFont(themeFont(TextStyle::title));
    col->addWidget(time);

    QPushButton* ok = addButtons(dialog, col);
    QObject::connect(ok, &QPushButton::clicked, dialog, guarded([dialog, result, time] {
                         if (result->has_value())
                             return;
                         // The answer is rebuilt from hour and minute, so its seconds and
                         // milliseconds are zero.
                         const QTime t = time->time();
                         *result = QTime(t.hour(), t.minute());
                         dialog->accept();
                     }));

    time->setFocus();
    dialog->open();
    return dialog;
}

QDialog* pickReadyBy(QWidget* parent, QDate first, QDate last, QDate start, int hour, int minute,
                     std::function<void(std::optional<sql::DateTime>)> done)
{
    // The handlers of both dialogs need the callback, so they share one copy of it.
    auto shared = std::make_shared<std::function<void(std::optional<sql::DateTime>)>>(std::move(done));
    // Becomes null if the parent is destroyed before the day is answered; the pick then ends with
    // none. A null parent counts the same, so a real widget is needed to reach the time step.
    QPointer<QWidget> owner(parent);
    return showReadyByDatePicker(parent, first, last, start, [owner, hour, minute, shared](std::optional<QDate> day) {
        if (!day || !owner) {
            if (*shared)
                (*shared)(std::nullopt);
            return;
        }
        showReadyByTimePicker(owner, hour, minute, [day = *day, shared](std::optional<QTime> time) {
            if (!*shared)
                return;
            // Leaving the time step drops the day chosen before it as well.
            if (!time) {
                (*shared)(std::nullopt);
                return;
            }
            // Day and time are read in the computer's own time zone: 17:30 picked at UTC+2 becomes
            // the instant 15:30 UTC.
            const QDateTime local(day, QTime(time->hour(), time->minute()), Qt::LocalTime);
            (*shared)(sql::DateTime::fromMs(local.toMSecsSinceEpoch()));
        });
    });
}

} // namespace vp::counter::ui
