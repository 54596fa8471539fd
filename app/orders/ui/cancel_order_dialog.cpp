/*
 * Builds the confirmation of a cancellation and answers with the reason to store. The radio rows
 * write an index that reasonNow() reads together with the free text, and refresh() derives the
 * main button's state and the dialog's height from the result. A change of choice or text
 * therefore ends in refresh(). The answer goes into the shared result before the dialog is
 * accepted; closing it in another way leaves the result empty.
 */
#include "orders/ui/cancel_order_dialog.h"

#include "orders/line_edit_choices.h"
#include "kit/choice_row.h"
#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

QDialog* showCancelOrderDialog(QWidget* parent, const std::string& orderNumber,
                               const std::vector<db::Payment>& refundable,
                               std::function<void(std::optional<std::string>)> done)
{
    const QString title = QString::fromStdString("Cancel order #" + orderNumber + "?");
    // The result is shared with the click handler below, which fills it; done was moved away here
    // and must not be used again in this function.
    auto [dialog, result] = newAnswerDialog<std::string>(parent, "cancelOrderDialog", title, std::move(done));
    dialog->setFixedWidth(420);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    auto* why = plainText("Why?", TextStyle::body, dialog);
    why->setObjectName("whyLabel");
    col->addWidget(why);
    col->addSpacing(space::xs);

    // The chosen reason is the dialog's own state: an index into the reasons.
    auto chosen = std::make_shared<std::size_t>(0);
    auto* group = new QButtonGroup(dialog);
    group->setExclusive(true);
    QList<ChoiceRow*> rows;
    for (std::size_t i = 0; i < kCancelReasons.size(); ++i) {
        auto* row = new ChoiceRow(std::string(kCancelReasons[i]), std::nullopt, std::nullopt, ChoiceRow::Mark::radio,
                                  dialog);
        row->setObjectName("reasonChoice");
        row->setChecked(i == *chosen);
        // The button id is the reason's index in kCancelReasons. idClicked hands it back, so the
        // ids and the order of the list must stay in step.
        group->addButton(row, static_cast<int>(i));
        col->addWidget(row);
        rows.push_back(row);
    }

    // Only "Other" asks for words of its own.
    auto* other = new QWidget(dialog);
    other->setObjectName("otherReason");
    auto* otherCol = new QVBoxLayout(other);
    otherCol->setContentsMargins(0, space::sm, 0, 0);
    otherCol->setSpacing(space::snug);
    auto* caption = plainLabel(QStringLiteral("Reason"), other);
    caption->setObjectName("otherReasonLabel");
    caption->setFont(themeFont(TextStyle::label));
    setTextRole(caption, TextRole::onSurfaceVariant);
    otherCol->addWidget(caption);
    auto* reason = new QLineEdit(other);
    reason->setObjectName("otherReasonField");
    reason->setAccessibleName(QStringLiteral("Reason"));
    reason->setMinimumHeight(kControlHeight);
    caption->setBuddy(reason);
    otherCol->addWidget(reason);
    // Hidden to match the first choice. A hidden widget takes no room in the layout, so the first
    // refresh() sizes the dialog without the field.
    other->setVisible(false);
    col->addWidget(other);

    col->addSpacing(space::md);
    auto* money = plainText(cancelMoneyText(refundable), TextStyle::body, dialog);
    money->setObjectName("moneyLine");
    col->addWidget(money);
    col->addSpacing(space::sm);
    auto* stays = plainText("The order stays in the list as Cancelled, with your name and the reason.", TextStyle::body,
                            dialog, /*muted=*/true);
    stays->setObjectName("staysLine");
    col->addWidget(stays);

    const auto buttons = addDialogButtons(dialog, col, 24);
    buttons.cancel->setText(QStringLiteral("Keep order"));
    buttons.cancel->setObjectName("keepOrderButton");
    auto* cancel = addMainButton(buttons, QStringLiteral("Cancel order"), "cancelOrderButton");
    cancel->setProperty("vpFill", "error");

    // Captures the shared index and not its value, so each call sees the current choice. The
    // copies of this lambda held by the handlers all read the same state.
    const auto reasonNow = [chosen, reason] {
        return cancelReason(kCancelReasons[*chosen], reason->text().toStdString());
    };
    const auto refresh = [dialog, cancel, reasonNow] {
        cancel->setEnabled(!reasonNow().empty());
        // The dialog grows and shrinks with what it shows; adjustSize() would stop a window at
        // two thirds of the screen and squeeze the fields.
        dialog->layout()->activate();
        // The layout was activated just before, so sizeHint() already counts a field shown or
        // hidden a moment ago. The width stays as fixed above.
        dialog->resize(dialog->width(), dialog->sizeHint().height());
    };
    refresh();
    QObject::connect(group, &QButtonGroup::idClicked, dialog,
                     guarded([chosen, other, reason, refresh](int id) {
                         *chosen = static_cast<std::size_t>(id);
                         const bool isOther = kCancelReasons[*chosen] == kOtherReason;
                         // The field is shown before it gets the focus and before refresh()
                         // measures the dialog; in another order the height would be that of the
                         // previous choice.
                         other->setVisible(isOther);
                         if (isOther)
                             reason->setFocus();
                         refresh();
                     }));
    QObject::connect(reason, &QLineEdit::textChanged, dialog, guarded([refresh] { refresh(); }));
    // An answer already given makes a further click do nothing, so the first reason stands. The
    // reason is stored before accept(), as closing the dialog is what ends the question.
    QObject::connect(cancel, &QPushButton::clicked, dialog, guarded([dialog, result, cancel, reasonNow] {
                         if (result->has_value() || !cancel->isEnabled())
                             return;
                         *result = reasonNow();
                         dialog->accept();
                     }));

    // Needs at least one entry in kCancelReasons: front() of an empty list is undefined, and the
    // index starts at 0.
    rows.front()->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::orders::ui
