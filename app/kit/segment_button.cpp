/*
 * Draws one button of a joined row, in two kinds told apart by whether icon_ is empty. The plain
 * kind is not checkable and shows the "selected" property its owner sets; the icon kind is
 * checkable and shows its checked state. Both paint their background through paintSegmentBar and
 * then centre their content on it, measuring with segmentFont just as sizeHint does.
 */
#include "kit/segment_button.h"

#include "kit/card.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace vp::kit {

SegmentButton::SegmentButton(const QString& text, Place place, QWidget* parent)
    : QAbstractButton(parent), place_(place)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt send the HoverEnter and HoverLeave events that event() answers with a repaint.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SegmentButton::SegmentButton(const QString& text, std::string iconName, Place place, QWidget* parent)
    : SegmentButton(text, place, parent)
{
    icon_ = std::move(iconName);
    setToolTip(text);
    setCheckable(true);
    // Among checkable siblings under the same parent, checking one unchecks the others.
    setAutoExclusive(true);
    setMinimumHeight(kControlHeight);
}

void SegmentButton::setIconOnly(bool iconOnly)
{
    iconOnly_ = iconOnly;
    // The size hint drops the text and its gap in this mode, so the layout has to ask again.
    updateGeometry();
    update();
}

void SegmentButton::setSelected(bool selected)
{
    // A property never set reads as false, so a first call with false changes nothing.
    if (property("selected").toBool() == selected)
        return;
    setProperty("selected", selected);
    update();
}

bool SegmentButton::selected() const
{
    return isCheckable() ? isChecked() : property("selected").toBool();
}

QSize SegmentButton::sizeHint() const
{
    if (!icon_.empty()) {
        const int textWidth = iconOnly_ ? 0 : QFontMetrics(segmentFont(*this)).horizontalAdvance(text()) + space::sm;
        return {space::xl + kSmallIconSize + textWidth + space::xl, kControlHeight};
    }
    // Room for the text, the check mark of the selected segment and the padding.
    return {QFontMetrics(segmentFont(*this)).horizontalAdvance(text()) + kSmallIconSize + space::sm + space::xxl,
            kControlHeight};
}

QSize SegmentButton::minimumSizeHint() const
{
    // A segment with an icon can give way down to its icon.
    return icon_.empty() ? sizeHint() : QSize(48, kControlHeight);
}

void SegmentButton::focusInEvent(QFocusEvent* e)
{
    // Kept for paintWithIcon, which outlines the segment only when this is set along with the
    // focus.
    keyboardFocus_ = focusByKeyboard(e);
    QAbstractButton::focusInEvent(e);
}

