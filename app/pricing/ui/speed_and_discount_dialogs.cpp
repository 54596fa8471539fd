/*
 * Builds two window-modal editors, one for an express option and one for a discount preset. Both
 * take the same path: the fields are filled from the value being edited, Save hands their text to
 * a check, and only a result that passes goes into the shared answer before accept(). A failed
 * check leaves the answer alone and the dialog open. Nothing is stored here; the caller receives
 * the result through `done`. The slots run after the functions have returned, so they work on
 * copies of the widget pointers and values.
 */
#include "pricing/ui/speed_and_discount_dialogs.h"

#include "pricing/speed_and_discount_writes.h"
#include "kit/affix_field.h"
#include "pricing/ui/form_parts.h"
#include "shell/country_currency.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/segment_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <variant>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

namespace {

// An unset number becomes an empty text and not "0", so an option without hours of its own opens
// with From and To empty.
QString numberText(const std::optional<std::int64_t>& n) { return n ? QString::number(*n) : QString(); }

} // namespace

QDialog* showSpeedOptionDialog(QWidget* parent, const std::optional<shell::SpeedOption>& option,
                               std::function<void(std::optional<shell::SpeedOption>)> done)
{
    const QString heading = option ? QStringLiteral("Express option") : QStringLiteral("New express option");
    auto [dialog, answer] = newAnswerDialog<shell::SpeedOption>(parent, "speedOptionDialog", heading, std::move(done));
    dialog->setFixedWidth(420);
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::lg);

    auto* name = new QLineEdit(dialog);
    name->setPlaceholderText(QStringLiteral("e.g. Express, Same day"));
    capitaliseSentences(name);
    addCaptioned(col, fieldCaption(QStringLiteral("Name"), dialog, "speedNameCaption"), name, "speedName");
    col->addSpacing(space::md);

    auto* percent = new AffixField(QStringLiteral("%"), AffixField::Side::suffix, dialog);
    percent->setInputMethodHints(Qt::ImhDigitsOnly);
    addCaptioned(col, fieldCaption(QStringLiteral("Extra on the normal price"), dialog, "speedPercentCaption"), percent,
                 "speedPercent");
    col->addSpacing(space::xs);
    col->addWidget(smallNote(QStringLiteral("50 = half as much again, 100 = double"), dialog, "speedPercentNote"));
    col->addSpacing(space::md);

    col->addWidget(fieldCaption(QStringLiteral("Ready in (hours)"), dialog, "speedHoursCaption"));
    col->addSpacing(space::xs);
    auto* hours = new QHBoxLayout;
    hours->setSpacing(space::md);
    // Makes one half of the hours line; the equal stretch of 1 shares the width between From and
    // To. The hints "6" and "12" are placeholders and are not read back: a field left empty gives
    // the check an empty text.
    const auto hourField = [&](const QString& label, const char* objectName, const QString& hint) {
        auto* box = new QVBoxLayout;
        box->setSpacing(0);
        auto* field = new QLineEdit(dialog);
        field->setPlaceholderText(hint);
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        addCaptioned(box, fieldCaption(label, dialog, ""), field, objectName);
        hours->addLayout(box, 1);
        return field;
    };
    auto* from = hourField(QStringLiteral("From"), "speedFrom", QStringLiteral("6"));
    auto* to = hourField(QStringLiteral("To"), "speedTo", QStringLiteral("12"));
    col->addLayout(hours);
    col->addSpacing(space::snug);
    col->addWidget(smallNote(QStringLiteral("e.g. 6 to 12 hours. The ready-by time uses the most. Leave both empty to "
                                            "use each service's express time."),
                             dialog, "speedHoursNote"));

    // The error line starts hidden and takes no room in the layout until a check fails. After that
    // it stays until the next Save, which replaces the message or closes the dialog.
    auto* error = plainLabel(QString(), dialog);
    error->setObjectName("speedError");
    error->setWordWrap(true);
    setTextRole(error, TextRole::error);
    error->hide();
    col->addSpacing(space::snug);
    col->addWidget(error);

    if (option) {
        name->setText(QString::fromStdString(option->name));
        percent->setText(QString::number(option->percent));
        from->setText(numberText(option->min));
        to->setText(numberText(option->max));
    }

    auto buttons = addDialogButtons(dialog, col, 16);
    if (option) {
        auto* remove = dangerTextButton(QStringLiteral("Remove"), "removeButton", dialog);
        buttons.row->insertWidget(0, remove);
        // Works from the option as it was when the dialog opened, so edits typed since are dropped
        // and the fields are not checked. The caller gets an option back here as well, not an
        // empty answer, and so can tell Remove from Cancel.
        QObject::connect(remove, &QPushButton::clicked, dialog, guarded([dialog, answer, option] {
                             *answer = option->hiddenCopy();
                             dialog->accept();
                         }));
    }
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveButton");
    // Copies the pointers and the option, because the locals are gone by the time of the click.
    // The widgets themselves live as long as the dialog that owns them.
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([=] {
                         const auto checked = checkSpeedOptionFields(
                             {.name = name->text().toStdString(),
                              .percent = percent->text().toStdString(),
                              .from = from->text().toStdString(),
                              .to = to->text().toStdString()},
                             option);
                         // The check gives back either a message or the finished option. On a
                         // message the slot returns before the answer is touched, so the user can
                         // correct the fields and try again.
                         if (const auto* message = std::get_if<std::string>(&checked)) {
                             error->setText(QString::fromStdString(*message));
                             error->show();
                             return;
                         }
                         *answer = std::get<shell::SpeedOption>(checked);
                         dialog->accept();
                     }));

    name->setFocus(Qt::OtherFocusReason);
    dialog->open();
    return dialog;
}

