#pragma once

#include "database/tables/customers.h"

#include <QAbstractListModel>

#include <vector>

namespace vp::customers::ui {

// What the customer list's model answers besides Qt::DisplayRole (the name).
enum CustomerListRole {
    kCustomerIdRole = Qt::UserRole + 1,
    kCustomerPhoneRole,   // the phone as formatPhone shows it
    kCustomerInitialRole, // what the badge shows
};

// The customers of a search as rows, in the order of the search. A new list that differs from
// the shown one replaces it whole; an equal one changes nothing, so a write elsewhere in the
// table leaves the scroll position alone.
class CustomerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setCustomers(std::vector<db::Customer> customers);

    // The customer of a row; null outside the rows.
    const db::Customer* customerAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        db::Customer customer;
        QString name;
        QString phone;
        QString initial;
    };
    std::vector<Row> rows_;
};

} // namespace vp::customers::ui
