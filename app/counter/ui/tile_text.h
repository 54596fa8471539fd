#pragma once
// Text for tiles that paint themselves: wrapped to a width and cut to a number of lines.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <QTextLayout>

namespace vp::counter::ui {

// At most `maxLines` lines of the text wrapped to the width, the last cut with an ellipsis
// when the text goes on.
inline QStringList clampLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines < 1)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace vp::counter::ui
