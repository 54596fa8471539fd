/*
 * Reduces a name to its first visible character and draws that centred on a filled circle. The
 * widget works out the initial once, when it is made, and paints through the same function that
 * delegates call, so a change there shows in both.
 */
#include "kit/avatar.h"

#include "kit/theme.h"

#include <QPainter>

namespace vp::kit {

QString nameInitial(const std::string& name)
{
    const QString n = QString::fromStdString(name);
    if (n.isEmpty())
        return {};
    // QString counts UTF-16 units, so a character outside the basic plane takes two; cutting
    // between them would leave half a character.
    int end = n.at(0).isHighSurrogate() && n.size() > 1 ? 2 : 1;
    // Accents stored as separate marks stay with their letter: "e" followed by U+0301 gives an end
    // of 2.
    while (end < n.size() && (n.at(end).category() == QChar::Mark_NonSpacing ||
                              n.at(end).category() == QChar::Mark_Enclosing || n.at(end).unicode() == 0xFE0F))
        ++end;
    // Upper case can be longer than its source: "ß" becomes "SS".
    return n.left(end).toUpper();
}

void paintInitialAvatar(QPainter& painter, const QRectF& box, const QString& initial, const QFont& base)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primaryContainer);
    painter.drawEllipse(box);
    painter.setPen(c.onPrimaryContainer);
    QFont f = base;
    // A box 40 high gives 18 pixel text; the integer division rounds down.
    f.setPixelSize(static_cast<int>(box.height()) * 9 / 20);
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(box, Qt::AlignCenter, initial);
    painter.restore();
}

InitialAvatar::InitialAvatar(const std::string& name, int size, QWidget* parent)
    : QWidget(parent), initial_(nameInitial(name))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InitialAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintInitialAvatar(p, QRectF(rect()), initial_, font());
}

} // namespace vp::kit
