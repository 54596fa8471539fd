#pragma once

#include "database/tables/garment_types.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace vp::pricing::ui {

// What the item dialog closed with: the fields as typed and the category choices as they
// stand after any removals.
struct GarmentTypeAnswer {
    std::string name;
    std::string category;
    bool perKg = false;
    std::vector<std::string> choices;
};

struct GarmentTypeDialogInput {
    std::optional<db::GarmentType> item; // none: a new item
    bool perKg = false;                  // for a new item
    std::vector<std::string> choices;    // the category choices in their order
    std::set<std::string> inUse;         // categories of live items: their chips cannot be removed
};

// The item dialog ("garmentTypeDialog", 440 wide, its form scrolling when too tall): "Item name
// (e.g. Kaftan, Duvet)" ("itemName", focused), "Per piece" and "Per kg" ("perPieceKind",
// "perKgKind") with the line under them ("unitNote"), one chip per category choice
// ("categoryChip", checked when the category text equals it; those no item uses have a remove
// mark "removeCategoryButton"), "Or type a new one (e.g. Shoes, Bags)" ("itemCategory"),
// "Cancel" and "Save" ("saveButton"). Save closes it only with a name and a category; removing
// a chip calls `choicesChanged` with the choices left at once, whatever happens next. Escape or
// closing it give none.
QDialog* showGarmentTypeDialog(QWidget* parent, GarmentTypeDialogInput input,
                               std::function<void(const std::vector<std::string>&)> choicesChanged,
                               std::function<void(std::optional<GarmentTypeAnswer>)> done);

} // namespace vp::pricing::ui
