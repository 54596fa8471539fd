/*
 * Paints a white rounded box of fixed proportions, which one subclass fills with strokes taken
 * from the mouse and the other with a ready ink picture. The base class lays the ground, calls
 * paintContent() clipped to the rounded shape, and draws the border last. Strokes are kept in pad
 * space and scaled only for painting, so resizing the box leaves the recorded points unchanged.
 * The list of strokes belongs to the caller.
 */
#include "documents/ui/signature_pad.h"

#include "kit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vp::documents::ui {

namespace {

constexpr qreal kCorner = 8;

} // namespace

SignatureBox::SignatureBox(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumWidth(160);
}

int SignatureBox::heightForWidth(int width) const
{
    // A box 320 wide becomes 320 × 180 / 480 = 120 high.
    return static_cast<int>(std::lround(width * kPadHeight / kPadWidth));
}

QSize SignatureBox::sizeHint() const
{
    return {static_cast<int>(kPadWidth), static_cast<int>(kPadHeight)};
}

double SignatureBox::scale() const { return width() / kPadWidth; }

void SignatureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel border on whole pixels, which keeps its straight
    // sides sharp under antialiasing.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    p.fillPath(shape, Qt::white);
    // Saving and restoring confines the clip, and any pen or hint the content sets, to
    // paintContent(), so the border is drawn unclipped.
    p.save();
    p.setClipPath(shape);
    paintContent(p);
    p.restore();
    const auto& colors = kit::currentAppTheme().colors;
    p.setPen(QPen(colors.outlineVariant.isValid() ? colors.outlineVariant : colors.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

SignaturePad::SignaturePad(Strokes& strokes, QWidget* parent) : SignatureBox(parent), strokes_(strokes)
{
    setObjectName("signaturePad");
    setAccessibleName("Signature pad");
    setCursor(Qt::CrossCursor);
    // A finger on a touch screen draws through the mouse events Qt makes of touches nobody takes.
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

QPointF SignaturePad::toPadSpace(const QPointF& boxPoint) const
{
    // A box not laid out yet can have no size, and the division below needs one.
    if (width() <= 0 || height() <= 0)
        return {};
    // In a box of 240 × 90, the point (60, 45) becomes (120, 90).
    return {boxPoint.x() * kPadWidth / width(), boxPoint.y() * kPadHeight / height()};
}

void SignaturePad::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        SignatureBox::mousePressEvent(event);
        return;
    }
    drawing_ = true;
    // The stroke begins with the pressed point, so a click without a move leaves a stroke of one
    // point.
    strokes_.push_back({toPadSpace(event->position())});
    update();
    emit strokesChanged();
}

void SignaturePad::mouseMoveEvent(QMouseEvent* event)
{
    // The owner may empty the list during a drag, and back() on an empty list is undefined.
    if (!drawing_ || strokes_.empty()) {
        SignatureBox::mouseMoveEvent(event);
        return;
    }
    strokes_.back().push_back(toPadSpace(event->position()));
    update();
    emit strokesChanged();
}

void SignaturePad::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        drawing_ = false;
    SignatureBox::mouseReleaseEvent(event);
}

void SignaturePad::paintContent(QPainter& painter)
{
    SignaturePainter{strokes_, Qt::black, scale()}.paint(painter);
}

InkPreview::InkPreview(QWidget* parent) : SignatureBox(parent)
{
    setObjectName("inkPreview");
    setAccessibleName("The ink found in the picture");
}

void InkPreview::showInk(const std::optional<QByteArray>& png)
{
    // Cleared first, so that no ink, or data that does not load, leads to the message instead of
    // the previous picture.
    ink_ = QImage();
    if (png)
        ink_.loadFromData(*png, "PNG");
    update();
}

void InkPreview::paintContent(QPainter& painter)
{
    if (ink_.isNull()) {
        painter.setPen(QColor(0x5f, 0x63, 0x68));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, kNoInkFound);
        return;
    }
    // Drawn at the scale the pad uses, so a picture signature and a drawn one look alike.
    const QSizeF size = QSizeF(ink_.size()) * scale();
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, ink_);
}

} // namespace vp::documents::ui
