#pragma once

#include "shell/ui/screen_registry.h"

#include <QWidget>

class QVBoxLayout;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::kit {
class SwitchRow;
}

namespace vp::customers::ui {

// The body of the price list's Packages tab ("packagesTab"): a card with the switch "Sell
// packages" ("sellPackages" row) and, while packages are on, "Unused pieces last until the new
// package ends" ("carryOver" row); then, only while packages are on, either the centred
// "No packages yet. Click "Add package"." ("noPackagesText") or one PackageCard per live
// definition in the order of packagesProvider. A card's click opens the editor on the
// definition, its copy button the editor on a copy.
//
// A switch shows what the settings hold: a click asks for the write (a manager's or owner's
// alone; a refusal shows in the snack bar) and the switch moves once the setting comes back.
// Settings or lists that have not loaded count as empty, so packages show as off.
class PackagesTab : public QWidget {
    Q_OBJECT
public:
    explicit PackagesTab(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    kit::SwitchRow* sellSwitch() const { return sell_; }
    kit::SwitchRow* carryOverSwitch() const { return carryOver_; }

private:
    void rebuild();
    enum class Switch { sell, carryOver };
    void store(Switch which, bool on);

    shell::ui::ScreenContext context_;
    state::RebuildScheduler* scheduler_;
    kit::SwitchRow* sell_;
    kit::SwitchRow* carryOver_;
    QVBoxLayout* listColumn_;
    QWidget* list_ = nullptr;
};

} // namespace vp::customers::ui
