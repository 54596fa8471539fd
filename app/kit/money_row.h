#pragma once

#include "kit/label_value_row.h"
#include "kit/text_role.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vp::kit {

// One line: the label over the free width, formatMoney of the amount at the end. Both take the
// colour of the role when given; emphasised rows are bold and 16 px.
class MoneyRow : public LabelValueRow {
    Q_OBJECT
public:
    MoneyRow(std::string label, std::int64_t amount, bool emphasised = false,
             std::optional<TextRole> colour = std::nullopt, QWidget* parent = nullptr);
};

} // namespace vp::kit
