/*
 * Reserves the left text margin of a line edit for the currency prefix and paints the prefix into
 * it. The margin is the link between the two steps: fitPrefix sets it from the prefix's width in
 * the current font, and paintEvent reads it back as the width to draw in. It therefore has to be
 * measured again whenever the font or style changes.
 */
#include "kit/amount_field.h"

#include "shell/country_currency.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace vp::kit {

AmountField::AmountField(const std::string& text, QWidget* parent)
    : QLineEdit(QString::fromStdString(text), parent),
      prefix_(QString::fromStdString(shell::currentCurrency().symbol) + QLatin1Char(' '))
{
    setMinimumHeight(40);
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fitPrefix();
}

void AmountField::setError(bool error)
{
    // A property that was never set reads as false, so clearing the error on a new field costs no
    // restyle.
    if (property("vpError").toBool() == error)
        return;
    setProperty("vpError", error);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void AmountField::fitPrefix()
{
    QMargins m = textMargins();
    m.setLeft(fontMetrics().horizontalAdvance(prefix_));
    setTextMargins(m);
}

void AmountField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // A stale margin would clip the prefix or leave a gap after it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitPrefix();
}

void AmountField::paintEvent(QPaintEvent* event)
{
    // The base class paints the field first; the prefix painted earlier would be covered by its
    // background.
    QLineEdit::paintEvent(event);
    // The symbol sits where the text margin leaves room for it, in the text's own line.
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    contents.setWidth(textMargins().left());
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText));
    p.drawText(contents, Qt::AlignLeft | Qt::AlignVCenter, prefix_);
}

} // namespace vp::kit
