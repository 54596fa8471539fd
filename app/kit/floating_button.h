#pragma once

#include <QAbstractButton>
#include <QString>

namespace vp::kit {

// The room a list page keeps under its last row, so its floating button never covers it.
inline constexpr int kFloatingButtonRoom = 88;

// The floating action of a list page: an icon and a text on a raised, rounded tile that keeps
// itself at its page's lower right corner, above the page's other parts.
class FloatingButton : public QAbstractButton {
public:
    FloatingButton(const QString& iconName, const QString& text, QWidget* parent);
    QSize sizeHint() const override;

    // Places the button again, for a new text; the page's resizing places it by itself.
    void placeInCorner();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kShadow = 6;
    QString iconName_;
};

} // namespace vp::kit
