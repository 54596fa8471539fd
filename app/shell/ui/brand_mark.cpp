/*
 * Shows the brand mark either from the resource picture or, when that did not load, by painting it
 * with vector shapes. The picture is loaded once and shared by all marks, while each widget keeps
 * its own copy scaled to the physical pixels of its screen. Painting picks the way on every paint
 * event and renews the scaled copy when the needed pixel width changes.
 */
#include "shell/ui/brand_mark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vp::shell::ui {

namespace {

// Loaded on the first call and kept for the run; a failed load stays a null image and is not tried
// again.
const QImage& picture()
{
    // A QImage, unlike a QPixmap, may outlive the application object at exit.
    static const QImage image(QString::fromLatin1(kBrandMarkResource));
    return image;
}

} // namespace

void paintBrandMark(QPainter& p, const QRectF& square)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    // The shorter side sets the scale, so the mark is not stretched: a 50 x 80 rectangle gives a
    // factor of 0.5 and a 50 x 50 mark at its top left.
    const qreal s = std::min(square.width(), square.height());
    p.scale(s / 100.0, s / 100.0);

    // Drawn in a 100 x 100 box.
    QLinearGradient body(0, 0, 100, 100);
    body.setColorAt(0.0, QColor(0x16, 0x97, 0xA2));
    body.setColorAt(1.0, QColor(0x0A, 0x62, 0x6A));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, 100, 100), 22, 22);
    p.fillPath(tile, body);

    // The door: a white ring.
    const QPointF centre(50, 52);
    // The pen straddles radius 28, so the ring covers 24.25 to 31.75 and leaves a thin band of
    // tile around the glass of radius 21.
    p.setPen(QPen(Qt::white, 7.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 28, 28);

    // Water in the lower half of the door, its surface one wave.
    QPainterPath glass;
    glass.addEllipse(centre, 21, 21);
    // The water reaches past the glass on both sides and below; the intersection cuts it to the
    // round edge.
    QPainterPath water;
    water.moveTo(20, 54);
    water.cubicTo(32, 44, 40, 64, 50, 54);
    water.cubicTo(60, 44, 68, 64, 80, 54);
    water.lineTo(80, 80);
    water.lineTo(20, 80);
    water.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(glass.intersected(water), QColor(0xB8, 0xF0, 0xF2));

    // A small light above the door, as on the machine's panel.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(78, 15), 4, 4);
    p.restore();
}

BrandMark::BrandMark(double size, QWidget* parent) : QWidget(parent), size_(size)
{
    setObjectName(QStringLiteral("brandMark"));
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
}

bool BrandMark::pictureAvailable()
{
    return !picture().isNull();
}

QSize BrandMark::sizeHint() const
{
    const int side = static_cast<int>(std::lround(size_));
    return {side, side};
}

void BrandMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF square(0, 0, size_, size_);
    if (!pictureAvailable()) {
        paintBrandMark(p, square);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const int pixels = static_cast<int>(std::lround(size_ * dpr));
    // A size of 40 at a pixel ratio of 1.5 needs 60 pixels. Setting the ratio on the copy makes
    // those 60 pixels fill 40 logical units again.
    if (scaled_.width() != pixels) {
        scaled_ = QPixmap::fromImage(picture().scaled(pixels, pixels, Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(dpr);
    }
    p.drawPixmap(square.topLeft(), scaled_);
}

} // namespace vp::shell::ui
