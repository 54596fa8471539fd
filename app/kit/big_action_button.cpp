/*
 * Paints a large button with its icon above its label, choosing its colours from the primary flag
 * and the enabled, pressed, hovered and keyboard focus states. The enter, leave and focus handlers
 * only record state, which the next paint reads. The size hint and the painting use the same label
 * font, icon size and gap, so these have to change together or the content no longer fits the
 * hinted height.
 */
#include "kit/big_action_button.h"

#include "kit/card.h"
#include "kit/theme.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vp::kit {

namespace {

constexpr int kBigIcon = 36;
constexpr int kBigLabelPx = 18;

QFont bigLabelFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(kBigLabelPx);
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace

BigActionButton::BigActionButton(const QIcon& icon, std::string label,
                                 std::function<void()> onPress, bool primary, QWidget* parent)
    : QAbstractButton(parent), primary_(primary)
{
    setObjectName(QStringLiteral("bigActionButton"));
    setIcon(icon);
    setText(QString::fromStdString(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty std::function throws when called, so without a handler no connection is made.
    if (onPress)
        connect(this, &QAbstractButton::clicked, this, [f = std::move(onPress)] { f(); });
}

QSize BigActionButton::sizeHint() const
{
    const QFontMetrics fm(bigLabelFont(font()));
    // A label 100 pixels wide asks for 148. One narrower than the icon is counted as 36, which
    // gives 84.
    const int w = std::max(kBigIcon, fm.horizontalAdvance(text())) + 2 * 24;
    const int h = 20 + kBigIcon + 8 + fm.height() + 20;
    return {w, h};
}

void BigActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = currentAppTheme().colors;
    // Moved in by half a pixel, the one pixel outline covers whole pixels and stays sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    constexpr qreal radius = 16;

    QColor fg = primary_ ? colors.onPrimary : colors.primary;
    QColor bg = primary_ ? colors.primary : QColor(Qt::transparent);
    // Disabled is tested first, so a button disabled under the pointer shows no hover tint.
    if (!isEnabled()) {
        fg = colors.onSurface;
        fg.setAlphaF(0.38f);
        if (primary_) {
            bg = colors.onSurface;
            bg.setAlphaF(0.12f);
        }
    } else if (isDown() || hovered_) {
        // Pressed wins over hovered, as both usually hold during a click.
        const double a = isDown() ? 0.12 : 0.08;
        if (primary_) {
            bg = overlay(bg, fg, a);
        } else {
            // The outlined button has no fill to blend with, so its tint is the foreground colour
            // at low opacity and what lies behind shows through.
            bg = fg;
            bg.setAlphaF(static_cast<float>(a));
        }
    }
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, bg);
    if (!primary_) {
        QColor border = isEnabled() ? colors.outline : colors.onSurface;
        if (!isEnabled())
            border.setAlphaF(0.12f);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
    if (keyboardFocus_) {
        p.setPen(QPen(primary_ ? colors.onSurface : colors.primary, 2));
        // The ring is 2 pixels wide and its centre line runs 2 pixels inside the widget's edge, so
        // it covers pixels 1 to 3 and touches the outline without hiding it. The radius shrinks by
        // the same 1.5 as the rectangle, which keeps the corners parallel.
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }

    const QFont f = bigLabelFont(font());
    const QFontMetrics fm(f);
    const int contentHeight = kBigIcon + 8 + fm.height();
    // With a font height of 22 the content is 66 high, so a button 106 high starts it at 20, the
    // padding in the size hint.
    const int top = (height() - contentHeight) / 2;
    const QPixmap pm = tintedPixmap(icon(), kBigIcon, devicePixelRatioF(), fg);
    if (!pm.isNull())
        p.drawPixmap(QRect((width() - kBigIcon) / 2, top, kBigIcon, kBigIcon), pm);
    p.setFont(f);
    p.setPen(fg);
    // The text keeps 8 pixels from each side, less than the 24 in the size hint, so a label is
    // shortened only when the layout makes the button narrower than its hint.
    const QRect textRect(8, top + kBigIcon + 8, width() - 16, fm.height());
    p.drawText(textRect, Qt::AlignCenter,
               fm.elidedText(text(), Qt::ElideRight, textRect.width()));
}

void BigActionButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BigActionButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BigActionButton::focusInEvent(QFocusEvent* event)
{
    // The base handler requests the repaint, so update() is not called here as it is for hovering.
    keyboardFocus_ = focusByKeyboard(event);
    QAbstractButton::focusInEvent(event);
}

void BigActionButton::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

} // namespace vp::kit
