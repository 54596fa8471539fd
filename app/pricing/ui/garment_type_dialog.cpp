/*
 * Builds and opens the dialog that creates or edits an item: its name, whether it is priced per
 * piece or per kg, and its category. The function returns while the dialog is still open, so the
 * pricing kind and the category chips live in shared pointers that the button handlers capture.
 * The category field is the one source for the selected chip: a chip click writes into it, and
 * refresh compares the chips with it. Save fills the answer and accepts; removing a category is
 * reported at once, before any Save.
 */
#include "pricing/ui/garment_type_dialog.h"

#include "pricing/item_writes.h"
#include "pricing/ui/form_parts.h"
#include "kit/segment_button.h"
#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/chip.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/wrap_layout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

namespace {

constexpr int kFormWidth = 440;

QLabel* sectionHeading(const QString& text, QWidget* parent, const char* objectName)
{
    auto* l = plainLabel(text, parent);
    l->setObjectName(objectName);
    QFont f = themeFont(TextStyle::title);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

// The chips of the category choices, rebuilt after a removal.
struct CategoryChips {
    // These widgets belong to their Qt parents, so the raw pointers own nothing and hold only
    // while the dialog exists.
    QWidget* holder = nullptr;
    WrapLayout* wrap = nullptr;
    QLineEdit* field = nullptr;
    std::vector<std::string> choices;
    std::set<std::string> inUse;
    // Called with the remaining choices after each removal; may be empty.
    std::function<void(const std::vector<std::string>&)> choicesChanged;

    // Empties the row of chips and makes it anew from choices. The handlers capture self, a shared
    // pointer to this same object, which keeps it alive as long as they are connected. holder,
    // wrap and field must be set before the first call.
    void build(const std::shared_ptr<CategoryChips>& self)
    {
        // takeAt hands over the layout item, which must be deleted here. The widget goes through
        // deleteLater because a rebuild can start from the click of a button inside it, and
        // deleting that button during its own signal could crash.
        while (QLayoutItem* item = wrap->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
        for (const auto& choice : choices) {
            auto* box = new QWidget(holder);
            box->setObjectName("categoryChipBox");
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto* chip = new kit::Chip(QString::fromStdString(choice), QStringLiteral("categoryChip"), box);
            chip->setProperty("category", QString::fromStdString(choice));
            row->addWidget(chip);
            QObject::connect(chip, &QPushButton::clicked, chip, guarded([self, choice] {
                                 self->field->setText(QString::fromStdString(choice));
                                 // setText emits no textChanged when the field already holds this
                                 // text, so the chips are refreshed here as well.
                                 self->refresh();
                             }));
            if (!inUse.count(choice)) {
                auto* remove = new QToolButton(box);
                remove->setObjectName("removeCategoryButton");
                remove->setProperty("category", QString::fromStdString(choice));
                remove->setIcon(icon("close", ThemeRole::onSurfaceVariant));
                remove->setIconSize(QSize(kTinyIconSize, kTinyIconSize));
                remove->setAutoRaise(true);
                remove->setToolTip(QStringLiteral("Remove ") + QString::fromStdString(choice));
                remove->setAccessibleName(remove->toolTip());
                row->addWidget(remove);
                QObject::connect(remove, &QToolButton::clicked, holder, guarded([self, choice] {
                                     auto& list = self->choices;
                                     // The handler has its own copy of choice, since the erase
                                     // changes the vector it came from.
                                     list.erase(std::remove(list.begin(), list.end(), choice), list.end());
                                     if (self->choicesChanged)
                                         self->choicesChanged(list);
                                     self->build(self);
                                 }));
            }
            wrap->addWidget(box);
        }
        refresh();
    }

    // A chip shows selected when the trimmed category text is exactly its choice.
    void refresh()
    {
        const QString typed = field->text().trimmed();
        for (auto* chip : holder->findChildren<QPushButton*>("categoryChip"))
            chip->setChecked(chip->property("category").toString() == typed);
    }
};

} // namespace

QDialog* showGarmentTypeDialog(QWidget* parent, GarmentTypeDialogInput input,
                               std::function<void(const std::vector<std::string>&)> choicesChanged,
                               std::function<void(std::optional<GarmentTypeAnswer>)> done)
{
    const QString heading = input.item ? QString::fromStdString("Edit " + input.item->name) : QStringLiteral("New item");
    auto [dialog, answer] = newAnswerDialog<GarmentTypeAnswer>(parent, "garmentTypeDialog", heading, std::move(done));
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::md);

    // The form scrolls when the window is too short for it; the title and buttons stay.
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("itemForm");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    form->setFixedWidth(kFormWidth);
    auto* fc = new QVBoxLayout(form);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->setSpacing(0);
    scroll->setWidget(form);
    // Room for the scroll bar is added beside the form, so the bar does not cover it when it
    // appears.
    scroll->setFixedWidth(kFormWidth + scroll->verticalScrollBar()->sizeHint().width());
    col->addWidget(scroll, 1);

    auto* name = new QLineEdit(form);
    name->setText(input.item ? QString::fromStdString(input.item->name) : QString());
    capitaliseWords(name);
    addCaptioned(fc, fieldCaption(QStringLiteral("Item name (e.g. Kaftan, Duvet)"), form, "itemNameCaption"), name,
                 "itemName");
    fc->addSpacing(space::lg);

    fc->addWidget(sectionHeading(QStringLiteral("How it is priced"), form, "unitHeading"));
    fc->addSpacing(space::sm);
    // An edited item keeps its own kind; input.perKg counts for a new item only. The shared bool
    // outlives this call for the click handlers.
    auto perKg = std::make_shared<bool>(input.item ? input.item->perKg : input.perKg);
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    auto* perPiece = new SegmentButton(QStringLiteral("Per piece"), "checkroom", SegmentButton::Place::first, form);
    perPiece->setObjectName("perPieceKind");
    auto* perKgKind = new SegmentButton(QStringLiteral("Per kg"), "scale", SegmentButton::Place::last, form);
    perKgKind->setObjectName("perKgKind");
    kinds->addWidget(perPiece, 1);
    kinds->addWidget(perKgKind, 1);
    fc->addLayout(kinds);
    fc->addSpacing(space::snug);
    auto* unitNote = smallNote(QString(), form, "unitNote");
    fc->addWidget(unitNote);
    const auto showKind = [perKg, perPiece, perKgKind, unitNote] {
        (*perKg ? perKgKind : perPiece)->setChecked(true);
        unitNote->setText(*perKg ? QStringLiteral("Staff weigh it and type the weight on each order. Its prices are per kg.")
                                 : QStringLiteral("Charged for each piece (e.g. per shirt)."));
    };
    // Run once now so that the button and the note match the starting kind before any click.
    showKind();
    QObject::connect(perPiece, &QAbstractButton::clicked, dialog, guarded([perKg, showKind] {
                         *perKg = false;
                         showKind();
                     }));
    QObject::connect(perKgKind, &QAbstractButton::clicked, dialog, guarded([perKg, showKind] {
                         *perKg = true;
                         showKind();
                     }));
    fc->addSpacing(space::lg);

    fc->addWidget(sectionHeading(QStringLiteral("Category (for grouping)"), form, "categoryHeading"));
    fc->addSpacing(space::sm);
    auto chips = std::make_shared<CategoryChips>();
    chips->holder = new QWidget(form);
    chips->holder->setObjectName("categoryChips");
    chips->wrap = new WrapLayout(chips->holder, 8);
    chips->wrap->setContentsMargins(0, 0, 0, 0);
    chips->choices = std::move(input.choices);
    chips->inUse = std::move(input.inUse);
    chips->choicesChanged = std::move(choicesChanged);
    fc->addWidget(chips->holder);
    fc->addSpacing(space::md);

    auto* category = new QLineEdit(form);
    category->setText(QString::fromStdString(initialCategory(input.item)));
    // This acts on typed text only; a category put in by a chip keeps its stored spelling.
    capitaliseWords(category);
    chips->field = category;
    addCaptioned(fc, fieldCaption(QStringLiteral("Or type a new one (e.g. Shoes, Bags)"), form, "itemCategoryCaption"),
                 category, "itemCategory");
    fc->addStretch();
    // Comes after the field has its text, because build ends in refresh, which reads it.
    chips->build(chips);
    // textChanged also fires for setText, so the chips follow the capitals that capitaliseWords
    // puts in: typing "shoes" ends as "Shoes" and selects that chip.
    QObject::connect(category, &QLineEdit::textChanged, dialog, guarded([chips] { chips->refresh(); }));

    auto buttons = addDialogButtons(dialog, col, 16);
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveButton");
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([dialog, answer, name, category, perKg, chips] {
                         const std::string typedName = name->text().toStdString();
                         const std::string typedCategory = category->text().toStdString();
                         if (!itemDialogCanSave(typedName, typedCategory))
                             return;
                         *answer = GarmentTypeAnswer{typedName, typedCategory, *perKg, chips->choices};
                         // accept comes after the answer is filled, since it ends the dialog. The
                         // answer's choices are the list left after removals.
                         dialog->accept();
                     }));

    // The whole form shows when the window has room for it; in a shorter one the form scrolls.
    form->adjustSize();
    // With a form 620 high, a window of 700 gives 500 and the form scrolls; a window of 300 would
    // give 100, so the lower limit of 160 applies. Without a parent the form's own height is used,
    // again at least 160.
    int room = form->sizeHint().height();
    if (parent && parent->window())
        room = std::min(room, parent->window()->height() - 200);
    scroll->setFixedHeight(std::max(160, room));

    name->setFocus(Qt::OtherFocusReason);
    dialog->open();
    return dialog;
}

} // namespace vp::pricing::ui
