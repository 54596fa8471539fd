#include "kit/date_range_picker.h"

#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/kit_calendar.h"
#include "kit/metrics.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vp::kit {

using shell::guarded;

namespace {

const QString kDateFormat = QStringLiteral("d MMM yyyy");

// The range as it is being picked. After a first click the next click on a day not before it
// ends the range; any other click starts a new one.
struct PickedRange {
    QDate first;
    QDate last;
    bool awaitingLast = false;
    bool valid() const { return first.isValid() && last.isValid() && first <= last; }
};

QDate clampDay(QDate day, QDate low, QDate high) { return std::clamp(day, low, high); }

// The month grid in the kit's colours: the range's days on a band of the primary container,
// its first and last day in primary circles, today ringed, the day under the keyboard's cursor
// outlined while the grid has the focus, days outside the bounds or the month faded.
class RangeCalendar : public KitCalendar {
public:
    RangeCalendar(const PickedRange& range, QDate today, QWidget* parent)
        : KitCalendar(parent), range_(range), today_(today)
    {
        setProperty("today", today);
    }

    QTableView* grid() const { return findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")); }

protected:
    void paintCell(QPainter* p, const QRect& rect, QDate date) const override
    {
        const auto& c = currentAppTheme().colors;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(rect, c.surface);
        const bool inBounds = date >= minimumDate() && date <= maximumDate();
        const bool shownMonth = date.month() == monthShown() && date.year() == yearShown();
        const qreal d = std::min(rect.width(), rect.height()) - 4;
        const QPointF centre = QRectF(rect).center();
        QColor ink = c.onSurface;
        if (!inBounds || !shownMonth)
            ink = overlay(c.surface, c.onSurface, 0.38);

        const bool hasRange = range_.first.isValid() && range_.last.isValid() && range_.first <= range_.last;
        if (hasRange && date >= range_.first && date <= range_.last && range_.first != range_.last) {
            // The band runs from the middle of the first day to the middle of the last.
            QRectF band(rect.left(), centre.y() - d / 2, rect.width(), d);
            if (date == range_.first)
                band.setLeft(centre.x());
            if (date == range_.last)
                band.setRight(centre.x());
            p->fillRect(band, c.primaryContainer);
            if (shownMonth)
                ink = c.onPrimaryContainer;
        }
        const bool end = date == range_.first || (hasRange && date == range_.last);
        if (end) {
            p->setPen(Qt::NoPen);
            p->setBrush(c.primary);
            p->drawEllipse(centre, d / 2, d / 2);
            ink = c.onPrimary;
        } else if (date == today_) {
            p->setPen(QPen(c.primary, 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(centre, d / 2 - 1, d / 2 - 1);
            ink = c.primary;
        }
        if (date == selectedDate() && grid() && grid()->hasFocus()) {
            p->setPen(QPen(c.onSurface, 1.5, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(centre, d / 2 + 1, d / 2 + 1);
        }
        p->setPen(ink);
        p->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        p->restore();
    }

private:
    const PickedRange& range_;
    const QDate today_;
};

// A typed date whose day, month and year are reached with the arrow keys, so Tab goes on to the
// next field as it does everywhere else rather than stepping through the parts of the date.
class DayField : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QDateEdit* dayField(const QString& name, const char* objectName, QDate low, QDate high, QWidget* parent)
{
    auto* field = new DayField(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(name);
    field->setDisplayFormat(kDateFormat);
    field->setCalendarPopup(false);
    field->setDateRange(low, high);
    field->setMinimumHeight(kFieldHeight);
    return field;
}

QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(themeFont(TextStyle::small));
    setTextRole(label, TextRole::onSurfaceVariant);
    label->setBuddy(buddy);
    return label;
}

// Space on the grid picks the day under the cursor, as a click would.
class SpacePicks : public QObject {
public:
    SpacePicks(QObject* parent, std::function<void()> pick) : QObject(parent), pick_(std::move(pick)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            pick_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> pick_;
};

} // namespace

QDialog* pickDateRange(QWidget* parent, const DateRangeRequest& request,
                       std::function<void(std::optional<DayRange>)> done)
{
    const QString title = request.helpText.isEmpty() ? QStringLiteral("Select range") : request.helpText;
    auto [dialog, result] = newAnswerDialog<DayRange>(parent, "dateRangeDialog", title, std::move(done));

    const QDate low = request.first.date();
    const QDate high = std::max(low, request.last.date());
    // An initial range from before the bounds (a period reaching back past the first day
    // offered) is pulled inside them, as are its parts one by one.
    auto range = std::make_shared<PickedRange>();
    range->first = clampDay(request.initial.first.date(), low, high);
    range->last = clampDay(request.initial.last.date(), low, high);
    if (range->last < range->first)
        range->last = range->first;

    auto* col = dialogColumn(dialog, title, 0);
    col->setSizeConstraint(QLayout::SetFixedSize);
    col->addSpacing(space::md);

    auto* firstField = dayField(QStringLiteral("Start date"), "rangeFirstDate", low, high, dialog);
    auto* lastField = dayField(QStringLiteral("End date"), "rangeLastDate", low, high, dialog);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(space::md);
    fields->setVerticalSpacing(space::xs);
    fields->addWidget(fieldLabel(QStringLiteral("Start date"), firstField, dialog), 0, 0);
    fields->addWidget(fieldLabel(QStringLiteral("End date"), lastField, dialog), 0, 1);
    fields->addWidget(firstField, 1, 0);
    fields->addWidget(lastField, 1, 1);
    col->addLayout(fields);

    auto* invalid = new QLabel(QStringLiteral("The end date is before the start date."), dialog);
    invalid->setObjectName("rangeInvalid");
    invalid->setTextFormat(Qt::PlainText);
    invalid->setFont(themeFont(TextStyle::small));
    setTextRole(invalid, TextRole::error);
    invalid->setVisible(false);
    col->addSpacing(space::xs);
    col->addWidget(invalid);
    col->addSpacing(space::sm);

    auto* calendar = new RangeCalendar(*range, request.today.date(), dialog);
    calendar->setObjectName("rangeCalendar");
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setGridVisible(false);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setDateRange(low, high);
    calendar->setSelectedDate(range->last);
    calendar->setMinimumSize(340, 260);
    col->addWidget(calendar);

    auto* ok = addMainButton(addDialogButtons(dialog, col, 20), QStringLiteral("OK"), "okButton");

    // Shows the range in the fields, the grid and the OK button.
    const auto show = [range, firstField, lastField, calendar, invalid, ok] {
        {
            const QSignalBlocker a(firstField), b(lastField);
            firstField->setDate(range->first);
            lastField->setDate(range->last);
        }
        const bool valid = range->valid();
        invalid->setVisible(!valid);
        ok->setEnabled(valid);
        calendar->update();
        if (auto* grid = calendar->grid())
            grid->viewport()->update();
    };
    const auto pickDay = [range, show](QDate day) {
        if (range->awaitingLast && day >= range->first) {
            range->last = day;
            range->awaitingLast = false;
        } else {
            range->first = day;
            range->last = day;
            range->awaitingLast = true;
        }
        show();
    };
    QObject::connect(calendar, &QCalendarWidget::clicked, dialog, guarded(pickDay));
    if (auto* grid = calendar->grid())
        grid->installEventFilter(new SpacePicks(dialog, [calendar, pickDay] { pickDay(calendar->selectedDate()); }));

    const auto typed = [range, show, calendar](bool firstDay, QDate day) {
        (firstDay ? range->first : range->last) = day;
        range->awaitingLast = false;
        calendar->setSelectedDate(day);
        show();
    };
    QObject::connect(firstField, &QDateEdit::dateChanged, dialog, guarded([typed](QDate d) { typed(true, d); }));
    QObject::connect(lastField, &QDateEdit::dateChanged, dialog, guarded([typed](QDate d) { typed(false, d); }));

    const auto accept = [dialog, result, range] {
        if (result->has_value() || !range->valid())
            return;
        *result = DayRange{range->first.startOfDay(), range->last.startOfDay()};
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, guarded(accept));
    // Enter on the grid gives the range as it stands, as it does from the fields.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, guarded([accept](QDate) { accept(); }));

    show();
    firstField->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::kit
