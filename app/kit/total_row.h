#pragma once

#include "kit/label_value_row.h"
#include "kit/text_role.h"

#include <optional>
#include <string>

namespace vp::kit {

// One line of a statement's totals: the label over the free width, the value at the end.
// Emphasised: bold label, bold 17 px value. The role's colour applies to the value only.
class TotalRow : public LabelValueRow {
    Q_OBJECT
public:
    TotalRow(std::string label, std::string value, bool emphasised = false,
             std::optional<TextRole> colour = std::nullopt, QWidget* parent = nullptr);
};

} // namespace vp::kit
