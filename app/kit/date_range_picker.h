#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vp::kit {

// A range of whole days: the first instant (00:00, local time) of its first and of its last day.
struct DayRange {
    QDateTime first;
    QDateTime last;
    friend bool operator==(const DayRange&, const DayRange&) = default;
};

// What the range picker opens with. Only the days count: times of day are dropped.
struct DateRangeRequest {
    QDateTime first;   // the earliest day that may be picked
    DayRange initial;  // the range shown when it opens; kept inside first..last
    QDateTime last;    // the latest day that may be picked
    QDateTime today;   // marked as the current day
    QString helpText;  // the heading; "Select range" when empty
};

// A month calendar and the first and last days as typed dates, opened at once (open(),
// window-modal over `parent`) and deleted when it closes. A click on a day starts a range, a
// second click on the same or a later day ends it; Space does the same for the day under the
// keyboard's cursor. "OK" or Enter give the range, while its last day is not before its first;
// "Cancel", Escape or closing give none.
QDialog* pickDateRange(QWidget* parent, const DateRangeRequest& request,
                       std::function<void(std::optional<DayRange>)> done);

} // namespace vp::kit
