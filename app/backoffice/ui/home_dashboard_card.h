#pragma once

// The raised card that the dashboard's notices sit on: plain, or in the error-container colours
// for a warning.

#include <QFrame>

namespace vp::backoffice::ui {

class DashboardCard : public QFrame {
    Q_OBJECT
public:
    enum class Tint { plain, warning };
    explicit DashboardCard(Tint tint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_;
};

} // namespace vp::backoffice::ui
