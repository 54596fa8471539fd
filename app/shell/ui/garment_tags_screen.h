#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <functional>

namespace vp::kit {
class SwitchRow;
}

namespace vp::shell::ui {

// Slot: the cards above "Before clothes go home" (how the shop tags clothes, which the documents
// offer), each made for the page, in the order they were added.
struct GarmentTagsCardsSlot {
    using Contribution = std::function<QWidget*(state::Container&, QWidget* page)>;
};

// The owner's page on how clothes are tagged and checked before they go home. The packing
// check switch shows the live setting and stores at once; the page keeps no state of its own.
class GarmentTagsScreen : public QWidget {
    Q_OBJECT
public:
    explicit GarmentTagsScreen(state::Container& container, const ScreenRegistry& screens = screenRegistry(),
                               QWidget* parent = nullptr);

    kit::SwitchRow* packingCheck() const { return packingCheck_; }

private:
    void refresh();
    void store(bool on);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    kit::SwitchRow* packingCheck_;
};

} // namespace vp::shell::ui
