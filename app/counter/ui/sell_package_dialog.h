#pragma once

#include "counter/packages_panel.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace vp::counter::ui {

// A package the shop offers for sale, as the dialog shows it.
using PackageOffer = SellPackageChoice;

// The "Sell a package" dialog, opened at once (open(), window-modal over `parent`) and deleted
// when it closes: the notice first when there is one (the customer's running packages), then
// one choice per offer in the order given. A choice gives `done` that package's id; "Cancel",
// Escape or closing give none. `done` is called once.
QDialog* showSellPackageDialog(QWidget* parent, std::optional<std::string> notice, std::vector<PackageOffer> offers,
                               std::function<void(std::optional<std::string>)> done);

} // namespace vp::counter::ui
