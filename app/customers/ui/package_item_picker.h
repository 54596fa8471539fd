#pragma once

#include "customers/package_contents.h"
#include "customers/package_picker_state.h"
#include "shell/ui/screen_registry.h"

#include <QDialog>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vp::kit {
class AffixField;
class Chip;
class ChoiceRow;
} // namespace vp::kit

namespace vp::customers::ui {

// Opens the item picker over the package editor `editor` for the group at `index` of `groups`
// (none: a new group). The candidates are read from the database first; `done` gets the groups
// Done made, or none when the picker was cancelled or closed. Nothing is called when the
// editor closed before the picker could open.
void pickPackageItems(const shell::ui::ScreenContext& context, QWidget* editor, const PackageContents& groups,
                      std::optional<std::size_t> index, std::function<void(std::optional<PackageContents>)> done);

// The picker ("packageItemPicker"), titled "Add items" for a new group and "Change" for one
// being changed: the intro, the search ("findItem", past 8 candidates), one chip per offered
// item ("itemChip", property "itemId"), the count choice ("countChoice": "eachCountChoice",
// "sharedCountChoice") once two or more are ticked, then the total ("totalField") or one row
// per ticked item with its count ("countField", property "itemId"), the summary box
// ("summaryText"), the message ("pickerMessage"), "Cancel" and "Done" ("doneButton", the
// default button). It deletes itself once closed.
class PackageItemPicker : public QDialog {
    Q_OBJECT
public:
    PackageItemPicker(PackagePickerState state, QWidget* parent,
                      std::function<void(std::optional<PackageContents>)> done);

    const PackagePickerState& state() const { return state_; }

private:
    void showChips();
    void showCounts();
    void showSummary();
    void showMessage();
    void finish();
    void orderTabs();

    PackagePickerState state_;
    std::function<void(std::optional<PackageContents>)> done_;
    std::optional<PackageContents> result_;
    QLineEdit* search_ = nullptr;
    std::map<std::string, kit::Chip*> chips_;
    std::vector<QWidget*> chipOrder_;
    QLabel* countQuestion_;
    QWidget* countChoice_;
    kit::ChoiceRow* each_;
    kit::ChoiceRow* shared_;
    QWidget* counts_ = nullptr;
    QVBoxLayout* countsColumn_;
    QLabel* summary_;
    QLabel* message_;
    QWidget* cancel_ = nullptr;
    QWidget* doneButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    int maxHeight_ = 0;
};

} // namespace vp::customers::ui
