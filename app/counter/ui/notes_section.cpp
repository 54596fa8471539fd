/*
 * Edits the order's notes as one text, held in the page's shared state. Typing copies the text
 * into the state and calls changed(); rebuild() copies it back when the state was changed
 * elsewhere. Both directions compare first, which keeps them from triggering each other endlessly.
 */
#include "counter/ui/notes_section.h"

#include "counter/ui/new_order_widgets.h"
#include "shell/error_hooks.h"
#include "kit/growing_text.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vp::counter::ui {

using namespace kit;

NotesSection::NotesSection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("notesSection");
    auto* col = columnOf(this, space::sm);
    auto* label = plainLabel(QStringLiteral("Order notes (optional, one per line)"), "notesLabel", this);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName("notesField");
    notes_->setTabChangesFocus(true);
    notes_->setAccessibleName(label->text());
    // Filled before the signal is connected, so opening the page with existing notes reports no
    // change.
    notes_->setPlainText(qs(page.state.notes));
    label->setBuddy(notes_);
    growWithText(notes_, 5);
    connect(notes_, &QPlainTextEdit::textChanged, this, shell::guarded([this] {
                const std::string text = notes_->toPlainText().toStdString();
                // textChanged also fires when rebuild() sets the text; by then the state already
                // holds it, so nothing is reported.
                if (text != this->page().state.notes) {
                    this->page().state.notes = text;
                    this->page().changed();
                }
            }));
    auto* hint = plainLabel(QStringLiteral("e.g. colour may fade. Printed on the invoice for the customer to check"),
                            "notesHint", this);
    hint->setFont(themeFont(TextStyle::small));
    hint->setForegroundRole(QPalette::PlaceholderText);
    col->addWidget(label);
    col->addWidget(notes_);
    col->addWidget(hint);
}

void NotesSection::rebuild()
{
    // Setting the text puts the cursor back at the start and drops the undo history, so it must
    // not happen while the user's own typing is being shown.
    if (notes_->toPlainText().toStdString() != page().state.notes)
        notes_->setPlainText(qs(page().state.notes));
}

} // namespace vp::counter::ui
