/*
 * Builds the dialog that changes one order line's service, speed and note, with a price that
 * follows the choices. The chips write into one shared choice record, and both the price label and
 * "Save" compute from that record, so the price handed back is worked out from the same choices as
 * the one on show. The handlers run after showEditItemDialog has returned, so they hold the offer
 * and the record through shared pointers. The chips have to exist before the price refresh is
 * connected to them, and each chip's own handler is connected first.
 */
#include "orders/ui/edit_item_dialog.h"

#include "orders/order_line_changes.h"
#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/chip_wrap_row.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

namespace {

// A row of choice chips that wraps at the dialog's width, each chip keyed by an id (none for
// "Normal"). Which one is selected is the dialog's to say, so a click alone never changes the look.
class KeyedChips {
public:
    KeyedChips(const char* name, QWidget* parent) : row_(new ChipWrapRow(QString::fromLatin1(name), parent)) {}

    ChipWrapRow* row() const { return row_; }

    void add(const std::optional<std::string>& key, const std::string& label, bool lightning, std::function<void()> choose)
    {
        // The object name ends in the chip's key, or in "normal" for the chip without one, so each
        // row's chips can be told apart by name.
        auto* b = row_->addChip(QString::fromStdString(label),
                                row_->objectName() + "_" + QString::fromStdString(key.value_or("normal")));
        if (lightning)
            b->setIcon(icon("bolt", ThemeRole::onSurfaceVariant, ThemeRole::onSecondaryContainer));
        // With the row as context object the connection ends when the row is destroyed.
        QObject::connect(b, &QPushButton::clicked, row_, guarded(std::move(choose)));
        // keys_ runs parallel to the row's chips: select() pairs them by index, so a chip put into
        // the row without going through add() would shift every later match.
        keys_.push_back(key);
    }

    // Sets each chip checked exactly when its key equals the given one. No key matches only the
    // "Normal" chip, and a key that no chip has leaves all of them unchecked.
    void select(const std::optional<std::string>& key) const
    {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            row_->chips()[i]->setChecked(keys_[i] == key);
    }

private:
    ChipWrapRow* row_;
    std::vector<std::optional<std::string>> keys_;
};

} // namespace

QDialog* showEditItemDialog(QWidget* parent, LineEditOffer offer, std::function<void(std::optional<EditedLine>)> done)
{
    // The handlers below share this copy of the offer; `line` refers into it and is used only
    // while the dialog is being built.
    const auto fixed = std::make_shared<const LineEditOffer>(std::move(offer));
    const db::OrderItem& line = fixed->line;
    const QString title = QString::fromStdString(qtyText(line) + " " + line.itemName);
    auto [dialog, result] = newAnswerDialog<EditedLine>(parent, "editItemDialog", title, std::move(done));
    dialog->setFixedWidth(420);

    auto* col = dialogColumn(dialog, title, 0);

    // The choices are the dialog's own state, kept from the opening to the answer.
    struct Choice {
        std::optional<std::string> service;
        std::optional<std::string> speed;
    };
    // Starts from what the line has now, so saving without touching a chip gives the same service
    // and speed back.
    auto choice = std::make_shared<Choice>(Choice{line.serviceId, fixed->speed});

    auto* price = new QLabel(dialog);
    price->setObjectName("priceLine");
    price->setTextFormat(Qt::PlainText);
    QFont bold = themeFont(TextStyle::title);
    bold.setBold(true);
    price->setFont(bold);
    price->setWordWrap(true);

    const auto priceNow = [fixed, choice] {
        return priceForChoice(fixed->line, fixed->prices, fixed->speeds, choice->service, choice->speed);
    };
    // Every choice moves the price shown, and with it what "Save" stores.
    std::vector<std::function<void()>> onChoice;
    // Without a price for the choices the label is emptied and hidden rather than left showing the
    // previous amount.
    onChoice.push_back([price, priceNow, fixed] {
        const auto amount = priceNow();
        price->setVisible(amount.has_value());
        price->setText(amount ? QString::fromStdString(priceLineText(fixed->line, *amount)) : QString());
    });

    // A single service leaves nothing to choose: no chips appear and the choice stays on the
    // line's own service.
    if (fixed->services.size() >= 2) {
        col->addSpacing(space::lg);
        col->addWidget(fieldCaption(QStringLiteral("Service"), dialog, "serviceLabel"));
        col->addSpacing(space::sm);
        // The handlers' copies of this pointer keep the key list alive after the block ends; they
        // are released with the connections when the row goes.
        auto chips = std::make_shared<KeyedChips>("serviceChip", dialog);
        for (const db::Service& service : fixed->services)
            chips->add(service.id, service.name, false, [choice, id = service.id, chips] {
                choice->service = id;
                chips->select(id);
            });
        chips->select(choice->service);
        col->addWidget(chips->row());
    }

    const auto visible = shell::visibleSpeeds(fixed->speeds);
    if (!visible.empty()) {
        col->addSpacing(space::lg);
        col->addWidget(fieldCaption(QStringLiteral("Speed"), dialog, "speedLabel"));
        col->addSpacing(space::sm);
        auto chips = std::make_shared<KeyedChips>("speedChip", dialog);
        chips->add(std::nullopt, "Normal", false, [choice, chips] {
            choice->speed.reset();
            chips->select(std::nullopt);
        });
        for (const shell::SpeedOption& option : visible)
            chips->add(option.id, option.name, true, [choice, id = option.id, chips] {
                choice->speed = id;
                chips->select(id);
            });
        // A hidden speed has no chip: none is shown chosen, and the line keeps it.
        chips->select(choice->speed);
        col->addWidget(chips->row());
    }

    col->addSpacing(space::lg);
    const QString noteText = QStringLiteral("Note (printed on the invoice and tag)");
    auto* noteCaption = fieldCaption(noteText, dialog, "noteLabel");
    col->addWidget(noteCaption);
    col->addSpacing(space::snug);
    // A line without a note opens with an empty field. The text is handed back untrimmed, so an
    // empty field gives an empty string, not a missing note.
    auto* note = new QLineEdit(QString::fromStdString(line.notes.value_or("")), dialog);
    note->setObjectName("noteField");
    note->setAccessibleName(noteText);
    note->setPlaceholderText(QStringLiteral("e.g. colour may fade, button missing"));
    note->setMinimumHeight(kControlHeight);
    noteCaption->setBuddy(note);
    col->addWidget(note);

    col->addSpacing(space::lg);
    col->addWidget(price);

    const auto buttons = addDialogButtons(dialog, col, 24);
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveButton");

    const auto refresh = [onChoice = std::move(onChoice), dialog] {
        for (const auto& f : onChoice)
            f();
        // The dialog grows and shrinks with what it shows; adjustSize() would stop a window at
        // two thirds of the screen and squeeze the fields.
        dialog->layout()->activate();
        dialog->resize(dialog->width(), dialog->sizeHint().height());
    };
    // Runs once before opening, so the price and the height already fit the starting choices.
    refresh();
    // After a chip has made its choice, the price follows it.
    for (auto* chip : dialog->findChildren<QPushButton*>())
        if (chip->property("vpChip").toBool())
            QObject::connect(chip, &QPushButton::clicked, dialog, guarded(refresh));

    // The first answer stands: another click after the result has been set changes nothing.
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([dialog, result, choice, note, priceNow] {
                         if (result->has_value())
                             return;
                         *result = EditedLine{choice->service, choice->speed, note->text().toStdString(), priceNow()};
                         dialog->accept();
                     }));

    note->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::orders::ui
