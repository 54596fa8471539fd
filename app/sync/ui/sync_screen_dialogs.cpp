/*
 * Builds modal questions of fixed width that share one pattern: a helper supplies the dialog with
 * an answer slot, a button's click fills the slot and then accepts, and the callback gets the
 * slot's value, or none when no button filled it. Opening doesn't block, so each function returns
 * while its question is still on screen and the result arrives only through the callback. A click
 * handler must write the slot before it accepts, since accepting is what ends the question.
 */
#include "sync/ui/sync_screen_dialogs.h"

#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/filled_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/theme.h"
#include "shell/error_hooks.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::sync::ui {

using namespace kit;
using shell::guarded;

namespace {

constexpr int kDialogWidth = 460;
// Room for "Cancel" and two answers side by side.
constexpr int kTwoChoiceDialogWidth = 540;

} // namespace

// Only white space starts a word, so "amina's till-pc" becomes "Amina's Till-pc" and "2nd till"
// becomes "2nd Till". Characters are replaced one for one, so the length stays the same;
// askDeviceName relies on that when it puts the cursor back.
QString capitaliseWords(const QString& text)
{
    QString out = text;
    bool start = true;
    for (auto& c : out) {
        if (c.isSpace()) {
            start = true;
            continue;
        }
        if (start)
            c = c.toUpper();
        start = false;
    }
    return out;
}

QDialog* askSyncQuestion(QWidget* parent, const char* objectName, const QString& title, const QString& text,
                         const QString& cancelText, std::vector<QuestionChoice> choices,
                         std::function<void(std::optional<int> choice)> done)
{
    auto d = newAnswerDialog<int>(parent, objectName, title, std::move(done));
    QDialog* dialog = d.dialog;
    // One choice gives 460, two or more give 540; the body's height below is worked out from this
    // same number, so both must change together.
    const int width = choices.size() > 1 ? kTwoChoiceDialogWidth : kDialogWidth;
    dialog->setFixedWidth(width);
    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    auto* body = plainText(text.toStdString(), TextStyle::body, dialog);
    body->setObjectName("questionText");
    body->setWordWrap(true);
    // A dialog of fixed width does not follow a wrapped label's height for width by itself.
    const QMargins margins = col->contentsMargins();
    // Measured after the text and wrapping are set, and for the width inside the margins: with
    // side margins of 20, a 460 wide dialog measures the text at 420.
    body->setMinimumHeight(body->heightForWidth(width - margins.left() - margins.right()));
    col->addWidget(body);
    auto buttons = addDialogButtons(dialog, col, space::lg);
    // A text button that rejects, so it and Escape end alike.
    buttons.cancel->setText(cancelText);
    QPushButton* emphasised = nullptr;
    for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
        const QuestionChoice& choice = choices[static_cast<std::size_t>(i)];
        QPushButton* b = nullptr;
        if (choice.look == ChoiceLook::outlined) {
            b = new QPushButton(choice.text, dialog);
            b->setObjectName(choice.objectName);
            b->setProperty("vpOutlined", true);
            // Otherwise this button would take over Enter whenever it has the focus; now Enter
            // stays with the emphasised default.
            b->setAutoDefault(false);
            b->setMinimumHeight(kControlHeight);
            buttons.row->addWidget(b);
        } else {
            b = addMainButton(buttons, choice.text, choice.objectName);
            if (choice.look == ChoiceLook::danger)
                dangerButtonStyle(ThemeColour::error).applyTo(*b);
            // A danger choice counts as emphasised too, and with several such choices the last one
            // becomes the default. It stays null when every choice is outlined.
            emphasised = b;
        }
        // The index is captured by value, so each button reports its own position in `choices`,
        // with the cancel button not counted.
        QObject::connect(b, &QPushButton::clicked, dialog, guarded([dialog, answer = d.answer, i] {
                             *answer = i;
                             dialog->accept();
                         }));
    }
    dialog->open();
    // Enter presses the emphasised default; the keyboard starts on it.
    if (emphasised) {
        emphasised->setDefault(true);
        emphasised->setFocus(Qt::OtherFocusReason);
    }
    return dialog;
}

