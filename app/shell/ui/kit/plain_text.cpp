/*
 * Makes labels that show text literally, and sets text colours through the palette.
 */
#include "shell/ui/kit/plain_text.h"

#include <QLabel>
#include <QPalette>

namespace vp::kit {

QLabel* plainText(const std::string& text, TextStyle style, QWidget* parent, bool muted)
{
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // The parent's font is read here, so parent must not be null.
    l->setFont(themeFont(style, parent->font()));
    if (muted) {
        QPalette pal = l->palette();
        // The colour is copied into the label's palette now, not looked up at each paint.
        pal.setColor(QPalette::WindowText, currentAppTheme().colors.onSurfaceVariant);
        l->setPalette(pal);
    }
    return l;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

void setTextColour(QWidget* widget, const std::optional<QColor>& colour)
{
    // No colour means the widget's palette stays untouched.
    if (!colour)
        return;
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, *colour);
    pal.setColor(QPalette::Text, *colour);
    widget->setPalette(pal);
}

} // namespace vp::kit
