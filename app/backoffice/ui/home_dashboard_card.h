#pragma once

// The raised card that the dashboard's notices sit on: plain, or in the error-container colours
// for a warning.

#include <QFrame>
#include <QString>

class QToolButton;
class QVBoxLayout;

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

// A plain card that fills `host` and opens with an icon, a bold title and a "Close" button; the
// caller fills the column below that line. `bottomPadding` is the room under the last line.
struct ClosableCard {
    QVBoxLayout* column = nullptr;
    QToolButton* close = nullptr;
};
ClosableCard closableDashboardCard(QWidget* host, const char* icon, const QString& title, const char* titleName,
                                   const char* closeName, int bottomPadding);

} // namespace vp::backoffice::ui
