/*
 * Builds a totals row on LabelValueRow, then sets the fonts of its two labels and, if asked, the
 * value's colour.
 */
#include "kit/total_row.h"

#include "kit/text_role.h"
#include "kit/theme.h"

#include <QLabel>

namespace vp::kit {

TotalRow::TotalRow(std::string label, std::string value, bool emphasised,
                   std::optional<TextRole> colour, QWidget* parent)
    : LabelValueRow(label, value, "totalRow", "totalRowLabel", "totalRowValue", parent)
{
    QFont labelFont = themeFont(TextStyle::body, font());
    QFont valueFont = labelFont;
    if (emphasised) {
        labelFont.setBold(true);
        valueFont.setBold(true);
        // Only the value grows; an emphasised label stays at 14 px.
        valueFont.setPixelSize(17);
    }
    labelWidget()->setFont(labelFont);
    valueWidget()->setFont(valueFont);
    // The role stays on the value label, so reapplyTextRoles recolours it after a theme switch.
    if (colour)
        setTextRole(valueWidget(), *colour);
}

} // namespace vp::kit
