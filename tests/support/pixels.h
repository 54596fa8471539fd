#pragma once

// Looking at what a widget paints, as the screen tests do.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace vp::test {

// Close enough to tell colours apart while allowing for antialiasing and rounding.
inline bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The widget as it paints itself now.
inline QImage render(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace vp::test
