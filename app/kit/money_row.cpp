/*
 * Formats an amount of money for the base row to lay out, then styles its label and value alike.
 */
#include "kit/money_row.h"

#include "shell/formatters.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QLabel>

namespace vp::kit {

MoneyRow::MoneyRow(std::string label, std::int64_t amount, bool emphasised,
                   std::optional<TextRole> colour, QWidget* parent)
    : LabelValueRow(label, shell::formatMoney(amount), "moneyRow", "moneyRowLabel",
                    "moneyRowAmount", parent)
{
    for (QLabel* l : {labelWidget(), valueWidget()}) {
        QFont f = themeFont(TextStyle::body, font());
        // Only size and weight change, so an emphasised row keeps the body style's family.
        if (emphasised) {
            f.setPixelSize(16);
            f.setBold(true);
        }
        l->setFont(f);
        if (colour)
            setTextRole(l, *colour);
    }
}

} // namespace vp::kit
