#include "kit/style.h"

#include "kit/icon.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace vp::kit {

namespace {

constexpr int kArrowZone = 32;
constexpr int kSidePadding = 12;
// The label inside the edit field is inset a little from it.
constexpr int kComboTextSlack = 8;

// The corner of the button's own shape, for the buttons whose focus ring follows it; none for
// anything else, which keeps Fusion's focus frame.
std::optional<qreal> buttonCorner(const QWidget* widget)
{
    if (qobject_cast<const QToolButton*>(widget))
        return widget->property("vpIcon").toBool() ? std::optional<qreal>(20) : std::optional<qreal>(4);
    if (!qobject_cast<const QPushButton*>(widget))
        return std::nullopt;
    if (widget->property("vpKey").toBool() || widget->property("vpTile").toBool())
        return 12;
    if (widget->property("vpChip").toBool())
        return 8;
    // Text buttons and the filled ones: a pill.
    return 20;
}

bool hasKeyboardFocus(const QStyleOption* option)
{
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// A 2-pixel ring in the primary colour just inside the widget's edge, with its corner.
void drawFocusRing(QPainter& painter, const QWidget& widget, qreal corner)
{
    constexpr qreal width = 2.0;
    const QRectF shape = QRectF(widget.rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const qreal radius = std::min(corner, shape.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(currentAppTheme().colors.primary, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, radius, radius);
    painter.restore();
}

} // namespace

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion draws no focus frame at all on a flat button (a text button).
    const auto* button = qobject_cast<const QPushButton*>(widget);
    if (element == CE_PushButton && button && button->isFlat() && hasKeyboardFocus(option))
        drawFocusRing(*painter, *widget, *buttonCorner(widget));
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto corner = element == PE_FrameFocusRect ? buttonCorner(widget) : std::nullopt;
    if (!corner) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Only a focus the keyboard moved shows, as with Fusion's frame.
    if (option->state & State_KeyboardFocusChange)
        drawFocusRing(*painter, *widget, *corner);
}

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !combo) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // Fusion shows a tool button's focus with no frame of its own.
        if (control == CC_ToolButton && qobject_cast<const QToolButton*>(widget) && hasKeyboardFocus(option))
            drawFocusRing(*painter, *widget, *buttonCorner(widget));
        return;
    }
    const ColorScheme& k = currentAppTheme().colors;
    const bool enabled = combo->state & State_Enabled;
    const bool error = widget && widget->property("vpError").toBool();
    const bool focused = combo->state & (State_HasFocus | State_On);

    QColor border = k.outline;
    qreal width = 1.0;
    if (!enabled) {
        border = k.onSurface;
        border.setAlphaF(0.12f);
    } else if (error) {
        border = k.error;
        width = focused ? 2.0 : 1.0;
    } else if (focused) {
        border = k.primary;
        width = 2.0;
    } else if (combo->state & State_MouseOver) {
        border = k.onSurface;
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(combo->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(box, kFieldRadius, kFieldRadius);
    painter->fillPath(path, combo->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base));
    painter->setPen(QPen(border, width));
    painter->drawPath(path);

    QColor arrow = k.onSurfaceVariant;
    if (!enabled)
        arrow = overlay(k.surface, k.onSurface, 0.38);
    const QRect zone = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    const int side = 24;
    paintIcon(*painter, combo->state & State_On ? "arrow_drop_up" : "arrow_drop_down",
              QRectF(zone.center().x() - side / 2.0 + 0.5, zone.center().y() - side / 2.0 + 0.5, side, side), arrow);
    painter->restore();
}

void KitStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Not a min-height in the style sheet: that would replace, at every polish, the taller
    // minimum a screen sets (52 for set-up's main button, 48 for "Save settings").
    auto* button = qobject_cast<QPushButton*>(widget);
    if (!button)
        return;
    if (!button->property("vpFill").toString().isEmpty())
        button->setMinimumHeight(std::max(button->minimumHeight(), kFilledButtonHeight));
    // Left to Qt, Enter in a field would press a dialog's first button, "Cancel" as often as
    // not; Enter presses the focused button (installEnterKey) and, from a field, only the
    // button made the dialog's default on purpose.
    button->setAutoDefault(false);
}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                 const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    // A drop-down sized to its longest entry leaves room for the side padding and the arrow
    // zone it is drawn with, so no entry is cut off.
    if (type == CT_ComboBox)
        size.setWidth(std::max(size.width(), contents.width() + kSidePadding + kArrowZone + kComboTextSlack));
    return size;
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                               const QWidget* widget) const
{
    if (control != CC_ComboBox || !qstyleoption_cast<const QStyleOptionComboBox*>(option))
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect r = option->rect;
    switch (subControl) {
    case SC_ComboBoxArrow:
        return visualRect(option->direction, r, QRect(r.right() - kArrowZone + 1, r.top(), kArrowZone, r.height()));
    case SC_ComboBoxEditField:
        return visualRect(option->direction, r,
                          QRect(r.left() + kSidePadding, r.top() + 2, r.width() - kSidePadding - kArrowZone, r.height() - 4));
    case SC_ComboBoxFrame:
        return r;
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

} // namespace vp::kit
