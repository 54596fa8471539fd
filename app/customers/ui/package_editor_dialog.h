#pragma once

#include "customers/package_editor_state.h"
#include "database/tables/packages.h"
#include "shell/ui/screen_registry.h"

#include <QDialog>
#include <QFuture>

#include <map>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::kit {
class AffixField;
class AmountField;
class Chip;
class SegmentButton;
class SwitchRow;
} // namespace vp::kit

namespace vp::customers::ui {

// The package editor over `over`'s window, window-modal, for the definition (none: a new
// package). It returns at once; the dialog deletes itself once closed.
void openPackageEditor(const shell::ui::ScreenContext& context, QWidget* over,
                       const std::optional<db::Package>& package);
// The editor filled in from the definition, saving a new one.
void openPackageCopy(const shell::ui::ScreenContext& context, QWidget* over, const db::Package& package);

// The editor ("packageEditor"), titled "New package", "Copy of " and the name, or "Edit
// package". Fields: "packageName" (the cursor's place for a new package or a copy),
// "packagePrice", "packageDays"; the segments "onlyTheseItems" and "anyItemExcept"; the summary
// ("summaryText"); the small line ("coverageNote"); for any item "packagePieces", the Leave out
// search ("findItem", past 8 items) and chips ("leaveOutChip", property "itemId"); for listed
// items the group rows ("groupRow" with "removeGroupButton") and "addItemsButton"; "packagePickups",
// "packageDeliveries"; the services line ("servicesLine") and chips ("serviceChip", property
// "serviceId"); "packageNote"; the "forSale" switch row; the error line ("packageError"); then
// "removeButton" (editing only), "cancelButton" and "saveButton" (filled, the default button).
//
// Save checks the form and shows the first refusal under it; else it stores the definition
// and closes. A Save or Remove pressed while one is on its way does nothing, and a failed
// write (a refused role, a database error) shows under the form with the dialog left open.
class PackageEditorDialog : public QDialog {
    Q_OBJECT
public:
    PackageEditorDialog(const shell::ui::ScreenContext& context, std::optional<db::Package> package,
                        std::optional<db::Package> copyOf, QWidget* parent);

    const PackageEditorDialogState& state() const { return state_; }
    bool isBusy() const { return state_.writing; }

    void reject() override;

private:
    void rebuild();
    void showWay();
    void showSummary();
    void showLeaveOut();
    void showLeaveOutFilter();
    void showGroups();
    void showServices();
    void editGroup(std::optional<std::size_t> index);
    void save();
    void askRemove();
    void remove();
    // Ends a write: closes the dialog, or shows why it was not written and stays open.
    void orderTabs();
    void writeEnded(const QFuture<std::optional<std::string>>& done);
    PackageEditorLists lists();

    shell::ui::ScreenContext context_;
    std::optional<db::Package> package_;
    PackageEditorDialogState state_;
    state::RebuildScheduler* scheduler_;

    QLineEdit* name_;
    kit::AmountField* price_;
    kit::AffixField* days_;
    kit::SegmentButton* listed_;
    kit::SegmentButton* any_;
    QLabel* summary_;
    QLabel* coverageNote_;
    QWidget* anyPart_;
    kit::AffixField* pieces_;
    QLineEdit* leaveOutSearch_ = nullptr;
    QWidget* leaveOutChips_ = nullptr;
    QVBoxLayout* leaveOutColumn_;
    std::map<std::string, kit::Chip*> leaveOut_;
    QWidget* listedPart_;
    QWidget* groups_ = nullptr;
    QVBoxLayout* groupsColumn_;
    kit::AffixField* pickups_;
    kit::AffixField* deliveries_;
    QLabel* servicesLine_;
    QWidget* serviceChips_ = nullptr;
    QVBoxLayout* servicesColumn_;
    QPlainTextEdit* note_;
    kit::SwitchRow* forSale_;
    QLabel* error_;
    QPushButton* save_;
    QWidget* addItems_ = nullptr;
    QWidget* remove_ = nullptr;
    QWidget* cancel_ = nullptr;
};

} // namespace vp::customers::ui
