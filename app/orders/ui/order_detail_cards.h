#pragma once

// The cards of an order's page, each drawn once from the order as loaded; the page makes them
// afresh whenever the order changes.

#include "orders/order_details.h"
#include "platform/clock.h"
#include "shell/speeds.h"
#include "kit/section_card.h"

#include <QFrame>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;

namespace vp::orders::ui {

// A card filled with one of the theme's container colours, its text in the matching colour.
class TintedCard : public QFrame {
    Q_OBJECT
public:
    enum class Tint { primary, error };
    explicit TintedCard(Tint tint, QWidget* parent = nullptr);

    Tint tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_;
};

// "Cancelled" over the line of when, by whom and why, in the error container colour.
class CancelledBanner : public TintedCard {
    Q_OBJECT
public:
    CancelledBanner(const db::Order& order, const std::map<std::string, std::string>& userNames,
                    QWidget* parent = nullptr);

private:
    QLabel* line_;
};

// The package texts of the order, each with its first line bold.
class OrderPackagesCard : public kit::SectionCard {
    Q_OBJECT
public:
    OrderPackagesCard(const std::vector<std::string>& packageLines, QWidget* parent = nullptr);
};

// The customer's name over the card's lines, with "WhatsApp" at the end of the row.
class OrderCustomerCard : public kit::SectionCard {
    Q_OBJECT
public:
    OrderCustomerCard(const OrderDetails& details, const std::vector<std::string>& lines,
                      std::function<void()> openWhatsApp, QWidget* parent = nullptr);

private:
    QLabel* lines_;
};

// What the rows and buttons of the items card run; an unset one is not offered.
struct OrderItemsActions {
    std::function<void(const db::OrderItem&)> changeLine; // a click on a clothes row
    std::function<void(const db::OrderItem&)> removeLine; // "Remove from order"
    std::function<void()> addItems;                       // "Add items"
    // The garment tag controls: the header's, and the one at the end of a clothes row; each
    // may make nothing.
    std::function<QWidget*(QWidget* parent)> headerTags;
    std::function<QWidget*(const db::OrderItem&, QWidget* parent)> lineTags;
};

// One row per clothes line and per extra line, "Add items" and the order's note.
class OrderItemsCard : public kit::SectionCard {
    Q_OBJECT
public:
    OrderItemsCard(const OrderDetails& details, const shell::SpeedOptions& speeds, const Clock& clock,
                   OrderItemsActions actions, QWidget* parent = nullptr);

private:
    // Held once for all the rows, which call them with their line.
    const OrderItemsActions actions_;
};

// Subtotal and discount, total, the payments, the balance and "Take payment".
class OrderPaymentsCard : public kit::SectionCard {
    Q_OBJECT
public:
    OrderPaymentsCard(const OrderDetails& details, const std::map<std::string, std::string>& userNames,
                      std::function<void()> takePayment, QWidget* parent = nullptr);
};

} // namespace vp::orders::ui
