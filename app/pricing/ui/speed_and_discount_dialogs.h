#pragma once

#include "pricing/discount_presets.h"
#include "shell/speeds.h"

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vp::pricing::ui {

// The express option editor ("speedOptionDialog") for the option, or a new one: "Name"
// ("speedName", focused), "Extra on the normal price" ("speedPercent", "%"), "From" and "To"
// ("speedFrom", "speedTo"), the error line ("speedError"), "Remove" ("removeButton", editing
// only: closes with the hidden copy), "Cancel" and "Save" ("saveButton"). Save closes with
// the option to store (a new one has an empty id) or shows the first failed check's message
// and stays open. Escape or closing it give none.
QDialog* showSpeedOptionDialog(QWidget* parent, const std::optional<shell::SpeedOption>& option,
                               std::function<void(std::optional<shell::SpeedOption>)> done);

// The discount preset editor ("discountPresetDialog"): "Name (e.g. Regular customer, Staff)"
// ("discountName", focused), the "Percent" and "Amount" segments ("percentKind",
// "amountKind"), the value field ("discountValue": "Percent off" with "%", or "Amount off"
// after the currency symbol), its error line ("discountValueError"), "Cancel" and "Save"
// ("saveButton"). Save with a value that is no number of its kind says so on the error line;
// otherwise it does nothing while the fields make no preset. Escape or closing it give none.
QDialog* showDiscountPresetDialog(QWidget* parent, const std::optional<DiscountPreset>& preset,
                                  std::function<void(std::optional<DiscountPreset>)> done);

} // namespace vp::pricing::ui
