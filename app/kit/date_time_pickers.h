#pragma once

#include "platform/sql/sql_value.h"

#include <QDate>
#include <QTime>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vp::kit {

// A day between `first` and `last`, starting at `start` (kept inside them). Opened at once
// (open(), window-modal over `parent`) and deleted when it closes. "OK", Enter or a double
// click give the day; "Cancel", Escape or closing give none.
QDialog* showReadyByDatePicker(QWidget* parent, QDate first, QDate last, QDate start,
                               std::function<void(std::optional<QDate>)> done);

// A time of day starting at `hour`:`minute`. Opened and closed as the day picker; "OK" or
// Enter give the time (seconds 0), "Cancel", Escape or closing none.
QDialog* showReadyByTimePicker(QWidget* parent, int hour, int minute,
                               std::function<void(std::optional<QTime>)> done);

// A day and a wall-clock time (whole minutes); what instant it is, is for the caller to decide.
struct ReadyByPick {
    QDate day;
    QTime time;
    friend bool operator==(const ReadyByPick&, const ReadyByPick&) = default;
};

// The day picker, then the time picker: `done` gets the picked day and hour and minute, or none
// when either picker was closed without a pick. Returns the day picker; the time picker is a
// child of `parent` named "readyByTimeDialog".
QDialog* pickReadyBy(QWidget* parent, QDate first, QDate last, QDate start, int hour, int minute,
                     std::function<void(std::optional<ReadyByPick>)> done);

} // namespace vp::kit
