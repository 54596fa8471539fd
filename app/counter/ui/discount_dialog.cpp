/*
 * Builds and opens the dialog that asks for an order's discount: none, one of the presets or, if
 * the caller may manage discounts, a typed amount. Each of these paths ends in one shared helper
 * that stores the answer and accepts the dialog. The function returns while the dialog is still
 * open, so the answer reaches the caller through the done callback and not through the return
 * value.
 */
#include "counter/ui/discount_dialog.h"

#include "counter/counter_lines.h"
#include "kit/amount_field.h"
#include "kit/choice_row.h"
#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::counter::ui {

using namespace kit;
using kit::AmountField;
using kit::ChoiceRow;
using shell::guarded;

QDialog* showDiscountDialog(QWidget* parent, DiscountDialogContent content,
                            std::function<void(std::optional<DiscountChoice>)> done)
{
    const QString title = QStringLiteral("Discount");
    auto [dialog, result] = newAnswerDialog<DiscountChoice>(parent, "discountDialog", title, std::move(done));
    dialog->setFixedWidth(400);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);

    // The first answer wins: a second click that arrives before the dialog is gone finds a value
    // and does nothing. The answer is stored before accept(), because accept() emits the dialog's
    // closing signals before it returns. The captures are copies, as the handlers run after this
    // function has ended.
    const auto choose = [dialog, result](DiscountChoice choice) {
        if (result->has_value())
            return;
        *result = std::move(choice);
        dialog->accept();
    };

    auto* none = new ChoiceRow("No discount", std::nullopt, std::nullopt, ChoiceRow::Mark::none, dialog);
    none->setObjectName("noDiscountChoice");
    col->addWidget(none);
    QObject::connect(none, &QAbstractButton::clicked, dialog, guarded([choose] { choose(NoDiscount{}); }));

    for (std::size_t i = 0; i < content.presets.size(); ++i) {
        const DiscountOption& preset = content.presets[i];
        auto* row = new ChoiceRow(preset.title, preset.subtitle, std::nullopt, ChoiceRow::Mark::none, dialog);
        row->setObjectName("presetChoice");
        row->setProperty("presetIndex", static_cast<int>(i));
        col->addWidget(row);
        // Captures the index and not the preset, since content is gone once this function returns.
        // The index counts from 0, so a click on the second row answers PresetDiscount{1}, and the
        // caller has to match it against the presets in the order it passed them.
        QObject::connect(row, &QAbstractButton::clicked, dialog, guarded([choose, i] { choose(PresetDiscount{i}); }));
    }

    // Stays null without the right to manage discounts; the focus choice at the end depends on
    // that.
    AmountField* other = nullptr;
    if (content.canManage) {
        col->addSpacing(space::md);
        auto* caption = plainLabel(QStringLiteral("Other amount"), dialog);
        caption->setObjectName("otherAmountLabel");
        caption->setFont(themeFont(TextStyle::label));
        setTextRole(caption, TextRole::onSurfaceVariant);
        col->addWidget(caption);
        col->addSpacing(space::snug);
        auto* line = new QHBoxLayout;
        line->setSpacing(space::sm);
        other = new AmountField(content.otherAmountText, dialog);
        other->setObjectName("otherAmountField");
        other->setAccessibleName(QStringLiteral("Other amount"));
        caption->setBuddy(other);
        line->addWidget(other, 1);
        auto* apply = new QPushButton(QStringLiteral("Apply"), dialog);
        apply->setObjectName("applyButton");
        apply->setProperty("vpFill", "tonal");
        apply->setAutoDefault(false);
        // Enter in the amount field applies it.
        apply->setDefault(true);
        apply->setMinimumHeight(kControlHeight);
        line->addWidget(apply);
        col->addLayout(line);
        auto* error = plainLabel(QString(), dialog);
        error->setObjectName("otherAmountError");
        error->setWordWrap(true);
        error->setFont(themeFont(TextStyle::small));
        setTextRole(error, TextRole::error);
        error->hide();
        col->addSpacing(space::xs);
        col->addWidget(error);
        // The first change after a refused amount clears the error, and the dialog shrinks back by
        // the height of the message. isHidden() tells whether the label itself was hidden,
        // whatever the state of its parents.
        QObject::connect(other, &QLineEdit::textChanged, dialog, guarded([other, error, dialog] {
                             if (error->isHidden())
                                 return;
                             error->hide();
                             other->setError(false);
                             dialog->adjustSize();
                         }));
        // A text that is no amount is said here and the dialog stays: it must never pass as
        // "no discount".
        const auto applyOther = [choose, other, error, dialog] {
            const std::string typed = other->text().toStdString();
            if (!counter::optionalAmount(typed)) {
                // The constant is passed with its length, so the conversion doesn't rely on a
                // terminating zero.
                error->setText(QString::fromUtf8(counter::kEnterTheAmount.data(),
                                                 static_cast<qsizetype>(counter::kEnterTheAmount.size())));
                error->show();
                other->setError(true);
                other->setFocus();
                dialog->adjustSize();
                return;
            }
            // Hands over the text as typed, not the parsed amount, so the receiver has to read it
            // again.
            choose(OtherDiscount{typed});
        };
        QObject::connect(apply, &QPushButton::clicked, dialog, guarded(applyOther));
    }

    addDialogButtons(dialog, col, 16);

    // The one field has the cursor; without it, the first choice has the keyboard.
    if (other) {
        other->setFocus();
        // With the prefilled amount selected, typing replaces it.
        other->selectAll();
    } else {
        none->setFocus();
    }
    // open() makes the dialog window modal and returns at once, without waiting for an answer.
    dialog->open();
    return dialog;
}

} // namespace vp::counter::ui
