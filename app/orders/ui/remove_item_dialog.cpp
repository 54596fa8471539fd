/*
 * Builds the confirmation and leaves the answer in the result shared with newAnswerDialog. Only
 * the Remove button writes to it, so every other way of closing leaves it empty, which the caller
 * reads as "keep the line".
 */
#include "orders/ui/remove_item_dialog.h"

#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::orders::ui {

using namespace kit;

QDialog* showRemoveItemDialog(QWidget* parent, const RemoveLineTexts& texts, std::function<void(std::optional<bool>)> done)
{
    const QString title = QString::fromStdString(texts.title);
    auto [dialog, result] = newAnswerDialog<bool>(parent, "removeItemDialog", title, std::move(done));
    dialog->setFixedWidth(420);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    auto* text = plainText(texts.text, TextStyle::body, dialog);
    text->setObjectName("removeText");
    col->addWidget(text);

    const auto buttons = addDialogButtons(dialog, col, 24);
    auto* remove = addMainButton(buttons, QStringLiteral("Remove"), "removeButton");
    remove->setProperty("vpFill", "error");
    QObject::connect(remove, &QPushButton::clicked, dialog, shell::guarded([dialog, result] {
                         // A second click before the dialog is gone finds the answer already given
                         // and does nothing.
                         if (result->has_value())
                             return;
                         *result = true;
                         // Comes after the answer is stored, so that it is in place when the
                         // dialog closes.
                         dialog->accept();
                     }));

    // Nothing to type: the safe answer has the focus.
    buttons.cancel->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::orders::ui
