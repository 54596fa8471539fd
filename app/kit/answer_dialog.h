#pragma once
// A dialog that closes with one answer, for flows that open it with open() and go on when it
// closes: its parts set the answer and accept; "Cancel", Escape or closing it leave none.
#include "shell/error_hooks.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace vp::kit {

template <class T>
struct AnswerDialog {
    QDialog* dialog = nullptr;
    std::shared_ptr<std::optional<T>> answer;
};

// A dialog over `parent` with this title that deletes itself once closed and then calls `done`
// once with its answer.
template <class T>
AnswerDialog<T> newAnswerDialog(QWidget* parent, const char* objectName, const QString& title,
                                std::function<void(std::optional<T>)> done)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto answer = std::make_shared<std::optional<T>>();
    QObject::connect(dialog, &QDialog::finished, dialog, shell::guarded([answer, done = std::move(done)](int) {
                         if (done)
                             done(*answer);
                     }));
    return {dialog, answer};
}

// The buttons at the foot of a dialog's column, at the end of their row: "Cancel", which
// rejects the dialog, then any added with addMainButton.
struct DialogButtons {
    QHBoxLayout* row = nullptr;
    QPushButton* cancel = nullptr;
};
DialogButtons addDialogButtons(QDialog* dialog, QVBoxLayout* column, int spaceAbove);

// The filled button that gives the dialog's answer, after "Cancel"; the dialog's default button,
// which Enter in any of its fields presses (while it is enabled).
QPushButton* addMainButton(const DialogButtons& buttons, const QString& text, const char* objectName);

} // namespace vp::kit
