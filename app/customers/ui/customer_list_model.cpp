/*
 * Keeps a list of customers with the texts their rows show and answers a view's questions about
 * them. A different list rebuilds the rows inside one model reset, while an equal list returns
 * before the reset, so the view also keeps its current row. The name, phone and initial are then
 * served as stored, without formatting them again.
 */
#include "customers/ui/customer_list_model.h"

#include "shell/formatters.h"
#include "kit/avatar.h"

#include <algorithm>

namespace vp::customers::ui {

void CustomerListModel::setCustomers(std::vector<db::Customer> customers)
{
    // The sizes are compared first because std::equal with three iterators would read past the end
    // of a shorter `rows_`. The same customers in another order count as a different list.
    const bool same = customers.size() == rows_.size() &&
                      std::equal(customers.begin(), customers.end(), rows_.begin(),
                                 [](const db::Customer& c, const Row& r) { return c == r.customer; });
    if (same)
        return;
    beginResetModel();
    // Pointers handed out by customerAt are no longer valid from here on.
    rows_.clear();
    rows_.reserve(customers.size());
    for (auto& c : customers) {
        // Texts are made once per list, not at every paint.
        Row row{std::move(c), {}, {}, {}};
        // `c` has been moved from, so the texts are made from the row's own customer.
        row.name = QString::fromStdString(row.customer.name);
        row.phone = QString::fromStdString(shell::formatPhone(row.customer.phone));
        row.initial = kit::nameInitial(row.customer.name);
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

const db::Customer* CustomerListModel::customerAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    return &rows_[static_cast<std::size_t>(row)].customer;
}

int CustomerListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case kCustomerIdRole:
        return QString::fromStdString(row.customer.id);
    case kCustomerPhoneRole:
        return row.phone;
    case kCustomerInitialRole:
        return row.initial;
    default:
        return {};
    }
}

} // namespace vp::customers::ui
