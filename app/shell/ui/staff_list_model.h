#pragma once

#include "database/tables/users.h"

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <vector>

namespace vp::shell::ui {

// What the staff list's model answers besides Qt::DisplayRole (the name as the row shows it:
// followed by " (inactive)" for a user who is switched off).
enum StaffListRole {
    kStaffUserIdRole = Qt::UserRole + 1,
    kStaffNameRole,      // the stored name, as typed
    kStaffRoleLabelRole, // "Owner", "Manager", "Cashier", or the stored role text
    kStaffActiveRole,    // bool
    kStaffIsYouRole,     // bool: the signed-in user's own row
    kStaffInitialRole,   // what the avatar shows
};

// The staff as rows, one per user in the order given. A new list is applied as the inserts,
// removals, moves and changes that lead to it, never as a reset, so the keyboard's place and
// the scroll position stay with the people they were on.
class StaffListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setUsers(const std::vector<db::User>& users, const std::optional<std::string>& signedInUserId);

    // The user of a row; none outside the rows.
    const db::User* userAt(int row) const;
    // The row of a user id; -1 when nobody in the list has it.
    int rowOf(const std::string& userId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        db::User user;
        bool isYou = false;
        bool operator==(const Row&) const = default;
    };

    std::vector<Row> rows_;
};

} // namespace vp::shell::ui
