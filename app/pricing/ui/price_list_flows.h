#pragma once

// The flows the prices screen starts: each opens its dialog over `screen`, runs its write as
// one job on the database worker (the write checks the role itself) and reports a refusal or
// its result in a snack bar while `screen` still exists.

#include "database/tables/garment_types.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "pricing/discount_presets.h"
#include "platform/state/container.h"
#include "shell/speeds.h"

#include <cstddef>
#include <optional>
#include <vector>

class QWidget;

namespace vp::pricing::ui {

// The price editor for the pair: "save" stores the typed amount (an amount that does not read
// writes nothing) with its express price, "remove" takes the price off.
void editPrice(QWidget* screen, state::Container& container, const db::GarmentType& item, const db::Service& service,
               const std::optional<db::Price>& price);

// The item dialog for the item, or a new one priced per kg or per piece.
void editGarmentType(QWidget* screen, state::Container& container, const std::optional<db::GarmentType>& item,
                     bool perKg);

// The item card's menu under `anchor` ("itemMenu"): edit, duplicate (then edit the copy), hide
// or show, delete.
void garmentTypeMenu(QWidget* screen, state::Container& container, const db::GarmentType& item, QWidget* anchor);

// "Delete Shirt?" with what the deletion touches, then the deletion.
void confirmDeleteGarmentType(QWidget* screen, state::Container& container, const db::GarmentType& item);

// The order dialog for the tab's items; the other items follow in their present order.
void reorderGarmentTypes(QWidget* screen, state::Container& container, const std::vector<db::GarmentType>& tabItems,
                         bool perKg);

// The service editor for the service, or a new one; "Remove" asks first.
void editService(QWidget* screen, state::Container& container, const std::optional<db::Service>& service);
void reorderServices(QWidget* screen, state::Container& container, const std::vector<db::Service>& services);

// The express option editor for the option, or a new one; the whole list is stored.
void editSpeedOption(QWidget* screen, state::Container& container, const shell::SpeedOptions& options,
                     const std::optional<shell::SpeedOption>& option);
// The discount editor for the preset at `index`, or a new one; the whole list is stored.
void editDiscountPreset(QWidget* screen, state::Container& container, const DiscountPresets& presets,
                        std::optional<std::size_t> index);
void removeDiscountPreset(QWidget* screen, state::Container& container, const DiscountPresets& presets,
                          std::size_t index);

} // namespace vp::pricing::ui
