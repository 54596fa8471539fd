/*
 * Shows a label and a ready-made value text on one line. Unlike MoneyRow it does no formatting,
 * and it treats the two sides differently in size and colour.
 */
#include "shell/ui/kit/total_row.h"

#include "shell/ui/kit/plain_text.h"
#include "shell/ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vp::kit {

TotalRow::TotalRow(std::string label, std::string value, bool emphasised,
                   std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), label_(plainLabel(QString::fromStdString(label), this)), value_(plainLabel(QString::fromStdString(value), this))
{
    setObjectName(QStringLiteral("totalRow"));
    label_->setObjectName(QStringLiteral("totalRowLabel"));
    value_->setObjectName(QStringLiteral("totalRowValue"));
    label_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont labelFont = themeFont(TextStyle::body, font());
    // Copied before the emphasis is applied, so that both turn bold but only the value grows to 17
    // pixels.
    QFont valueFont = labelFont;
    if (emphasised) {
        labelFont.setBold(true);
        valueFont.setBold(true);
        valueFont.setPixelSize(17);
    }
    label_->setFont(labelFont);
    value_->setFont(valueFont);
    // Only the value takes the colour; the label keeps its own.
    setTextColour(value_, colour);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(12);
    // Spare width goes to the label, which wraps when long.
    row->addWidget(label_, 1);
    row->addWidget(value_, 0);
}

} // namespace vp::kit
