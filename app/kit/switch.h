#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>

namespace vp::kit {

// An on/off switch: a rounded track with a sliding thumb, filled in the primary colour when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A title and an optional subtitle over the free width with a switch at the end; clicking the
// texts turns the switch too. The switch reports only what the user does (clicked), never a
// value set by the program. The parts are named after `name`: the row name + "Row", the switch
// name + "Switch", the texts name + "Title" and name + "Subtitle".
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& name, const std::string& title, std::optional<std::string> subtitle,
              QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return switch_; }
    // Shows the value without reporting it.
    void setOn(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ToggleSwitch* switch_;
};

} // namespace vp::kit
