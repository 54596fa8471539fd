#pragma once

// A signature drawn with the mouse or a finger: strokes of points in a fixed pad space of
// 480 × 180, whatever the size of the box they were drawn in, and the painter that draws them
// on screen and into the stored picture.

#include <QColor>
#include <QPointF>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace vp::documents {

inline constexpr double kPadWidth = 480;
inline constexpr double kPadHeight = 180;

using Stroke = std::vector<QPointF>;
using Strokes = std::vector<Stroke>;

// Draws strokes 3 × scale wide with round caps and joins; a stroke of one point is a filled dot
// of radius 1.5 × scale. Points are in pad space and multiplied by `scale` (the box width ÷ 480
// on screen, 1 for the stored picture).
struct SignaturePainter {
    Strokes strokes;
    QColor ink = Qt::black;
    double scale = 1;

    void paint(QPainter& painter) const;
};

// Whether anything is drawn: false also for strokes that are all empty.
bool hasInk(const Strokes& strokes);

// The Base64 text of the 480 × 180 PNG of the strokes in black on a transparent ground; none
// when nothing is drawn.
std::optional<std::string> drawnSignaturePng(const Strokes& strokes);

} // namespace vp::documents
