#pragma once

#include <QWidget>

class QColor;
class QIcon;
class QPainter;
class QRectF;

namespace vp::shell::ui {

// Line drawings on a 24-unit grid, so they scale with the place they are drawn in and take the
// theme's colours when they are painted.
enum class Glyph { lock, handle, edit, remove, plus, back, shop, scooter, van, both };

void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour);

// For buttons, which keep an icon rather than paint: drawn once, in the colour given.
QIcon glyphIcon(Glyph glyph, const QColor& colour);

// A glyph on its own, `size` px square, in the theme's muted text colour at every paint.
class GlyphMark : public QWidget {
    Q_OBJECT
public:
    GlyphMark(Glyph glyph, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
};

} // namespace vp::shell::ui
