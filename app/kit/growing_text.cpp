#include "kit/growing_text.h"

#include <QAbstractTextDocumentLayout>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace vp::kit {

namespace {

void fit(QPlainTextEdit* field, int maxLines)
{
    // The frame and padding come from the style sheet, which a field just made has not had yet.
    field->ensurePolished();
    int lines = 0;
    for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    field->setVerticalScrollBarPolicy(lines > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, maxLines);
    const int frame = 2 * field->frameWidth() + static_cast<int>(2 * field->document()->documentMargin());
    field->setFixedHeight(lines * field->fontMetrics().lineSpacing() + frame + 8);
}

} // namespace

void growWithText(QPlainTextEdit* field, int maxLines)
{
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, maxLines] { fit(field, maxLines); });
    fit(field, maxLines);
}

} // namespace vp::kit
