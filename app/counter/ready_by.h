#pragma once
// The time by which a new order will be ready: the longest turnaround of its lines (or of the
// service and speed chosen for the next items), raised to a whole hour and moved into the
// shop's opening hours; or the time the cashier picked by hand. All times are local.
#include "counter/new_order_state.h"

#include <QDate>

#include <cstdint>
#include <optional>
#include <string>

namespace vp::counter {

// The shop's opening hours as the proposal uses them. An hour that is missing, unreadable or
// outside 0–23 counts as missing: 8 to open, 19 to close.
struct OpeningHours {
    int open = 8;
    int close = 19;
    bool openSundays = false;
    friend bool operator==(const OpeningHours&, const OpeningHours&) = default;
};
OpeningHours openingHours(const db::SettingsMap& settings);

// The service's normal turnaround without a speed; with one, the option's most hours when it
// has them, else (no most hours, or an option that is gone) the service's express hours.
std::int64_t turnaroundHours(const db::Service& service, const std::optional<std::string>& speed,
                             const shell::SpeedOptions& speeds);

// Moves a time into the opening hours: after closing (strictly) to the next day's opening,
// before opening to the same day's opening, then past Sundays when the shop is closed on them.
// Hours are wall-clock hours of the local zone; where one does not exist (a daylight-saving
// gap) the first valid moment after it is used, so the result is always a real local time.
sql::DateTime fitToOpeningHours(sql::DateTime t, int closeHour, int openHour, bool openSundays);

// The ready-by time of the order: the hand-picked time unchanged when there is one, else now +
// the longest turnaround, raised to a whole hour and fitted into the opening hours.
sql::DateTime computeDueDate(const NewOrderScreenState& state, const CounterInputs& inputs);

// The dates the ready-by date picker offers and where it starts: from the earlier of the shown
// time and now − 1 day to the later of the shown time and now + 60 days.
struct DueDatePickerRange {
    QDate first;
    QDate last;
    QDate start;
    int startHour = 0;
    int startMinute = 0;
};
DueDatePickerRange dueDatePickerRange(sql::DateTime shown, const Clock& clock);

// The hand-picked ready-by time: the date at that hour and minute, seconds 0 (the first valid
// moment after it when the wall-clock time does not exist). Sets dueOverride.
void pickDueDate(NewOrderScreenState& state, QDate date, int hour, int minute);

} // namespace vp::counter
