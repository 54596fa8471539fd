/*
 * Builds a dialog that asks for a code and opens it without blocking, so the call returns before
 * anything has been typed. newAnswerDialog() supplies the dialog together with an answer slot and
 * takes `done`. Join writes the field's text into that slot and accepts, while Cancel rejects and
 * writes nothing.
 */
#include "sync/ui/join_code_dialog.h"

#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::sync::ui {

using namespace kit;

QDialog* askJoinCode(QWidget* context, std::function<void(std::optional<QString>)> done)
{
    auto made = newAnswerDialog<QString>(context, "joinCodeDialog", kJoinCodeTitle, std::move(done));
    QDialog* dialog = made.dialog;
    dialog->setFixedWidth(440);

    auto* col = dialogColumn(dialog, kJoinCodeTitle, 0);
    col->addSpacing(space::sm);
    auto* text = plainText(kJoinCodeText, TextStyle::body, dialog);
    text->setObjectName("joinCodeText");
    col->addWidget(text);
    col->addSpacing(space::md);

    auto* field = new QLineEdit(dialog);
    field->setObjectName("joinCodeField");
    field->setPlaceholderText(kJoinCodeLabel);
    field->setAccessibleName(kJoinCodeLabel);
    field->setMinimumHeight(kControlHeight);
    field->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    // Capitals as they are typed, the cursor where it was: the code is shown in capitals on the
    // other device.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& typed) {
        const QString upper = typed.toUpper();
        // Text that is already in capitals is left alone, since setText() would drop the field's
        // undo history. setText() emits textChanged but not textEdited, so this handler does not
        // call itself.
        if (upper == typed)
            return;
        // setText() moves the cursor to the end. Typing "x" after "VP" in "VP7K" puts the cursor
        // at 3, and restoring 3 lets the next letter follow the X.
        const int cursor = field->cursorPosition();
        field->setText(upper);
        field->setCursorPosition(cursor);
    });
    col->addWidget(field);
    col->addSpacing(space::md);

    auto* warning = new QLabel(kJoinCodeWarning, dialog);
    warning->setObjectName("joinCodeWarning");
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    QFont bold = themeFont(TextStyle::body);
    bold.setWeight(QFont::DemiBold);
    warning->setFont(bold);
    col->addWidget(warning);

    col->addSpacing(space::lg);
    auto* row = new QHBoxLayout;
    row->setSpacing(space::sm);
    row->addStretch();
    auto* cancel = textButton("Cancel", "cancelButton", dialog);
    auto* join = new QPushButton("Join", dialog);
    join->setObjectName("joinButton");
    join->setProperty("vpFill", "primary");
    join->setMinimumHeight(kControlHeight);
    for (QPushButton* b : {cancel, join}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the field
        // would then click one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    col->addLayout(row);

    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(join, &QPushButton::clicked, dialog, [dialog, field, answer = made.answer] {
        *answer = field->text();
        dialog->accept();
    });
    dialog->open();
    field->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace vp::sync::ui
