#pragma once

// The Staff page and its add-or-edit dialog. The dialog's checks and save are the operations
// of shell/staff_form.

#include "database/tables/users.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/staff_form.h"

#include "kit/saving_dialog.h"

#include <QDialog>
#include <QWidget>

#include <optional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QModelIndex;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vp::kit {
class FloatingButton;
}

namespace vp::shell::ui {

class StaffDialog;
class StaffListView;

// The owner's page of all staff, inactive ones included: a list of cards (objectName
// "staffList", its model a StaffListModel) where a card opens the dialog, and the floating
// "Add staff" button. Pushed over the home shell; "←" pops it.
class StaffScreen : public QWidget {
    Q_OBJECT
public:
    explicit StaffScreen(state::Container& container, QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();
    void openRow(const QModelIndex& index);
    void showBody(QWidget* widget);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QWidget* intro_;
    QWidget* bodyHolder_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    StaffListView* list_;
    kit::FloatingButton* addButton_;
};

// The add-or-edit dialog. It is deleted when it closes.
class StaffDialog : public kit::SavingDialog {
    Q_OBJECT
public:
    StaffDialog(state::Container& container, std::optional<db::User> edited, QWidget* parent);

    // The "Save" action: the checks and the write on the database worker; the dialog closes
    // when the row is written and stays open with everything typed on a refusal.
    void saveStaffDialog();

    StaffForm form() const;

private:
    void showError(const std::optional<std::string>& text);

    state::Container& container_;
    std::optional<db::User> edited_;
    QLineEdit* name_;
    QButtonGroup* roles_;
    QLineEdit* pin_;
    QAbstractButton* activeSwitch_ = nullptr;
    QLabel* error_;
};

// Opens the dialog over the page (open(), not exec()) for the user, or for a new staff member
// when none; the returned dialog's finished() tells when it closes.
StaffDialog* openStaffDialog(QWidget* page, state::Container& container, std::optional<db::User> edited);

} // namespace vp::shell::ui
