#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace vp::kit {

// One line of a statement's totals: the label over the free width, the value at the end.
// Emphasised: bold label, bold 17 px value. The colour applies to the value only.
class TotalRow : public QWidget {
    Q_OBJECT
public:
    TotalRow(std::string label, std::string value, bool emphasised = false,
             std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);

    QLabel* labelWidget() const { return label_; }
    QLabel* valueWidget() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

} // namespace vp::kit
