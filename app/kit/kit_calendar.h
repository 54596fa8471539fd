#pragma once

#include <QCalendarWidget>

namespace vp::kit {

// A month grid in the kit's colours: the days on the dialog's surface, weekends like the other
// days, muted header names, a plain month bar with the kit's chevrons. The pickers paint their
// own days over it.
class KitCalendar : public QCalendarWidget {
public:
    explicit KitCalendar(QWidget* parent = nullptr);

private:
    void applyColours();
};

} // namespace vp::kit
