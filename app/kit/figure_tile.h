#pragma once

#include "kit/text_role.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace vp::kit {

class ClampedText;

// A 150 px card showing one figure: the label on one line, the value large and bold, and
// an optional detail of at most 3 lines. Only a tile with an action reacts to clicks and
// keys; without one, clicks go on to the widget behind it.
class FigureTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;

    FigureTile(std::string label, std::string value,
                    std::optional<std::string> detail = std::nullopt,
                    std::optional<TextRole> colour = std::nullopt,
                    std::function<void()> onTap = nullptr, QWidget* parent = nullptr);

    ClampedText* labelWidget() const { return label_; }
    ClampedText* valueWidget() const { return value_; }
    ClampedText* detailWidget() const { return detail_; } // null without a detail

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> onTap_;
    ClampedText* label_;
    ClampedText* value_;
    ClampedText* detail_ = nullptr;
    bool hovered_ = false;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
};

} // namespace vp::kit
