/*
 * Draws an on/off switch and builds a settings row around it. The switch keeps its state in
 * QAbstractButton's checked flag, and painting derives colours, thumb size and thumb position from
 * that flag. The row sends a click on its own area to the switch's click(), so both ways change
 * the state and emit the same signals, while setOn changes it silently.
 */
#include "kit/metrics.h"
#include "kit/switch.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vp::kit {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    // The 52 x 32 track with room around it for the focus ring.
    return {56, 36};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    // The offsets centre the track and are zero at the hinted size of 56 x 36; in a larger widget
    // the whole drawing shifts.
    const QRectF track = QRectF(2, 2, 52, 32).translated((width() - 56) / 2.0, (height() - 36) / 2.0);
    const bool on = isChecked();
    QColor trackFill = on ? c.primary : c.surfaceContainerHigh;
    QColor trackLine = on ? c.primary : c.outline;
    QColor thumb = on ? c.onPrimary : c.outline;
    if (!isEnabled()) {
        trackFill.setAlphaF(0.12f);
        trackLine.setAlphaF(0.12f);
        thumb.setAlphaF(0.38f);
    }
    if (hasFocus()) {
        p.setPen(QPen(c.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), 18, 18);
    }
    p.setPen(QPen(trackLine, 2));
    p.setBrush(trackFill);
    // Inset by half the line's width so the outline stays within the track; the radius of 15 is
    // half the remaining height of 30, which makes the ends round.
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);
    const qreal d = on ? 24 : 16;
    // At the hinted size the track runs from 2 to 54, so the thumb's centre is at x = 18 when off
    // and 38 when on.
    const qreal cx = on ? track.right() - 16 : track.left() + 16;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

SwitchRow::SwitchRow(const QString& name, const std::string& title, std::optional<std::string> subtitle,
                     QWidget* parent)
    : QWidget(parent), switch_(new ToggleSwitch(this))
{
    setObjectName(name + "Row");
    switch_->setObjectName(name + "Switch");
    // The switch has no text of its own, so a screen reader gets the title as its name.
    switch_->setAccessibleName(QString::fromStdString(title));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, space::xxs, 0, space::xxs);
    row->setSpacing(space::lg);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(space::xxs);
    auto* t = plainText(title, TextStyle::body, this);
    t->setObjectName(name + "Title");
    texts->addWidget(t);
    if (subtitle) {
        auto* s = plainText(*subtitle, TextStyle::small, this, true);
        s->setObjectName(name + "Subtitle");
        texts->addWidget(s);
    }
    row->addLayout(texts, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void SwitchRow::setOn(bool on)
{
    // Holds back toggled while the value is set; the signals are unblocked again on return.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row does not count, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && switch_->isEnabled())
        switch_->click();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vp::kit
