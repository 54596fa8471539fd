#pragma once

// The Staff page and its add-or-edit dialog, with the dialog's checks and save as plain
// functions so they are tested without widgets.

#include "database/tables/users.h"
#include "platform/sql/connection.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QDialog>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vp::shell {

inline constexpr std::string_view kEnterNameText = "Enter a name";
inline constexpr std::string_view kPinFormatText = "PIN must be 4 to 6 digits";
inline constexpr std::string_view kLastOwnerText = "There must be at least one active owner";

// What the dialog holds when "Save" is pressed, as typed (not yet trimmed).
struct StaffForm {
    std::string name;
    std::string pin;
    std::string role = "cashier";
    // Only read when editing: a new staff member is always active.
    bool active = true;
};

// Users of the list other than the edited one (all of them when adding) that are active
// owners.
int otherActiveOwners(const std::vector<db::User>& users, const std::optional<db::User>& edited);

// The first check the form fails, as the text the dialog shows, or none when it may be saved.
// `edited` is none when adding; its role is the stored one, which decides whether the owner
// rule applies.
std::optional<std::string> checkStaffForm(const StaffForm& form, const std::vector<db::User>& users,
                                          const std::optional<db::User>& edited);

struct StaffSaveResult {
    // The check that failed; nothing was written.
    std::optional<std::string> refusal;
    // The row as stored, when saved.
    std::optional<db::User> saved;
};

// The dialog's save on the database worker. Throws PermissionError unless the actor, as
// stored now, is an active owner. The checks run against the stored users, so a list that
// changed since the dialog opened cannot remove the last active owner. A new PIN gets a fresh
// salt and hash; an empty PIN keeps the old ones.
StaffSaveResult saveStaff(sql::Connection& c, const std::optional<db::User>& actor, const StaffForm& form,
                          const std::optional<db::User>& edited);

} // namespace vp::shell

namespace vp::shell::ui {

class StaffDialog;

// The owner's page of all staff, inactive ones included: one card per user that opens the
// dialog, and the floating "Add staff" button. Pushed over the home shell; "←" pops it.
class StaffScreen : public QWidget {
    Q_OBJECT
public:
    explicit StaffScreen(state::Container& container, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeAddButton();

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QWidget* listHost_;
    QVBoxLayout* listLayout_;
    QWidget* list_ = nullptr;
    QAbstractButton* addButton_;
};

// The add-or-edit dialog. It is deleted when it closes.
class StaffDialog : public QDialog {
    Q_OBJECT
public:
    StaffDialog(state::Container& container, std::optional<db::User> edited, QWidget* parent);

    // The "Save" action: the checks and the write on the database worker; the dialog closes
    // when the row is written and stays open with everything typed on a refusal.
    void saveStaffDialog();

    bool isSaving() const { return saving_; }
    StaffForm form() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setSaving(bool saving);
    void showError(const std::optional<std::string>& text);

    state::Container& container_;
    std::optional<db::User> edited_;
    QLineEdit* name_;
    QButtonGroup* roles_;
    QLineEdit* pin_;
    QAbstractButton* activeSwitch_ = nullptr;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* save_;
    bool saving_ = false;
};

// Opens the dialog over the page (open(), not exec()) for the user, or for a new staff member
// when none; the returned dialog's finished() tells when it closes.
StaffDialog* openStaffDialog(QWidget* page, state::Container& container, std::optional<db::User> edited);

} // namespace vp::shell::ui
