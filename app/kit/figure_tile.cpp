/*
 * Paints a card with two or three texts on it and turns a click or a key press into one callback.
 * Whether that callback was given decides at construction if the tile takes focus and shows a hand
 * cursor, and later if it reacts at all. The event handlers keep three flags, for hover, press and
 * keyboard focus, and ask for a repaint; paintEvent alone turns the flags into a look.
 */
#include "kit/figure_tile.h"
#include "kit/metrics.h"

#include "kit/card.h"
#include "kit/clamped_text.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace vp::kit {

FigureTile::FigureTile(std::string label, std::string value,
                                 std::optional<std::string> detail, std::optional<TextRole> colour,
                                 std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("figureTile"));
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    } else {
        // Clicks pass through to whatever holds the tile.
        setFocusPolicy(Qt::NoFocus);
    }

    QFont labelFont = themeFont(TextStyle::label, font());
    QFont valueFont = themeFont(TextStyle::headlineSmall, font());
    valueFont.setBold(true);
    label_ = new ClampedText({{QString::fromStdString(label), labelFont, std::nullopt}}, 1, this);
    label_->setObjectName(QStringLiteral("figureLabel"));
    value_ = new ClampedText({{QString::fromStdString(value), valueFont, colour}}, 0, this);
    value_->setObjectName(QStringLiteral("figureValue"));

    auto* column = new QVBoxLayout(this);
    // Margins count from the widget's edge, so the sides and bottom add the shadow's room to keep
    // the texts inset from the card itself.
    column->setContentsMargins(14 + kCardShadowSide, space::md, 14 + kCardShadowSide, 12 + kCardShadowBottom);
    column->setSpacing(space::xs);
    column->addWidget(label_);
    column->addWidget(value_);
    if (detail) {
        detail_ = new ClampedText(
            {{QString::fromStdString(*detail), themeFont(TextStyle::small, font()),
              TextRole::onSurfaceVariant}},
            3, this);
        detail_->setObjectName(QStringLiteral("figureDetail"));
        column->addWidget(detail_);
    }
    // Takes up spare height, so the texts stay at the top of a stretched tile.
    column->addStretch(1);
    // Mouse events over the texts reach the tile as if the texts were not there. The null check is
    // for a tile without a detail.
    for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(value_),
                       static_cast<QWidget*>(detail_)})
        if (w)
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FigureTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& colors = currentAppTheme().colors;
    const QRectF r = cardRect(this);
    QColor fill = colors.surfaceContainerLow;
    if (onTap_ && (pressed_ || hovered_))
        fill = overlay(fill, colors.onSurface, pressed_ ? 0.12 : 0.08);
    paintCard(p, r, fill);
    if (onTap_ && keyboardFocus_) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        // A 2 px pen is centred on its path, so moving the path in by 1 keeps the whole ring
        // inside the card; the radius shrinks by the same 1.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    }
}

void FigureTile::mousePressEvent(QMouseEvent* event)
{
    if (!onTap_ || event->button() != Qt::LeftButton) {
        // An ignored event goes on to the parent widget, for a right click as for a tile without
        // an action.
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void FigureTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!onTap_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The flag is cleared before the action runs, and a release outside the tile clears it without
    // running anything.
    const bool wasPressed = std::exchange(pressed_, false);
    update();
    if (wasPressed && rect().contains(event->position().toPoint()))
        onTap_();
}

void FigureTile::keyPressEvent(QKeyEvent* event)
{
    if (onTap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                   event->key() == Qt::Key_Enter)) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FigureTile::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    if (onTap_)
        update();
    QWidget::enterEvent(event);
}

void FigureTile::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // Leaving also drops the press, so a release that follows does not run the action.
    pressed_ = false;
    if (onTap_)
        update();
    QWidget::leaveEvent(event);
}

void FigureTile::focusInEvent(QFocusEvent* event)
{
    // The ring depends on how the focus came, so the tile can have the focus without showing one.
    keyboardFocus_ = focusByKeyboard(event);
    update();
    QWidget::focusInEvent(event);
}

void FigureTile::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

} // namespace vp::kit