bool SegmentButton::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!icon_.empty()) {
        paintWithIcon(p);
        return;
    }
    const auto& c = currentAppTheme().colors;
    // Matches the bar height paintSegmentBar uses, so the ring's corners follow the bar's.
    const qreal h = height() - 1.0;
    const QRectF bar =
        paintSegmentBar(p, *this, place_ == Place::first, place_ == Place::last, selected(), QPen(c.outline, 1));
    if (hasFocus()) {
        p.setPen(QPen(c.primary, 2));
        QPainterPath ring;
        QRectF inner = bar.adjusted(2, 2, -2, -2);
        // The returned bar runs far past a joined side, so the ring is pulled back inside: a
        // middle segment 100 wide gets a ring from 2.5 to 97.5.
        if (place_ != Place::first)
            inner.setLeft(2.5);
        if (place_ != Place::last)
            inner.setRight(width() - 2.5);
        if (place_ == Place::middle)
            ring.addRect(inner);
        else
            ring.addRoundedRect(inner, h / 2 - 2, h / 2 - 2);
        p.setClipRect(rect().adjusted(2, 2, -2, -2));
        p.drawPath(ring);
        // Widens the clip to the whole segment again for the mark and the text.
        p.setClipRect(rect());
    }

    const QColor ink = selected() ? c.onSecondaryContainer : c.onSurface;
    const QFont f = segmentFont(*this);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const qreal textWidth = fm.horizontalAdvance(text());
    // The check mark and its gap count as part of the centred group. With a width of 200 and a
    // text of 60, the text starts at 70 unselected; selected, the mark starts at 57 and the text
    // at 83.
    const qreal mark = selected() ? 18 + 8 : 0;
    qreal x = (width() - textWidth - mark) / 2;
    if (selected()) {
        paintIcon(p, "check", QRectF(x, height() / 2.0 - 9, 18, 18), ink);
        x += mark;
    }
    p.setPen(ink);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SegmentButton::paintWithIcon(QPainter& p)
{
    const auto& c = currentAppTheme().colors;
    // The keyboard's segment is outlined in the primary colour instead of a ring inside.
    const bool ringed = hasFocus() && keyboardFocus_;
    paintSegmentBar(p, *this, place_ == Place::first, place_ == Place::last, isChecked(),
                    QPen(ringed ? c.primary : c.outline, ringed ? 2 : 1));
    const QColor ink = isChecked() ? c.onSecondaryContainer : c.onSurface;
    const QFont f = segmentFont(*this);
    const QFontMetricsF fm(f);
    // The label is cut with "…" rather than run past the segment.
    const qreal room = width() - space::xl - kSmallIconSize - space::sm;
    const QString label = iconOnly_ ? QString() : fm.elidedText(text(), Qt::ElideRight, room);
    // The gap counts only with a label, so an icon alone sits in the exact middle.
    const qreal textWidth = label.isEmpty() ? 0 : fm.horizontalAdvance(label) + space::sm;
    const qreal x = (width() - kSmallIconSize - textWidth) / 2;
    paintIcon(p, icon_, QRectF(x, height() / 2.0 - kSmallIconSize / 2.0, kSmallIconSize, kSmallIconSize), ink);
    if (!label.isEmpty()) {
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(x + kSmallIconSize + space::sm, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   label);
    }
}

// For a count of 3 the indexes 0, 1 and 2 give first, middle and last. Index 0 is tested first, so
// a lone segment is first.
SegmentButton::Place segmentPlace(std::size_t index, std::size_t count)
{
    if (index == 0)
        return SegmentButton::Place::first;
    return index + 1 == count ? SegmentButton::Place::last : SegmentButton::Place::middle;
}

QRectF paintSegmentBar(QPainter& p, const QAbstractButton& segment, bool first, bool last, bool selected,
                       const QPen& border)
{
    const auto& c = currentAppTheme().colors;
    const qreal h = segment.height() - 1.0;
    // The bar runs on past a joined side, so only the outer ends come out round.
    const qreal far = segment.width() + h;
    // The half unit puts a border 1 wide on whole pixels instead of across two.
    QRectF bar(0.5, 0.5, segment.width() - 1.0, h);
    // A middle segment 100 wide and 41 tall has h = 40 and far = 140, so its bar spans -140 to 240
    // and both round ends fall outside the clip.
    if (!first)
        bar.setLeft(-far);
    if (!last)
        bar.setRight(segment.width() + far);
    QPainterPath outline;
    outline.addRoundedRect(bar, h / 2, h / 2);
    // Cuts off the overrun. The clip is still set when the function returns.
    p.setClipRect(segment.rect());

    p.setPen(Qt::NoPen);
    p.setBrush(selected ? c.secondaryContainer : QColor(Qt::transparent));
    p.drawPath(outline);
    // The veil goes over the fill but under the border, which keeps its own colour.
    if (segment.underMouse() || segment.isDown()) {
        QColor veil = c.onSurface;
        veil.setAlphaF(segment.isDown() ? 0.12 : 0.08);
        p.setBrush(veil);
        p.drawPath(outline);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(border);
    p.drawPath(outline);
    // Only the left side of a joint draws the line, so two neighbours share one. It keeps the
    // outline colour even when the border is the primary one.
    if (!first) {
        p.setPen(QPen(c.outline, 1));
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, segment.height()));
    }
    // The bar is returned with its overrun, for the caller to inset.
    return bar;
}

QFont segmentFont(const QWidget& segment)
{
    // Changes a copy; the widget's own font stays as it is.
    QFont f = segment.font();
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace vp::kit
