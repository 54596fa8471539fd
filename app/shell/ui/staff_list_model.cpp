/*
 * Holds the staff rows and turns each new user list into fine-grained row changes that an attached
 * view can follow. setUsers first drops the rows whose user is gone, then walks the new list from
 * the top, inserting, moving or updating until row and list agree. Lookups and data() read the
 * same rows, and the "you" mark is fixed when the list is set, so a change of signed-in user needs
 * another setUsers.
 */
#include "shell/ui/staff_list_model.h"

#include "shell/lock_model.h"
#include "kit/avatar.h"

#include <algorithm>
#include <unordered_set>

namespace vp::shell::ui {

void StaffListModel::setUsers(const std::vector<db::User>& users, const std::optional<std::string>& signedInUserId)
{
    std::vector<Row> next;
    next.reserve(users.size());
    std::unordered_set<std::string> kept;
    for (const auto& user : users) {
        next.push_back({user, signedInUserId && *signedInUserId == user.id});
        kept.insert(user.id);
    }

    // Runs from the last row up, so an erase does not shift rows still to be checked. With A, B,
    // C, D stored and D, A, E given, C and B go, leaving A, D; the next loop moves D to row 0,
    // keeps A at row 1 and inserts E at row 2.
    for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
        if (kept.count(rows_[static_cast<std::size_t>(row)].user.id))
            continue;
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }

    // Every row before `at` is in its final place; what belongs at `at` is either already
    // there, further down (a rename moved it up), or new.
    for (std::size_t at = 0; at < next.size(); ++at) {
        const int row = static_cast<int>(at);
        const std::string& id = next[at].user.id;
        if (at >= rows_.size() || rows_[at].user.id != id) {
            const auto found = std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(at), rows_.end(),
                                            [&](const Row& r) { return r.user.id == id; });
            if (found == rows_.end()) {
                beginInsertRows({}, row, row);
                rows_.insert(rows_.begin() + row, next[at]);
                endInsertRows();
                continue;
            }
            const int from = static_cast<int>(found - rows_.begin());
            // The search started at `at`, whose row did not match, so `from` is greater than
            // `row`. A move upwards takes the final row as its destination.
            beginMoveRows({}, from, from, {}, row);
            // Taken out before the erase, which destroys the element and invalidates `found`.
            Row moved = std::move(*found);
            rows_.erase(found);
            rows_.insert(rows_.begin() + row, std::move(moved));
            endMoveRows();
        }
        // Also reached after a move, since a moved row still carries its old data. The comparison
        // covers the "you" mark as well as the user.
        if (!(rows_[at] == next[at])) {
            rows_[at] = next[at];
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed);
        }
    }
}

const db::User* StaffListModel::userAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    // Points into the model's own rows, so it must not be kept across a setUsers call.
    return &rows_[static_cast<std::size_t>(row)].user;
}

int StaffListModel::rowOf(const std::string& userId) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.user.id == userId; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int StaffListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent counts zero.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant StaffListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        QString shown = QString::fromStdString(r.user.name);
        if (!r.user.active)
            shown += QStringLiteral(" (inactive)");
        return shown;
    }
    case Qt::AccessibleDescriptionRole: {
        QString description = QString::fromStdString(roleLabel(r.user.role));
        if (r.isYou)
            description += QStringLiteral(", You");
        return description;
    }
    case kStaffUserIdRole:
        return QString::fromStdString(r.user.id);
    case kStaffNameRole:
        return QString::fromStdString(r.user.name);
    case kStaffRoleLabelRole:
        return QString::fromStdString(roleLabel(r.user.role));
    case kStaffActiveRole:
        return r.user.active;
    case kStaffIsYouRole:
        return r.isYou;
    case kStaffInitialRole:
        return kit::nameInitial(r.user.name);
    default:
        return {};
    }
}

Qt::ItemFlags StaffListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be current but not selected, as the selectable flag is left out.
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace vp::shell::ui
