#pragma once

#include <QAbstractButton>

#include <cstddef>

namespace vp::kit {

// One of a row of joined choice buttons. The bar is one rounded outline; each segment paints
// its part of it, so the joins stay straight and only the outer ends are round. A checkable
// segment shows whether it is checked; one that is not shows what its owner selects with
// setSelected, so a click alone never changes its look.
class SegmentButton : public QAbstractButton {
public:
    enum class Place { first, middle, last };

    SegmentButton(const QString& text, Place place, QWidget* parent);

    void setSelected(bool selected);
    bool selected() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    Place place_;
};

// Where the i-th of n joined segments stands.
SegmentButton::Place segmentPlace(std::size_t index, std::size_t count);

} // namespace vp::kit
