#include "counter/ui/quantity_dialog.h"

#include "counter/item_lines.h"
#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::counter::ui {

using namespace kit;
using shell::guarded;

QDialog* showQuantityDialog(QWidget* parent, const std::string& itemName,
                            std::function<void(std::optional<std::int64_t>)> done)
{
    // The name is the item's singular ("Trouser"): "How many" before it would want a plural the
    // program cannot make for every name, so the name leads and the question follows.
    const QString title = QString::fromStdString(itemName) + QStringLiteral(": how many?");
    const auto [dialog, result] = newAnswerDialog<std::int64_t>(parent, "quantityDialog", title, std::move(done));
    dialog->setFixedWidth(360);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::lg);

    auto* field = new QLineEdit(dialog);
    field->setObjectName("quantityField");
    field->setAccessibleName(QStringLiteral("Quantity"));
    field->setMinimumHeight(kControlHeight);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(field);

    col->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* add = new QPushButton(QStringLiteral("Add"), dialog);
    add->setObjectName("addButton");
    add->setProperty("vpFill", "primary");
    add->setAutoDefault(false);
    // Enter in the field presses it, as in every dialog.
    add->setDefault(true);
    add->setMinimumHeight(kControlHeight);
    buttons->addWidget(add);
    col->addLayout(buttons);

    // What was typed is read when the dialog is closed with it; a text that is not a whole
    // number of pieces closes it all the same and adds nothing.
    auto closed = std::make_shared<bool>(false);
    const auto submit = [dialog = dialog, field, result = result, closed] {
        if (*closed)
            return;
        *closed = true;
        *result = parseQuantity(field->text().toStdString());
        dialog->accept();
    };
    QObject::connect(add, &QPushButton::clicked, dialog, guarded(submit));

    field->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::counter::ui
