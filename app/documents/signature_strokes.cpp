/*
 * Draws pad strokes with a QPainter and turns them into Base64 PNG text. drawnSignaturePng runs
 * the same SignaturePainter at scale 1 on an image of the pad's size, so the stored picture has
 * the shapes drawn on screen.
 */
#include "documents/signature_strokes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <stdexcept>

namespace vp::documents {

void SignaturePainter::paint(QPainter& painter) const
{
    // The caller's pen, brush and hints come back at the restore below, so no path may return in
    // between.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 3 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (const Stroke& stroke : strokes) {
        if (stroke.empty())
            continue;
        // A path with a single point has no line to stroke, so a tap is drawn as a filled circle
        // as wide as the pen.
        if (stroke.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(stroke.front() * scale, 1.5 * scale, 1.5 * scale);
            continue;
        }
        QPainterPath path(stroke.front() * scale);
        for (std::size_t i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke[i] * scale);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

bool hasInk(const Strokes& strokes)
{
    return std::any_of(strokes.begin(), strokes.end(), [](const Stroke& s) { return !s.empty(); });
}

std::optional<std::string> drawnSignaturePng(const Strokes& strokes)
{
    if (!hasInk(strokes))
        return std::nullopt;
    QImage canvas(static_cast<int>(kPadWidth), static_cast<int>(kPadHeight), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until filled.
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas is saved.
        QPainter painter(&canvas);
        SignaturePainter{strokes, Qt::black, 1}.paint(painter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "PNG"))
        throw std::runtime_error("The drawn signature could not be made into a picture");
    return png.toBase64().toStdString();
}

} // namespace vp::documents
