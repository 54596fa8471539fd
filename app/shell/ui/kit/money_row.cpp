/*
 * Shows a label and a formatted amount on one line, both as plain text in the same font and
 * colour. Everything is set at construction.
 */
#include "shell/ui/kit/money_row.h"

#include "shell/formatters.h"
#include "shell/ui/kit/plain_text.h"
#include "shell/ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vp::kit {

MoneyRow::MoneyRow(std::string label, std::int64_t amount, bool emphasised,
                   std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), label_(plainLabel(QString::fromStdString(label), this)),
      value_(plainLabel(QString::fromStdString(shell::formatMoney(amount)), this))
{
    setObjectName(QStringLiteral("moneyRow"));
    label_->setObjectName(QStringLiteral("moneyRowLabel"));
    value_->setObjectName(QStringLiteral("moneyRowAmount"));
    label_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {label_, value_}) {
        QFont f = themeFont(TextStyle::body, font());
        if (emphasised) {
            // Replaces the theme's body size for both labels, so they stay equal in height.
            f.setPixelSize(16);
            f.setBold(true);
        }
        l->setFont(f);
        // Without a colour this changes nothing and the labels keep their palette.
        setTextColour(l, colour);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(12);
    // The label takes the spare width and wraps when long; the amount gets no stretch.
    row->addWidget(label_, 1);
    row->addWidget(value_, 0);
}

} // namespace vp::kit
