/*
 * Draws each icon as lines and curves in one shared routine, drawGlyph, on a grid that is scaled
 * to the box it is given. glyphIcon runs that routine once into a pixmap, so the icon's colour is
 * fixed from then on. GlyphMark runs it at each paint and so picks up the theme colour of that
 * moment.
 */
#include "shell/ui/glyphs.h"

#include "shell/ui/theme.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vp::shell::ui {

// Draws in the painter's own coordinates and hands the painter back as it came: the save and
// restore around the drawing undo the shift, scale, pen and brush. A new case must end in break,
// not return, or the restore is skipped.
void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Width and height scale separately, so a box that is not square stretches the drawing. The
    // pen scales too: in a 48-pixel box its 1.8 units come out 3.6 pixels wide.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::lock: {
        p.drawRoundedRect(QRectF(5.5, 10.5, 13, 10), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8.5, 10.5);
        shackle.lineTo(8.5, 7.5);
        // Starts at the left end of the circle, (8.5, 7.5), and sweeps clockwise over the top to
        // (15.5, 7.5), where the right leg goes down.
        shackle.arcTo(QRectF(8.5, 4, 7, 7), 180, -180);
        shackle.lineTo(15.5, 10.5);
        p.drawPath(shackle);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
        break;
    }
    case Glyph::handle:
        // Filled dots without an outline, so that the pen does not add to their radius.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (qreal x : {9.0, 15.0})
            for (qreal y : {6.0, 12.0, 18.0})
                p.drawEllipse(QPointF(x, y), 1.7, 1.7);
        break;
    case Glyph::edit: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(5, 15.5);
        pencil.lineTo(15.5, 5);
        pencil.lineTo(19, 8.5);
        pencil.lineTo(8.5, 19);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    }
    case Glyph::remove: {
        p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
        p.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(9.5, 4.5), QPointF(14.5, 4.5), QPointF(14.5, 7)}));
        QPainterPath bin;
        bin.moveTo(6.5, 7);
        bin.lineTo(7.5, 20);
        bin.lineTo(16.5, 20);
        bin.lineTo(17.5, 7);
        // The path stays open at the top, where the line drawn first at y = 7 closes it.
        p.drawPath(bin);
        p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16.5));
        p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
        break;
    }
    case Glyph::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::back:
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case Glyph::shop: {
        QPainterPath awning;
        awning.moveTo(5, 4);
        awning.lineTo(19, 4);
        awning.lineTo(21, 9);
        awning.lineTo(3, 9);
        awning.closeSubpath();
        p.drawPath(awning);
        p.drawLine(QPointF(5, 9), QPointF(5, 20));
        p.drawLine(QPointF(19, 9), QPointF(19, 20));
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        p.drawRect(QRectF(10, 13.5, 4, 6.5));
        break;
    }
    case Glyph::scooter: {
        p.drawEllipse(QPointF(6, 17), 2.6, 2.6);
        p.drawEllipse(QPointF(18, 17), 2.6, 2.6);
        QPainterPath body;
        // 8.6 is the right edge of the left wheel: centre 6 plus radius 2.6. A change to the wheel
        // has to move this point as well.
        body.moveTo(8.6, 17);
        body.lineTo(13, 17);
        body.lineTo(15.5, 6);
        p.drawPath(body);
        p.drawLine(QPointF(13.5, 6), QPointF(17.5, 6));
        p.drawLine(QPointF(15, 9), QPointF(18, 14.4));
        p.drawLine(QPointF(4, 12.5), QPointF(10, 12.5));
        break;
    }
    case Glyph::van: {
        QPainterPath body;
        body.moveTo(2, 16);
        body.lineTo(2, 6);
        body.lineTo(15, 6);
        body.lineTo(15, 16);
        // Begins a separate line at the box's right side; without this move the next line would
        // slant up from (15, 16).
        body.moveTo(15, 9.5);
        body.lineTo(19, 9.5);
        body.lineTo(22, 13);
        body.lineTo(22, 16);
        p.drawPath(body);
        p.drawLine(QPointF(9, 16), QPointF(15.5, 16));
        p.drawEllipse(QPointF(6.5, 17), 2.3, 2.3);
        p.drawEllipse(QPointF(18, 17), 2.3, 2.3);
        break;
    }
    case Glyph::both: {
        p.drawLine(QPointF(4, 8), QPointF(19, 8));
        p.drawPolyline(QPolygonF({QPointF(15.5, 4.5), QPointF(19, 8), QPointF(15.5, 11.5)}));
        p.drawLine(QPointF(20, 16), QPointF(5, 16));
        p.drawPolyline(QPolygonF({QPointF(8.5, 12.5), QPointF(5, 16), QPointF(8.5, 19.5)}));
        break;
    }
    }
    p.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& colour)
{
    QPixmap pm(QSize(48, 48));
    // A new pixmap holds undefined pixels until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawGlyph(p, glyph, QRectF(0, 0, 48, 48), colour);
    return QIcon(pm);
}

GlyphMark::GlyphMark(Glyph glyph, int size, QWidget* parent) : QWidget(parent), glyph_(glyph)
{
    // The fixed square keeps a layout from stretching the glyph.
    setFixedSize(size, size);
}

void GlyphMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawGlyph(p, glyph_, QRectF(rect()), currentAppTheme().colors.onSurfaceVariant);
}

} // namespace vp::shell::ui
