/*
 * Wraps one label in a widget that starts out hidden, with the label held at mid height by the
 * layout.
 */
#include "kit/empty_list_note.h"

#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vp::kit {

QWidget* emptyListNote(const QString& text, const char* objectName, const char* textObjectName, QWidget* parent)
{
    auto* note = new QWidget(parent);
    note->setObjectName(objectName);
    auto* column = new QVBoxLayout(note);
    auto* label = plainLabel(text, note);
    label->setObjectName(textObjectName);
    label->setAlignment(Qt::AlignCenter);
    setTextRole(label, TextRole::onSurfaceVariant);
    // Equal stretches above and below share the spare height, so the text stays centred however
    // tall the page is.
    column->addStretch();
    column->addWidget(label);
    column->addStretch();
    note->hide();
    return note;
}

} // namespace vp::kit
