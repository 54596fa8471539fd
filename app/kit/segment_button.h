#pragma once

#include <QAbstractButton>
#include <QFont>

#include <cstddef>
#include <string>

class QFocusEvent;
class QPainter;
class QPen;

namespace vp::kit {

// One of a row of joined choice buttons. The bar is one rounded outline; each segment paints
// its part of it, so the joins stay straight and only the outer ends are round. A checkable
// segment shows whether it is checked; one that is not shows what its owner selects with
// setSelected, so a click alone never changes its look.
//
// A segment with an icon (a page's tabs) shows the icon before its label instead of a check
// mark, may drop the label when the row is narrow (the label stays its tooltip), cuts a long
// label with "…", and the keyboard's segment is outlined in the primary colour rather than
// ringed inside. It is checkable and exclusive among its siblings.
class SegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Place { first, middle, last };

    SegmentButton(const QString& text, Place place, QWidget* parent);
    SegmentButton(const QString& text, std::string iconName, Place place, QWidget* parent);

    void setSelected(bool selected);
    bool selected() const;

    // Only for a segment with an icon: shows the icon alone.
    void setIconOnly(bool iconOnly);
    bool iconOnly() const { return iconOnly_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void paintWithIcon(QPainter& p);

    Place place_;
    std::string icon_; // none when empty
    bool iconOnly_ = false;
    bool keyboardFocus_ = false;
};

// Where the i-th of n joined segments stands.
SegmentButton::Place segmentPlace(std::size_t index, std::size_t count);

// Paints a segment's part of the joined bar: filled while `selected`, veiled while pressed or
// under the pointer, outlined with `border`, and the straight join with the segment before it.
// The bar's ends are round only on the first and the last segment. Leaves the painter clipped
// to the segment and gives the bar's rectangle.
QRectF paintSegmentBar(QPainter& p, const QAbstractButton& segment, bool first, bool last, bool selected,
                       const QPen& border);

// A segment's label font: the button's own, at medium weight.
QFont segmentFont(const QWidget& segment);

} // namespace vp::kit
