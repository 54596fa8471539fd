#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace vp::kit {

enum class Brightness { light, dark };

// The program's one colour: everything else in the scheme is derived from it.
inline constexpr QRgb kSeedColor = 0xFF0E7C86;

// Colour roles in the manner of a Material tonal scheme: each role is a tone (CIE L*) of the
// seed's hue, so light and dark keep the same character with enough contrast.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor shadow;
};

struct AppTheme {
    Brightness brightness = Brightness::light;
    ColorScheme colors;
    QPalette palette;
    // Application-wide rules: outlined text fields (the outline in the error colour while the
    // field's dynamic property "vpError" is true), the lists of drop-downs, the filled buttons that
    // FilledButtonStyle marks by the dynamic property "vpFill" ("primary", "error" or
    // "tonal"), and the flat outlined keys of a keypad, marked by the property "vpKey".
    QString styleSheet;
};

AppTheme buildAppTheme(Brightness brightness);

// The program's style (Fusion with the kit's drop-downs, style.h), the palette and the style
// sheet of the chosen brightness, a 14 px body font, and the wheel guard (wheel_guard.h). Safe to call again when the system switches between
// light and dark: widgets that paint themselves read currentAppTheme() and the new palette on
// their next paint, and every widget given a text role (text_role.h) takes its role's new colour.
void applyAppTheme(QApplication& app, bool dark);

// The theme last applied; the light theme before the first applyAppTheme.
const AppTheme& currentAppTheme();

// Colours handed out for later painting (icons on buttons) name a role, so they follow a
// switch between light and dark.
enum class ThemeRole {
    onSurface,
    onSurfaceVariant,
    primary,
    onPrimary,
    onPrimaryContainer,
    onSecondaryContainer,
    error,
    onErrorContainer,
    onInverseSurface,
};

// The colour of a role in the theme applied now.
QColor themeColour(ThemeRole role);

enum class TextStyle {
    body,          // 14 px
    small,         // 12 px
    label,         // 12 px, medium weight
    title,         // 16 px, medium weight
    headlineSmall, // 24 px
};

// The font of a text style, built on the given font (the application font by default) so the
// family chosen for the program is kept.
QFont themeFont(TextStyle style, const QFont& base = QFont());

// WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// The opaque colour of `top` at `alpha` laid over `bottom`: how hover and press washes look.
QColor overlay(const QColor& bottom, const QColor& top, double alpha);

// A colour as a style sheet writes it.
QString cssColour(const QColor& colour);

} // namespace vp::kit
