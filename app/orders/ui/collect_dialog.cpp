/*
 * Asks who takes the clothes and answers with the way of collection and, where it applies, a name.
 * The current way lives in one shared string: the radio rows write it, refresh() derives the
 * label, the field and the confirm button from it, and answer() builds the result from it. Any
 * handler that changes the way must call refresh() afterwards. The confirm button's enabled state
 * is the single test of whether an answer may be given.
 */
#include "orders/ui/collect_dialog.h"

#include "kit/choice_row.h"
#include "shell/error_hooks.h"
#include "shell/order_types.h"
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

#include <array>
#include <memory>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

QDialog* showCollectDialog(QWidget* parent, const OrderDetails& details,
                           std::function<void(std::optional<CollectionChoice>)> done)
{
    const QString title = QString::fromStdString("Who is taking #" + details.order.number + "?");
    auto [dialog, result] = newAnswerDialog<CollectionChoice>(parent, "collectDialog", title, std::move(done));
    dialog->setFixedWidth(400);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);

    // Held on the heap because the handlers outlive this function; their copies of the pointer
    // share one string, so a new choice is seen by refresh() and answer() alike.
    auto how = std::make_shared<std::string>(
        shell::orderTypeHasDelivery(shell::currentOrderTypes(), details.order.orderType)
            ? std::string(collected_how::kDelivered)
            : std::string(collected_how::kCustomer));

    struct Choice {
        std::string_view how;
        // Owned, unlike the other members, as one of the titles is the customer's name and not a
        // literal.
        std::string title;
        const char* subtitle;
        const char* objectName;
    };
    const std::array<Choice, 3> choices = {{
        {collected_how::kCustomer, details.customer.name, "The customer", "customerChoice"},
        {collected_how::kOther, "Someone else", "Collecting for the customer", "otherChoice"},
        {collected_how::kDelivered, "Delivered", "Sent to the customer", "deliveredChoice"},
    }};
    auto* group = new QButtonGroup(dialog);
    group->setExclusive(true);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        auto* row = new ChoiceRow(choices[i].title, std::string(choices[i].subtitle), std::nullopt,
                                  ChoiceRow::Mark::radio, dialog);
        row->setObjectName(choices[i].objectName);
        row->setChecked(choices[i].how == *how);
        // The id is the position in choices, and the click handler uses it as an index into hows.
        group->addButton(row, static_cast<int>(i));
        col->addWidget(row);
    }

    auto* caption = plainLabel(QString(), dialog);
    caption->setObjectName("nameLabel");
    caption->setFont(themeFont(TextStyle::label));
    setTextRole(caption, TextRole::onSurfaceVariant);
    auto* name = new QLineEdit(dialog);
    name->setObjectName("nameField");
    name->setMinimumHeight(kControlHeight);
    caption->setBuddy(name);
    col->addSpacing(space::md);
    col->addWidget(caption);
    col->addSpacing(space::snug);
    col->addWidget(name);

    const auto buttons = addDialogButtons(dialog, col, 24);
    auto* confirm = addMainButton(buttons, QStringLiteral("Confirm"), "confirmButton");

    const auto refresh = [dialog, how, caption, name, confirm] {
        const bool named = *how != collected_how::kCustomer;
        const QString label = *how == collected_how::kOther ? QStringLiteral("Their name")
                                                            : QStringLiteral("Rider's name (optional)");
        caption->setText(label);
        name->setAccessibleName(label);
        caption->setVisible(named);
        name->setVisible(named);
        // Only "other" demands a name: there a field of blanks keeps the button disabled, while a
        // delivery can be confirmed with the field empty.
        confirm->setEnabled(*how != collected_how::kOther || !name->text().trimmed().isEmpty());
        // The field comes and goes: the dialog grows and shrinks with it instead of squeezing
        // the choices.
        dialog->adjustSize();
    };
    // Run once before the dialog opens, so the label, the field and the button fit the starting
    // choice.
    refresh();

    QObject::connect(group, &QButtonGroup::idClicked, dialog,
                     guarded([how, refresh, name, hows = std::array<std::string_view, 3>{choices[0].how, choices[1].how,
                                                                                        choices[2].how}](int id) {
                         *how = std::string(hows[static_cast<std::size_t>(id)]);
                         refresh();
                         // Asked after refresh(), which has just shown or hidden the field for the
                         // new choice.
                         if (name->isVisible())
                             name->setFocus();
                     }));
    QObject::connect(name, &QLineEdit::textChanged, dialog, guarded([refresh] { refresh(); }));
    // Names are typed with their words capitalised, as a phone keyboard would offer.
    QObject::connect(name, &QLineEdit::textEdited, dialog, guarded([name](const QString& typed) {
                         // Only the first letter of a word is raised and the rest is left as
                         // typed: "ann mcLee" becomes "Ann McLee". The handler hangs on
                         // textEdited, which setText() does not emit, so the correction does not
                         // call it again; textChanged does fire and refreshes the button.
                         QString text = typed;
                         for (qsizetype i = 0; i < text.size(); ++i)
                             if (i == 0 || text[i - 1].isSpace())
                                 text[i] = text[i].toUpper();
                         if (text == typed)
                             return;
                         // setText() moves the cursor to the end. Putting it back lets someone
                         // correct a letter in the middle of a name and go on typing there.
                         const int at = name->cursorPosition();
                         name->setText(text);
                         name->setCursorPosition(at);
                     }));

    // Shared by the button and by Enter in the field. Enter does not pass through the button, so
    // the enabled state is checked here, and a second call after an answer does nothing.
    const auto answer = [dialog, result, how, name, confirm] {
        if (result->has_value() || !confirm->isEnabled())
            return;
        // Stays unset for the customer, even if a name was typed under another choice before. A
        // delivery without a name gives an empty string, not an unset value.
        std::optional<std::string> given;
        if (*how != collected_how::kCustomer)
            given = name->text().trimmed().toStdString();
        *result = CollectionChoice{*how, given};
        dialog->accept();
    };
    QObject::connect(confirm, &QPushButton::clicked, dialog, guarded(answer));
    QObject::connect(name, &QLineEdit::returnPressed, dialog, guarded(answer));

    // The name field has the cursor when it shows; else the chosen row has the keyboard.
    if (name->isVisibleTo(dialog))
        name->setFocus();
    else if (auto* chosen = group->checkedButton())
        chosen->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::orders::ui