QDialog* askOwnerPin(QWidget* parent, std::function<void(PinAnswer)> done)
{
    // Held outside the field because `done` runs once the dialog is gone, when the field can no
    // longer be read.
    auto typed = std::make_shared<std::string>();
    auto d = newAnswerDialog<bool>(parent, "ownerPinDialog", QStringLiteral("Enter your owner PIN"),
                                   [typed, done = std::move(done)](std::optional<bool> confirmed) {
                                       // No answer becomes confirmed = false, yet the typed text
                                       // is still passed on: "12" followed by Escape gives {false,
                                       // "12"}.
                                       done(PinAnswer{confirmed.value_or(false), *typed});
                                   });
    QDialog* dialog = d.dialog;
    dialog->setFixedWidth(360);
    auto* col = dialogColumn(dialog, dialog->windowTitle(), 0);
    col->addSpacing(space::md);
    col->addWidget(fieldCaption(QStringLiteral("PIN"), dialog, "pinCaption"));
    col->addSpacing(space::xs);
    auto* pin = new QLineEdit(dialog);
    pin->setObjectName("pinField");
    pin->setEchoMode(QLineEdit::Password);
    // Hints only steer an on-screen keyboard; letters from a physical one are still accepted, so
    // `typed` isn't sure to be digits.
    pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    pin->setMinimumHeight(kControlHeight);
    pin->setAccessibleName(QStringLiteral("PIN"));
    col->addWidget(pin);
    QObject::connect(pin, &QLineEdit::textChanged, dialog,
                     guarded([typed](const QString& text) { *typed = text.toStdString(); }));
    auto buttons = addDialogButtons(dialog, col, space::lg);
    auto* confirm = addMainButton(buttons, QStringLiteral("Confirm"), "confirmPinButton");
    // The answer says only that the question was confirmed; the PIN itself travels in `typed`,
    // which is empty if nothing was entered.
    QObject::connect(confirm, &QPushButton::clicked, dialog, guarded([dialog, answer = d.answer] {
                         *answer = true;
                         dialog->accept();
                     }));
    dialog->open();
    pin->setFocus(Qt::OtherFocusReason);
    return dialog;
}

QDialog* askDeviceName(QWidget* parent, const std::string& currentName,
                       std::function<void(std::optional<std::string>)> done)
{
    auto d = newAnswerDialog<std::string>(parent, "deviceNameDialog", QStringLiteral("Name this device"), std::move(done));
    QDialog* dialog = d.dialog;
    dialog->setFixedWidth(400);
    auto* col = dialogColumn(dialog, dialog->windowTitle(), 0);
    col->addSpacing(space::md);
    auto* name = new QLineEdit(QString::fromStdString(currentName), dialog);
    name->setObjectName("deviceNameField");
    name->setPlaceholderText(QStringLiteral("e.g. Counter PC or Amina's phone"));
    // Set after the current name is in the field, so a longer stored name is cut to the limit at
    // once.
    name->setMaxLength(kDeviceNameMaxLength);
    name->setMinimumHeight(kControlHeight);
    name->setAccessibleName(QStringLiteral("Device name"));
    col->addWidget(name);
    // Names are typed with their words capitalised, as a phone keyboard would offer.
    QObject::connect(name, &QLineEdit::textEdited, dialog, guarded([name](const QString& text) {
                         // The whole text is redone on an edit, so typing one letter into "front
                         // till" also capitalises both words. An untouched name keeps its case,
                         // because textEdited reports the user's edits only; for the same reason
                         // setText below doesn't call this handler again.
                         const QString changed = capitaliseWords(text);
                         if (changed == text)
                             return;
                         // setText moves the cursor to the end, which would throw off someone
                         // typing in the middle of the name.
                         const int at = name->cursorPosition();
                         name->setText(changed);
                         name->setCursorPosition(at);
                     }));
    auto buttons = addDialogButtons(dialog, col, space::lg);
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveNameButton");
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([dialog, name, answer = d.answer] {
                         *answer = name->text().toStdString();
                         dialog->accept();
                     }));
    dialog->open();
    name->setFocus(Qt::OtherFocusReason);
    // With the old name selected, typing replaces it.
    name->selectAll();
    return dialog;
}

} // namespace vp::sync::ui
