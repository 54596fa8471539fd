#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QWidget>

namespace vp::kit {
class SwitchRow;
}

namespace vp::shell::ui {

// The owner's page on how clothes are tagged and checked before they go home. The packing
// check switch shows the live setting and stores at once; the page keeps no state of its own.
class GarmentTagsScreen : public QWidget {
    Q_OBJECT
public:
    explicit GarmentTagsScreen(state::Container& container, QWidget* parent = nullptr);

    kit::SwitchRow* packingCheck() const { return packingCheck_; }

private:
    void refresh();
    void store(bool on);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    kit::SwitchRow* packingCheck_;
};

} // namespace vp::shell::ui
