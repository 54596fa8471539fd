#pragma once

// What is owed to the shop and what has waited too long on its shelves, whatever period the
// report shows.

#include "backoffice/owed_and_waiting.h"

#include <QWidget>

#include <functional>
#include <string>

namespace vp::kit {
class ClampedText;
}

namespace vp::backoffice::ui {

// One order of the lists: "#", the number, two blanks and the customer's name (plain text,
// ending in "…" when long) over the customer's phone, the trailing text at the end. Clicking it,
// or Enter or Space on it, opens the order. objectName "owedOrderEntry" or "waitingOrderEntry".
class OrderEntry : public QWidget {
    Q_OBJECT
public:
    OrderEntry(const orders::OrderWithCustomer& row, const std::string& trailing, std::function<void()> open,
               QWidget* parent = nullptr);

    QString titleText() const;
    QString trailingText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> open_;
    kit::ClampedText* title_;
    QWidget* trailing_;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
};

// How many orders each list shows; the owed list says how many more there are.
inline constexpr std::size_t kOrderEntriesShown = 20;

// "Money owed to you (all time)" with the owed total in the error colour, the first 20 unpaid
// orders and "and n more"; then "Ready but not collected for over 7 days (n)" with "Remind them"
// while any wait and the first 20 of them. Cards "owedCard" and "waitingCard".
class OwedAndWaitingSection : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const std::string& orderId)> openOrder;
        // Null: no "Remind them" (nobody offers the reminders).
        std::function<void()> remind;
    };

    OwedAndWaitingSection(const OwedAndWaiting& summary, Actions actions, QWidget* parent = nullptr);
};

} // namespace vp::backoffice::ui