QDialog* showDiscountPresetDialog(QWidget* parent, const std::optional<DiscountPreset>& preset,
                                  std::function<void(std::optional<DiscountPreset>)> done)
{
    const QString heading = preset ? QStringLiteral("Edit discount") : QStringLiteral("New discount");
    auto [dialog, answer] = newAnswerDialog<DiscountPreset>(parent, "discountPresetDialog", heading, std::move(done));
    dialog->setFixedWidth(420);
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::lg);

    auto* name = new QLineEdit(dialog);
    name->setText(preset ? QString::fromStdString(preset->name) : QString());
    capitaliseSentences(name);
    addCaptioned(col, fieldCaption(QStringLiteral("Name (e.g. Regular customer, Staff)"), dialog, "discountNameCaption"),
                 name, "discountName");
    col->addSpacing(space::md);

    // Only a preset with an amount and no percent opens as Amount; a new one, or one that has
    // both, opens as Percent. The kind is shared through a pointer because both segments write it
    // and Save reads it, all after this function has returned.
    auto kind = std::make_shared<DiscountKind>(preset && preset->amount && !preset->percent ? DiscountKind::amount
                                                                                            : DiscountKind::percent);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* percentKind = new SegmentButton(QStringLiteral("Percent"), SegmentButton::Place::first, dialog);
    percentKind->setObjectName("percentKind");
    auto* amountKind = new SegmentButton(QStringLiteral("Amount"), SegmentButton::Place::last, dialog);
    amountKind->setObjectName("amountKind");
    segments->addWidget(percentKind, 1);
    segments->addWidget(amountKind, 1);
    col->addLayout(segments);
    col->addSpacing(space::md);

    auto* caption = fieldCaption(QString(), dialog, "discountValueCaption");
    auto* value = new AffixField(QString(), AffixField::Side::suffix, dialog);
    // One field serves both kinds, so the hint lets input methods offer number signs beyond plain
    // digits, as an amount may need.
    value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    addCaptioned(col, caption, value, "discountValue");
    // Percent is looked at first, just as in the choice of kind above, so the number belongs to
    // the selected segment. A preset with percent 10 and also an amount opens as Percent with 10.
    if (preset && preset->percent)
        value->setText(QString::number(*preset->percent));
    else if (preset && preset->amount)
        value->setText(QString::fromStdString(shell::amountInputText(*preset->amount)));

    // Brings the segments, the caption, the accessible name and the affix into line with the
    // current kind, so a slot must set the kind before calling it. The typed text is left alone: a
    // 10 entered under Percent stays 10 after a switch to Amount and is then read as an amount.
    const auto showKind = [kind, percentKind, amountKind, caption, value] {
        const bool isPercent = *kind == DiscountKind::percent;
        percentKind->setSelected(isPercent);
        amountKind->setSelected(!isPercent);
        caption->setText(isPercent ? QStringLiteral("Percent off") : QStringLiteral("Amount off"));
        value->setAccessibleName(caption->text());
        if (isPercent)
            value->setAffix(QStringLiteral("%"), AffixField::Side::suffix);
        else
            value->setAffix(QString::fromStdString(shell::currentCurrency().symbol) + " ", AffixField::Side::prefix);
    };
    // The caption and affix were made empty above, so this first call gives them their text before
    // the dialog is shown.
    showKind();
    QObject::connect(percentKind, &QAbstractButton::clicked, dialog, guarded([kind, showKind] {
                         *kind = DiscountKind::percent;
                         showKind();
                     }));
    QObject::connect(amountKind, &QAbstractButton::clicked, dialog, guarded([kind, showKind] {
                         *kind = DiscountKind::amount;
                         showKind();
                     }));

    // A value that reads as no number of its kind is said under the field, as the money fields
    // do; it is never taken as the digits inside it.
    auto* error = plainLabel(QString(), dialog);
    error->setObjectName("discountValueError");
    error->setWordWrap(true);
    setTextRole(error, TextRole::error);
    error->hide();
    col->addSpacing(space::snug);
    col->addWidget(error);
    // These are second slots on the same signals. Qt runs slots in the order they were connected,
    // so the kind has already changed when the message about the old kind is hidden.
    for (QAbstractButton* changes : {static_cast<QAbstractButton*>(percentKind), static_cast<QAbstractButton*>(amountKind)})
        QObject::connect(changes, &QAbstractButton::clicked, dialog, guarded([error] { error->hide(); }));
    // Any change of the text makes the message out of date. The field was filled before this
    // connection, so opening a preset does not set it off.
    QObject::connect(value, &QLineEdit::textChanged, dialog, guarded([error] { error->hide(); }));

    // There is no Remove here, unlike in the option editor: a preset is removed with the button on
    // its row in the Services tab.
    auto buttons = addDialogButtons(dialog, col, 20);
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveButton");
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([dialog, answer, name, kind, value, error] {
                         // The value is judged first, under the kind selected at the moment of the
                         // click, because this check has a message to show. Focus returns to the
                         // field so that it can be corrected at once.
                         if (const auto refusal = discountValueRefusal(*kind, value->text().toStdString())) {
                             error->setText(QString::fromStdString(*refusal));
                             error->show();
                             value->setFocus(Qt::OtherFocusReason);
                             return;
                         }
                         error->hide();
                         // Even with an accepted value the fields together may make no preset.
                         // Save then ends without a message, and the answer stays unset.
                         auto made = checkDiscountPresetFields(name->text().toStdString(), *kind,
                                                               value->text().toStdString());
                         if (!made)
                             return;
                         *answer = std::move(*made);
                         dialog->accept();
                     }));

    name->setFocus(Qt::OtherFocusReason);
    dialog->open();
    return dialog;
}

} // namespace vp::pricing::ui
