#pragma once

#include <QAbstractButton>
#include <QIcon>

#include <functional>
#include <string>

namespace vp::kit {

// One of the two large buttons of the home dashboard: filled when primary, else outlined; a
// 36 px icon above an 18 px label, centred.
class BigActionButton : public QAbstractButton {
    Q_OBJECT
public:
    BigActionButton(const QIcon& icon, std::string label, std::function<void()> onPress,
                    bool primary, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool primary_;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
};

} // namespace vp::kit
