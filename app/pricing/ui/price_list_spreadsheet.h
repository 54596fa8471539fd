#pragma once

// The "Spreadsheet" menu's flows: the price list and the template saved as CSV where the user
// chooses, and a CSV file read back in after a preview.

#include "pricing/price_list_import.h"
#include "platform/state/container.h"

#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

namespace vp::pricing::ui {

void exportPriceList(QWidget* screen, state::Container& container);
void downloadPriceListTemplate(QWidget* screen, state::Container& container);
void importPriceList(QWidget* screen, state::Container& container);

// The preview of an import ("priceListImportDialog"): what the file adds and changes, its
// skipped notes, the switch "removeMissingSwitch" when live items are not in the file,
// "Cancel" and "Import" ("importButton"). Import gives the switch's value; Cancel, Escape or
// closing it give none.
QDialog* showPriceListImportDialog(QWidget* parent, const PriceListImport& plan,
                                   const std::vector<db::GarmentType>& notInFile,
                                   std::function<void(std::optional<bool>)> done);

} // namespace vp::pricing::ui
