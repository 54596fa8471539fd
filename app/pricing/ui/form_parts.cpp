/*
 * Builds fields and buttons for the price list dialogs and corrects capitals while the user types.
 * Both capitalising functions give rewriteKeepingCursor a text change, which it applies after each
 * edit made by the user.
 */
#include "pricing/ui/form_parts.h"

#include "shell/error_hooks.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;

QPushButton* dangerTextButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* b = textButton(text, QString::fromLatin1(objectName), parent);
    setTextRole(b, TextRole::error);
    return b;
}

void addCaptioned(QVBoxLayout* column, QLabel* caption, QLineEdit* field, const char* objectName)
{
    field->setObjectName(objectName);
    field->setAccessibleName(caption->text());
    field->setMinimumHeight(kControlHeight);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addSpacing(space::xs);
    column->addWidget(field);
}

namespace {

void rewriteKeepingCursor(QLineEdit* field, const std::function<QString(const QString&)>& change)
{
    // textEdited is emitted for the user's edits and not for setText, so the setText below does
    // not call this again.
    QObject::connect(field, &QLineEdit::textEdited, field, shell::guarded([field, change](const QString& text) {
                         const QString changed = change(text);
                         if (changed == text)
                             return;
                         // setText moves the cursor to the end, so its place is saved first; it
                         // still fits because the changes keep the text's length.
                         const int cursor = field->cursorPosition();
                         field->setText(changed);
                         field->setCursorPosition(cursor);
                     }));
}

} // namespace

void capitaliseWords(QLineEdit* field)
{
    rewriteKeepingCursor(field, [](const QString& text) {
        QString out = text;
        bool start = true;
        for (auto& c : out) {
            // Only white space starts a new word, and later letters stay as typed: "t-shirt XL"
            // becomes "T-shirt XL".
            if (c.isSpace()) {
                start = true;
            } else {
                if (start)
                    c = c.toUpper();
                start = false;
            }
        }
        return out;
    });
}

void capitaliseSentences(QLineEdit* field)
{
    rewriteKeepingCursor(field, [](const QString& text) {
        QString out = text;
        for (auto& c : out) {
            // Stops at the first character that is not a space, even a digit: "2 shirts" stays as
            // it is.
            if (!c.isSpace()) {
                c = c.toUpper();
                break;
            }
        }
        return out;
    });
}

} // namespace vp::pricing::ui
