/*
 * Asks a yes or no question without blocking: the dialog is opened and returned at once, and the
 * reply reaches the caller later through done. The shared answer starts empty, and each button
 * writes it before closing the dialog, which is what sets Cancel apart from Escape.
 */
#include "pricing/ui/question_dialog.h"

#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/filled_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

QDialog* showQuestionDialog(QWidget* parent, const char* objectName, const std::string& title, const std::string& text,
                            const std::string& action, std::function<void(std::optional<bool>)> done)
{
    const QString heading = QString::fromStdString(title);
    auto [dialog, answer] = newAnswerDialog<bool>(parent, objectName, heading, std::move(done));
    dialog->setFixedWidth(440);
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::md);
    auto* body = plainText(text, TextStyle::body, dialog);
    body->setObjectName("questionText");
    col->addWidget(body);
    auto buttons = addDialogButtons(dialog, col, 20);
    // Drops the links from Cancel to the dialog, so that the handler below alone closes it, after
    // it has written false.
    QObject::disconnect(buttons.cancel, nullptr, dialog, nullptr);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, guarded([dialog, answer] {
                         *answer = false;
                         dialog->reject();
                     }));
    auto* confirm = addMainButton(buttons, QString::fromStdString(action), "confirmButton");
    dangerButtonStyle(ThemeColour::error).applyTo(*confirm);
    QObject::connect(confirm, &QPushButton::clicked, dialog, guarded([dialog, answer] {
                         *answer = true;
                         dialog->accept();
                     }));
    // Space pressed straight away then cancels instead of confirming.
    buttons.cancel->setFocus(Qt::OtherFocusReason);
    dialog->open();
    return dialog;
}

} // namespace vp::pricing::ui
