#pragma once

// Printing an order's garment tags, some of them, or a preview of the tag settings. The sheet is
// built off the UI thread and handed to the print path: straight to the tag printer when one is
// chosen (a receipt roll as its picture of dots), else through the print dialog. A run that
// fails is written to the problem log under "error" and, while `screen` is still there, the
// cashier reads what failed; the returned futures complete when the run is over and never fail.

#include "documents/document_settings.h"
#include "documents/tag_settings.h"
#include "orders/order_details.h"
#include "orders/tag_codes.h"
#include "platform/state/container.h"

#include <QFuture>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace vp::documents::ui {

inline constexpr std::string_view kNoClothesToTag = "No clothes on this order to tag.";
inline constexpr std::string_view kMakeAnOrderFirst = "Make an order first, then preview its tags here.";
inline constexpr std::string_view kTagPreviewJob = "Tag preview";

// "The tags couldn't be printed: " and the reason.
std::string tagsNotPrintedMessage(const std::string& reason);
// "Tags-0412": the job the printer lists.
std::string tagJobName(const orders::OrderDetails& details);

// True while a print of tags of this order runs, from the press until the job is handed on or
// the dialog has closed; the buttons that start one may show it.
bool isPrintingTags(const std::string& orderId);

// Prints the tags given, or every tag of the order when none are given; an empty list given is
// nothing to print, never all of them. With no tag to print nothing is built or printed and the
// cashier reads kNoClothesToTag. The same tags of the order pressed again while their print
// runs print nothing more, so a double click prints one set. Nothing is printed when `screen`
// was closed while the sheet was being built.
QFuture<void> printTags(QWidget* screen, state::Container& container, const orders::OrderDetails& details,
                        const DocumentSettings& documentSettings, const TagSettings& tagSettings,
                        std::optional<std::vector<orders::GarmentTag>> tags = std::nullopt);

// Reads the order afresh and prints the tags of these lines, in piece order: the lines just
// added to an order. Lines removed meanwhile print nothing; an order no longer there, or a
// closed screen, ends the run quietly.
QFuture<void> printTagsForItems(QWidget* screen, state::Container& container, const std::string& orderId,
                                const DocumentSettings& documentSettings, const TagSettings& tagSettings,
                                const std::vector<std::string>& itemIds);

// Opens the print dialog on the first two tags of the newest order that has clothes to tag, with
// the settings in force, so the owner sees them before printing any; the chosen tag printer is
// passed over. Without such an order the owner reads kMakeAnOrderFirst.
QFuture<void> previewTags(QWidget* screen, state::Container& container);

} // namespace vp::documents::ui
