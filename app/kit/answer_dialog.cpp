/*
 * Builds the foot of a dialog in two steps: addDialogButtons lays out the row with Cancel, and
 * addMainButton appends to the row it returned, so it has to come second.
 */
#include "kit/answer_dialog.h"

#include "kit/metrics.h"
#include "kit/text_button.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::kit {

DialogButtons addDialogButtons(QDialog* dialog, QVBoxLayout* column, int spaceAbove)
{
    column->addSpacing(spaceAbove);
    auto* row = new QHBoxLayout;
    row->setSpacing(space::sm);
    // The stretch takes the spare width and pushes the buttons to the end of the row.
    row->addStretch();
    auto* cancel = textButton(QStringLiteral("Cancel"), "cancelButton", dialog);
    row->addWidget(cancel);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {row, cancel};
}

QPushButton* addMainButton(const DialogButtons& buttons, const QString& text, const char* objectName)
{
    auto* button = new QPushButton(text, buttons.cancel->parentWidget());
    button->setObjectName(objectName);
    button->setProperty("vpFill", "primary");
    button->setAutoDefault(false);
    button->setMinimumHeight(kControlHeight);
    // Enter in any field of the dialog presses it; a focused button takes Enter itself.
    button->setDefault(true);
    buttons.row->addWidget(button);
    // Nothing is connected to its click here; the caller has to set the answer and accept the
    // dialog.
    return button;
}

} // namespace vp::kit
