#include "kit/total_row.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QLabel>

namespace vp::kit {

TotalRow::TotalRow(std::string label, std::string value, bool emphasised,
                   std::optional<QColor> colour, QWidget* parent)
    : LabelValueRow(label, value, "totalRow", "totalRowLabel", "totalRowValue", parent)
{
    QFont labelFont = themeFont(TextStyle::body, font());
    QFont valueFont = labelFont;
    if (emphasised) {
        labelFont.setBold(true);
        valueFont.setBold(true);
        valueFont.setPixelSize(17);
    }
    labelWidget()->setFont(labelFont);
    valueWidget()->setFont(valueFont);
    setTextColour(valueWidget(), colour);
}

} // namespace vp::kit
