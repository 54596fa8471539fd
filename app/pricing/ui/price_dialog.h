#pragma once

#include "shell/speeds.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QWidget;

namespace vp::pricing::ui {

inline constexpr std::string_view kEnterTheAmount = "Enter the amount";

// What the price editor closed with: save the typed amount, or take the price off.
struct PriceAnswer {
    enum class Action { save, remove };
    Action action = Action::save;
    std::string amountText; // as typed; the flow reads it

    friend bool operator==(const PriceAnswer&, const PriceAnswer&) = default;
};

// "Shirt · Wash & Iron" and " (per kg)" for a per-kg item.
std::string priceDialogTitle(const std::string& itemName, const std::string& serviceName, bool perKg);

// One preview line per visible option for a typed amount: "Express (+50%): ₦1,050". None when
// the text is not an amount.
std::vector<std::string> pricePreviewLines(const std::string& amountText, const shell::SpeedOptions& visible);

// The price editor ("priceDialog"), opened at once over `parent`: the "Price" field
// ("priceField", the currency symbol before it, focused) with `amountText`, the preview lines
// under it ("pricePreview" labels, following every keystroke), "Not offered"
// ("notOfferedButton", only when `offered`), "Cancel" and "Save" ("saveButton"); Enter in the
// field saves. Escape or closing it give none. A "Save" of a text that is not blank and is no
// amount says kEnterTheAmount under the field ("priceError") and the dialog stays open.
QDialog* showPriceDialog(QWidget* parent, const std::string& title, const std::string& amountText,
                         const shell::SpeedOptions& visible, bool offered, std::function<void(std::optional<PriceAnswer>)> done);

} // namespace vp::pricing::ui
