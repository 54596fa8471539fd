#pragma once

#include "counter/ui/new_order_section.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::counter::ui {

// "Weight of " + item: a "Weight" field in kg with the cursor (starting with the current weight
// when one is given), the amount it makes under it as typed, "Cancel" and a filled "Add" (or
// "Save" with a current weight) that stays disabled until the text is a weight parseWeight
// accepts. `done` gets the weight, or none for "Cancel", Escape, or Enter on text that is no
// weight. Opened at once (open(), window-modal over `parent`), deleted when it closes; `done` is
// called once.
QDialog* askWeight(QWidget* parent, const std::string& itemName, std::int64_t unitPricePerKg,
                   std::optional<double> currentWeight, std::function<void(std::optional<double>)> done);

// Asks the weight of the item at the price for the next items and appends a weighed line at the
// chosen service and speed; nothing changes when no weight is given.
QDialog* askWeightAndAdd(const NewOrderPageContext& page, QWidget* parent, const db::GarmentType& item,
                         const db::Service& service, const db::Price& price);

} // namespace vp::counter::ui
