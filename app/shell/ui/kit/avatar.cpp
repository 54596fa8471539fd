/*
 * Paints the first character of a name, in upper case, on a filled circle. The initial is worked
 * out once at construction, while the colours are read from the theme at each paint.
 */
#include "shell/ui/kit/avatar.h"

#include "shell/ui/kit/theme.h"

#include <QPainter>

namespace vp::kit {

QString nameInitial(const std::string& name)
{
    const QString n = QString::fromStdString(name);
    if (n.isEmpty())
        return {};
    // A character stored as a surrogate pair takes two units, and combining marks after it stay
    // with it: "e" plus a combining acute gives two units, not a bare "e".
    int end = n.at(0).isHighSurrogate() && n.size() > 1 ? 2 : 1;
    while (end < n.size() && (n.at(end).category() == QChar::Mark_NonSpacing ||
                              n.at(end).category() == QChar::Mark_Enclosing || n.at(end).unicode() == 0xFE0F))
        ++end;
    return n.left(end).toUpper();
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
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    p.setPen(Qt::NoPen);
    p.setBrush(c.primaryContainer);
    p.drawEllipse(rect());
    p.setPen(c.onPrimaryContainer);
    QFont f = font();
    // A height of 40 gives 18-pixel text.
    f.setPixelSize(height() * 9 / 20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, initial_);
}

} // namespace vp::kit
