#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;

namespace vp::kit {

// One line: the label over the free width, formatMoney of the amount at the end. Both take the
// colour when given; emphasised rows are bold and 16 px.
class MoneyRow : public QWidget {
    Q_OBJECT
public:
    MoneyRow(std::string label, std::int64_t amount, bool emphasised = false,
             std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);

    QLabel* labelWidget() const { return label_; }
    QLabel* valueWidget() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

} // namespace vp::kit
