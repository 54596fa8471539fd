#pragma once

#include "kit/metrics.h"

#include <QProxyStyle>

namespace vp::kit {

// The program's widget style: Fusion, with drop-downs drawn like the outlined text fields
// beside them (the theme's outline, fill and corner; the primary colour while focused or open;
// the error colour while the dynamic property "vpError" is true) and the Material arrow. The
// colours are read from the theme at every paint, so they follow a switch between light and
// dark.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    KitStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    // The keyboard's focus on a button that is not filled (a text, icon, key or tile button)
    // is a ring along the button's own rounded edge, in the primary colour, as the filled
    // buttons and chips show theirs; Fusion's rectangle inside the button is not drawn.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    // Filled buttons (dynamic property "vpFill") are at least kFilledButtonHeight high; a
    // taller minimum the screen gave the button stays. No push button is an auto-default one.
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};

inline constexpr int kFilledButtonHeight = kControlHeight;

} // namespace vp::kit
