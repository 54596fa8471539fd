#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace vp::shell::ui {

inline constexpr char kBrandMarkResource[] = ":/brand/mark-teal.png";

// The program's picture mark: a teal rounded square holding a washing-machine door with water
// in it. The picture in the resources was made with this same drawing, which also stands in
// when the picture is missing.
void paintBrandMark(QPainter& painter, const QRectF& square);

// The brand mark scaled into a square of `size` by `size` logical pixels.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(double size, QWidget* parent = nullptr);

    // False when the resource picture could not be loaded and the mark is drawn instead.
    static bool pictureAvailable();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    QPixmap scaled_;
};

} // namespace vp::shell::ui
