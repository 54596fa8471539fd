/*
 * Builds the dialog that asks for one price and shows, while the user types, what each express
 * option would cost. The field's text drives both the preview and the error line. Save, Enter and
 * "Not offered" all end in the `close` lambda, which checks the text when saving, fills in the
 * answer and accepts the dialog. The function returns as soon as the dialog is open, so the
 * lambdas hold copies and pointers to the dialog's widgets, not references to its locals.
 */
#include "pricing/ui/price_dialog.h"

#include "kit/affix_field.h"
#include "pricing/ui/form_parts.h"
#include "shell/country_currency.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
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

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

// For example "Shirt · Ironing", or "Shirt · Ironing (per kg)" for an item charged by weight.
std::string priceDialogTitle(const std::string& itemName, const std::string& serviceName, bool perKg)
{
    return itemName + " \u00b7 " + serviceName + (perKg ? " (per kg)" : "");
}

// Gives either no lines, when the text is no amount, or one line per option in the order of
// `visible`; the dialog matches lines to labels by that index.
std::vector<std::string> pricePreviewLines(const std::string& amountText, const shell::SpeedOptions& visible)
{
    const auto amount = shell::parseAmountInput(amountText);
    if (!amount)
        return {};
    std::vector<std::string> lines;
    // An option "Express" with percent 50 reads "Express (+50%): " and then its price, worked out
    // from the typed amount alone.
    for (const auto& option : visible)
        lines.push_back(option.name + " (+" + std::to_string(option.percent) +
                        "%): " + shell::formatMoney(shell::priceForSpeed({option}, *amount, option.id)));
    return lines;
}

QDialog* showPriceDialog(QWidget* parent, const std::string& title, const std::string& amountText,
                         const shell::SpeedOptions& visible, bool offered, std::function<void(std::optional<PriceAnswer>)> done)
{
    const QString heading = QString::fromStdString(title);
    auto [dialog, answer] = newAnswerDialog<PriceAnswer>(parent, "priceDialog", heading, std::move(done));
    dialog->setFixedWidth(400);
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::lg);

    auto* field = new AffixField(QString::fromStdString(shell::currentCurrency().symbol + " "), AffixField::Side::prefix, dialog);
    field->setText(QString::fromStdString(amountText));
    // Only a hint to on-screen keyboards: other text can still be typed or pasted, so `close`
    // checks it.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    addCaptioned(col, fieldCaption(QStringLiteral("Price"), dialog, "priceCaption"), field, "priceField");

    auto* preview = new QWidget(dialog);
    preview->setObjectName("pricePreviewLines");
    auto* previewCol = new QVBoxLayout(preview);
    previewCol->setContentsMargins(0, space::sm, 0, 0);
    previewCol->setSpacing(space::xxs);
    // One label per option is made up front, and typing only changes their texts, so no widgets
    // are made or deleted while the user edits.
    std::vector<QLabel*> lines;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        auto* line = plainLabel(QString(), preview);
        line->setObjectName("pricePreview");
        setTextRole(line, TextRole::onSurfaceVariant);
        previewCol->addWidget(line);
        lines.push_back(line);
    }
    col->addWidget(preview);
    // `visible` is copied because this runs on later edits, when the caller's list may be gone.
    const auto refresh = [field, lines, visible, preview] {
        const auto texts = pricePreviewLines(field->text().toStdString(), visible);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i]->setText(i < texts.size() ? QString::fromStdString(texts[i]) : QString());
            lines[i]->setVisible(i < texts.size());
        }
        // Hiding the container as well takes away its top margin, so no gap is left without an
        // amount.
        preview->setVisible(!texts.empty());
    };
    // The starting text was set before the signal was connected, so the first preview has to be
    // filled by hand.
    refresh();
    QObject::connect(field, &QLineEdit::textChanged, dialog, guarded(refresh));

    auto* error = plainLabel(QString(), dialog);
    error->setObjectName("priceError");
    error->setWordWrap(true);
    error->setFont(themeFont(TextStyle::small));
    setTextRole(error, TextRole::error);
    error->hide();
    col->addWidget(error);
    // The message goes at the first edit after it appeared. The early return saves resizing the
    // dialog at each further keystroke.
    QObject::connect(field, &QLineEdit::textChanged, dialog, guarded([error, dialog] {
                         if (error->isHidden())
                             return;
                         error->hide();
                         dialog->adjustSize();
                     }));

    const auto close = [dialog, answer, field, error](PriceAnswer::Action action) {
        // The text is handed on as typed, not as a parsed amount. With "abc" in the field Save
        // keeps the dialog open, while "Not offered" skips the check and closes.
        const std::string typed = field->text().toStdString();
        // An empty field still closes and changes nothing; a text that is no amount (a letter, a
        // minus, a scanned tag) is said here and the dialog stays with it.
        if (action == PriceAnswer::Action::save && shell::isNotBlank(typed) && !shell::parseAmountInput(typed)) {
            // The length is passed along, so the text needs no terminating zero.
            error->setText(QString::fromUtf8(kEnterTheAmount.data(), static_cast<qsizetype>(kEnterTheAmount.size())));
            error->show();
            field->setFocus();
            dialog->adjustSize();
            return;
        }
        *answer = PriceAnswer{action, typed};
        // accept() sends the dialog's finishing signals at once, so the answer must be filled in
        // before it.
        dialog->accept();
    };
    auto buttons = addDialogButtons(dialog, col, 20);
    // A service without a price has nothing to take away, so the button is left out. Index 0 puts
    // it ahead of the row's other contents.
    if (offered) {
        auto* remove = dangerTextButton(QStringLiteral("Not offered"), "notOfferedButton", dialog);
        buttons.row->insertWidget(0, remove);
        QObject::connect(remove, &QPushButton::clicked, dialog, guarded([close] { close(PriceAnswer::Action::remove); }));
    }
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveButton");
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([close] { close(PriceAnswer::Action::save); }));
    QObject::connect(field, &QLineEdit::returnPressed, dialog, guarded([close] { close(PriceAnswer::Action::save); }));

    field->setFocus(Qt::OtherFocusReason);
    // With the old price selected, the first key typed replaces it.
    field->selectAll();
    // open() makes the dialog modal to its window without blocking, so the caller gets the pointer
    // before the user has answered.
    dialog->open();
    return dialog;
}

} // namespace vp::pricing::ui
