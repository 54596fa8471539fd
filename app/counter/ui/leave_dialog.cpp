/*
 * Shows a non-blocking question and delivers its answer through a callback. The buttons store
 * their choice in a shared optional and accept the dialog; the finished signal then hands that
 * optional to the caller, so closing by Escape or the window frame arrives there too, with the
 * optional still empty. The dialog deletes itself on closing, so a caller must not keep the
 * returned pointer past that.
 */
#include "counter/ui/leave_dialog.h"

#include "shell/error_hooks.h"
#include "kit/dialog_heading.h"
#include "kit/filled_button.h"
#include "kit/metrics.h"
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

QDialog* showLeaveDialog(QWidget* parent, const std::string& title, const std::string& text, bool addingItems,
                         std::function<void(std::optional<LeaveChoice>)> done)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("leaveDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(title));
    dialog->setMinimumWidth(420);

    auto* col = dialogColumn(dialog, QString::fromStdString(title), 16);
    auto* body = new QLabel(QString::fromStdString(text), dialog);
    body->setObjectName("leaveDialogText");
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    col->addWidget(body);

    auto result = std::make_shared<std::optional<LeaveChoice>>();
    // Makes the slot for one button. The first choice stands, and it is stored before accept(),
    // because accept() emits finished at once and the handler below reads the value then.
    auto choose = [dialog, result](LeaveChoice choice) {
        return shell::guarded([dialog, result, choice] {
            if (result->has_value())
                return;
            *result = choice;
            dialog->accept();
        });
    };

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(space::sm);
    auto* discard = textButton(QStringLiteral("Discard"), "discardButton", dialog);
    setTextRole(discard, TextRole::error);
    QObject::connect(discard, &QPushButton::clicked, dialog, choose(LeaveChoice::discard));
    buttons->addWidget(discard);
    buttons->addStretch();
    // An order that items are being added to cannot become a draft, so only two buttons remain
    // then.
    if (!addingItems) {
        auto* keep = textButton(QStringLiteral("Keep as draft"), "keepDraftButton", dialog);
        QObject::connect(keep, &QPushButton::clicked, dialog, choose(LeaveChoice::keepAsDraft));
        buttons->addWidget(keep);
    }
    auto* save = new QPushButton(addingItems ? QStringLiteral("Add to order") : QStringLiteral("Save order"), dialog);
    save->setObjectName("saveButton");
    save->setAutoDefault(false);
    // Enter saves unless another button has the focus, which then takes it itself.
    save->setDefault(true);
    FilledButtonStyle{}.applyTo(*save);
    QObject::connect(save, &QPushButton::clicked, dialog, choose(LeaveChoice::save));
    buttons->addWidget(save);
    col->addLayout(buttons);

    QObject::connect(dialog, &QDialog::finished, dialog,
                     shell::guarded([result, done = std::move(done)](int) { done(*result); }));
    // Discard is created first and so comes first in the tab order; focusing Save keeps a Space
    // pressed right after opening from discarding.
    save->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::counter::ui
