#pragma once

#include "platform/state/container.h"
#include "shell/order_types.h"
#include "kit/section_card.h"

#include <QFuture>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QDialog;
class QPushButton;
class QVBoxLayout;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::shell::ui {

// The add/edit dialog, opened at once (open(), window-modal over `parent`) and deleted when
// it closes. Without a type it adds: on "Save" `done` gets a type with an empty id, the
// trimmed name and the two flags. With a type it edits that type: "Save" gives it back with
// the new name (and flags, except for the walk-in type, whose name is all that can change);
// "Remove" gives it back exactly as opened but hidden. Cancel, Escape or closing gives
// nothing. An empty name keeps the dialog open.
QDialog* showOrderTypeDialog(QWidget* parent, std::optional<OrderType> type,
                             std::function<void(std::optional<OrderType>)> done);

// The "Order types" card of the Shop settings screen: the switch for choosing a type on each
// order, and, while it is on, the visible types and "Add order type". Everything shown follows
// the stored settings; every change is stored at once.
class OrderTypesSection : public kit::SectionCard {
    Q_OBJECT
public:
    explicit OrderTypesSection(state::Container& container, QWidget* parent = nullptr);
    ~OrderTypesSection() override;

    // The list in force: the stored types, or the built-in ones when nothing usable is stored.
    OrderTypes orderTypes() const;
    // Whether choosing a type on each order is stored as on.
    bool choosingEnabled() const;

private:
    void refresh();
    void rebuildRows(const OrderTypes& types);
    void addType();
    void editType(const OrderType& type);
    void openDialog(std::optional<OrderType> type);
    void storeTypes(OrderTypes types);
    void storeChoosing(bool on);
    void afterWrite(QFuture<void>& written);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QAbstractButton* switch_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QPushButton* add_;
    QPointer<QDialog> dialog_;
    std::string rowsFor_;
};

} // namespace vp::shell::ui
