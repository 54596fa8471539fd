#pragma once

// The status part of an order's page: where the order stands among the shop's stages, when it
// is due or was collected, who took it in, and the buttons that move it on.

#include "orders/order_details.h"
#include "platform/state/container.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::orders::ui {

// Rebuilt whenever the workflow or the order changes. Its stage chips and its next-stage button
// start changeOrderStage.
class OrderStatusSection : public QWidget {
    Q_OBJECT
public:
    // The stage flows run over `flowScreen` (the section itself when null) and stop when it goes.
    OrderStatusSection(state::Container& container, OrderDetails details, QWidget* parent = nullptr,
                       QWidget* flowScreen = nullptr);

    void setDetails(OrderDetails details);
    const OrderDetails& details() const { return details_; }

    // The parts a test or a person looks for; null while absent.
    QLabel* statusLine() const { return statusLine_; }
    QLabel* receivedLine() const { return receivedLine_; }
    QPushButton* nextStageButton() const { return next_; }
    QList<QPushButton*> stageChips() const;

private:
    void rebuild();

    state::Container& container_;
    OrderDetails details_;
    QPointer<QWidget> flowScreen_;
    state::RebuildScheduler* watcher_;
    QWidget* card_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* receivedLine_ = nullptr;
    QPushButton* next_ = nullptr;
};

} // namespace vp::orders::ui
