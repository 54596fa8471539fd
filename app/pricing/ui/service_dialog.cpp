/*
 * Builds the service editor, a window-modal dialog that returns its fields as plain text through
 * `done`. It checks and stores nothing: the hours travel as strings just as they were typed, and
 * the action tells Save from Remove. Both buttons run one closure, which fills the shared answer
 * and then accepts the dialog. The call returns while the dialog is still open, so the slots hold
 * copies of the widget pointers and not references to locals.
 */
#include "pricing/ui/service_dialog.h"

#include "kit/affix_field.h"
#include "pricing/ui/form_parts.h"
#include "pricing/service_tag_code.h"
#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/text_button.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

QDialog* showServiceDialog(QWidget* parent, const std::optional<db::Service>& service,
                           std::function<void(std::optional<ServiceAnswer>)> done)
{
    const QString heading = service ? QString::fromStdString("Edit " + service->name)
                                    : QStringLiteral("New service (e.g. Starch & Iron)");
    auto [dialog, answer] = newAnswerDialog<ServiceAnswer>(parent, "serviceDialog", heading, std::move(done));
    dialog->setFixedWidth(440);
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::lg);

    auto* name = new QLineEdit(dialog);
    name->setText(service ? QString::fromStdString(service->name) : QString());
    capitaliseWords(name);
    addCaptioned(col, fieldCaption(QStringLiteral("Service name"), dialog, "serviceNameCaption"), name, "serviceName");
    col->addSpacing(space::md);

    // Adds a captioned hours field and the gap after it, so the order of the two calls below is
    // the order on screen. The digits hint only steers input methods and is no validator, so the
    // text may still be empty or no number when the dialog closes.
    const auto hoursField = [&](const QString& caption, const char* captionName, const char* objectName,
                                std::int64_t hours) {
        auto* field = new AffixField(QStringLiteral("hours"), AffixField::Side::suffix, dialog);
        field->setText(QString::number(hours));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        addCaptioned(col, fieldCaption(caption, dialog, captionName), field, objectName);
        col->addSpacing(space::md);
        return field;
    };
    auto* normal = hoursField(QStringLiteral("Normal: ready in (hours)"), "normalHoursCaption", "normalHours",
                              service ? service->turnaroundHours : 48);
    auto* express = hoursField(QStringLiteral("Express: ready in (hours)"), "expressHoursCaption", "expressHours",
                               service ? service->expressHours : 24);

    auto* shortCode = new QLineEdit(dialog);
    shortCode->setMaxLength(4);
    // A service with no stored code opens with this field empty, which lets the hint with the
    // initials show through.
    shortCode->setText(service ? QString::fromStdString(service->shortCode.value_or(std::string())) : QString());
    // The hint is the code the initials give: of the stored name, or of the name as the dialog opened.
    shortCode->setPlaceholderText(
        QString::fromStdString(serviceTagCode(service ? service->name : name->text().toStdString(), std::nullopt)));
    // Turns typed letters into capitals. textEdited, unlike textChanged, is not sent for setText,
    // so the rewrite below does not call this slot again.
    QObject::connect(shortCode, &QLineEdit::textEdited, shortCode, guarded([shortCode](const QString& text) {
                         if (text == text.toUpper())
                             return;
                         // setText moves the cursor to the end, so its place is kept: an "x" typed
                         // after the D of "DC" gives "DxC" with the cursor at 2, and it is still
                         // at 2 in "DXC".
                         const int cursor = shortCode->cursorPosition();
                         shortCode->setText(text.toUpper());
                         shortCode->setCursorPosition(cursor);
                     }));
    addCaptioned(col, fieldCaption(QStringLiteral("Short code on garment tags"), dialog, "shortCodeCaption"), shortCode,
                 "shortCode");
    col->addSpacing(space::xs);
    col->addWidget(smallNote(QStringLiteral("e.g. DC, WI. Leave empty to use the initials."), dialog, "shortCodeNote"));

    // The answer is filled before accept(), because accepting ends the dialog. Remove sends the
    // fields as typed too, so the caller must look at the action first.
    const auto close = [dialog, answer, name, normal, express, shortCode](ServiceAnswer::Action action) {
        *answer = ServiceAnswer{action, name->text().toStdString(), normal->text().toStdString(),
                                express->text().toStdString(), shortCode->text().toStdString()};
        dialog->accept();
    };
    auto buttons = addDialogButtons(dialog, col, 20);
    if (service) {
        auto* remove = dangerTextButton(QStringLiteral("Remove"), "removeButton", dialog);
        buttons.row->insertWidget(0, remove);
        QObject::connect(remove, &QPushButton::clicked, dialog, guarded([close] { close(ServiceAnswer::Action::remove); }));
    }
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveButton");
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([close] { close(ServiceAnswer::Action::save); }));

    name->setFocus(Qt::OtherFocusReason);
    dialog->open();
    return dialog;
}

} // namespace vp::pricing::ui
