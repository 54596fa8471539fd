#include "kit/theme.h"

#include "kit/style.h"
#include "kit/text_role.h"
#include "kit/theme_follower.h"
#include "kit/enter_key.h"
#include "kit/focus_keeper.h"
#include "kit/wheel_guard.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vp::kit {

namespace {

// --- CIE L*a*b* under D65: the tone of a colour is its L*, as in Material's HCT, which keeps
// the contrast between two tones the same whatever the hue.

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInv(double f)
{
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    const double f3 = f * f * f;
    return f3 > e ? f3 : (116.0 * f - 16.0) / k;
}

struct Lch {
    double l, c, h; // h in radians
};

Lch toLch(const QColor& colour)
{
    const double r = toLinear(colour.redF()), g = toLinear(colour.greenF()),
                 b = toLinear(colour.blueF());
    const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
    const double l = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), bb = 200.0 * (fy - fz);
    return {l, std::hypot(a, bb), std::atan2(bb, a)};
}

// The sRGB colour of an L*C*h, or none when it lies outside the sRGB gamut.
std::optional<QColor> fromLch(double l, double c, double h)
{
    const double a = c * std::cos(h), b = c * std::sin(h);
    const double fy = (l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const double x = kWhiteX * labFInv(fx), y = kWhiteY * labFInv(fy), z = kWhiteZ * labFInv(fz);
    const double rgb[3] = {
        3.2406 * x - 1.5372 * y - 0.4986 * z,
        -0.9689 * x + 1.8758 * y + 0.0415 * z,
        0.0557 * x - 0.2040 * y + 1.0570 * z,
    };
    int out[3];
    for (int i = 0; i < 3; ++i) {
        if (rgb[i] < -1e-4 || rgb[i] > 1.0 + 1e-4)
            return std::nullopt;
        out[i] = static_cast<int>(std::lround(fromLinear(std::clamp(rgb[i], 0.0, 1.0)) * 255.0));
    }
    return QColor(out[0], out[1], out[2]);
}

// A hue and chroma from which tones are taken; at a tone where the chroma does not fit the
// gamut, the most colourful colour of that tone and hue is used instead.
struct TonalPalette {
    double hue;
    double chroma;

    QColor tone(double t) const
    {
        if (auto exact = fromLch(t, chroma, hue))
            return *exact;
        double lo = 0.0, hi = chroma;
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2.0;
            (fromLch(t, mid, hue) ? lo : hi) = mid;
        }
        return fromLch(t, lo, hue).value_or(QColor::fromRgbF(t / 100.0, t / 100.0, t / 100.0));
    }
};

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

ColorScheme makeScheme(Brightness brightness)
{
    const Lch seed = toLch(QColor::fromRgb(kSeedColor));
    // The seed is a muted teal; primary keeps at least a clearly coloured chroma, the other
    // palettes are quieter versions of the same hue.
    const TonalPalette p{seed.h, std::max(seed.c, 36.0)};
    const TonalPalette s{seed.h, seed.c / 3.0};
    const TonalPalette n{seed.h, 3.0};
    const TonalPalette nv{seed.h, 6.0};

    // Each role's tone in the light scheme, then in the dark one.
    const bool light = brightness == Brightness::light;
    const auto tone = [light](const TonalPalette& palette, double lightTone, double darkTone) {
        return palette.tone(light ? lightTone : darkTone);
    };
    ColorScheme k;
    k.primary = tone(p, 40, 80);
    k.onPrimary = tone(p, 100, 20);
    k.primaryContainer = tone(p, 90, 30);
    k.onPrimaryContainer = tone(p, 10, 90);
    k.secondaryContainer = tone(s, 90, 30);
    k.onSecondaryContainer = tone(s, 10, 90);
    k.surface = tone(n, 98, 6);
    k.onSurface = tone(n, 10, 90);
    k.onSurfaceVariant = tone(nv, 30, 80);
    k.surfaceContainerLowest = tone(n, 100, 4);
    k.surfaceContainerLow = tone(n, 96, 10);
    k.surfaceContainer = tone(n, 94, 12);
    k.surfaceContainerHigh = tone(n, 92, 17);
    k.outline = tone(nv, 50, 60);
    k.outlineVariant = tone(nv, 80, 30);
    k.inverseSurface = tone(n, 20, 90);
    k.onInverseSurface = tone(n, 95, 20);
    k.error = light ? QColor(0xBA, 0x1A, 0x1A) : QColor(0xFF, 0xB4, 0xAB);
    k.onError = light ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x69, 0x00, 0x05);
    k.errorContainer = light ? QColor(0xFF, 0xDA, 0xD6) : QColor(0x93, 0x00, 0x0A);
    k.onErrorContainer = light ? QColor(0x41, 0x00, 0x02) : QColor(0xFF, 0xDA, 0xD6);
    k.shadow = QColor(0, 0, 0);
    return k;
}

QPalette makePalette(const ColorScheme& k, Brightness brightness)
{
    const bool light = brightness == Brightness::light;
    const QColor button = light ? k.surfaceContainerLow : k.surfaceContainerHigh;
    const QColor base = light ? k.surfaceContainerLowest : k.surfaceContainerLow;

    QPalette pal;
    pal.setColor(QPalette::Window, k.surface);
    pal.setColor(QPalette::WindowText, k.onSurface);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, k.surfaceContainer);
    pal.setColor(QPalette::Text, k.onSurface);
    pal.setColor(QPalette::PlaceholderText, k.onSurfaceVariant);
    pal.setColor(QPalette::Button, button);
    pal.setColor(QPalette::ButtonText, k.onSurface);
    pal.setColor(QPalette::BrightText, k.error);
    pal.setColor(QPalette::Highlight, k.primary);
    pal.setColor(QPalette::HighlightedText, k.onPrimary);
    pal.setColor(QPalette::Link, k.primary);
    pal.setColor(QPalette::LinkVisited, k.primary);
    pal.setColor(QPalette::ToolTipBase, k.inverseSurface);
    pal.setColor(QPalette::ToolTipText, k.onInverseSurface);
    // Fusion draws bevels and frames from these.
    pal.setColor(QPalette::Light, light ? k.surfaceContainerLowest : k.surfaceContainerHigh);
    pal.setColor(QPalette::Midlight, k.surfaceContainer);
    pal.setColor(QPalette::Mid, k.outlineVariant);
    pal.setColor(QPalette::Dark, k.outline);
    pal.setColor(QPalette::Shadow, k.shadow);

    // Disabled controls: 38 % of the text colour, containers at 12 %, as Material does.
    const QColor disabledText = overlay(k.surface, k.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::PlaceholderText})
        pal.setColor(QPalette::Disabled, role, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Button, overlay(k.surface, k.onSurface, 0.12));
    pal.setColor(QPalette::Disabled, QPalette::Base, k.surface);
    pal.setColor(QPalette::Disabled, QPalette::Highlight, overlay(k.surface, k.onSurface, 0.12));
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return pal;
}

QString makeStyleSheet(const ColorScheme& k, Brightness brightness)
{
    const QColor base = brightness == Brightness::light ? k.surfaceContainerLowest
                                                        : k.surfaceContainerLow;
    const QColor disabledBg = withAlpha(k.onSurface, 0.12);
    const QColor disabledFg = withAlpha(k.onSurface, 0.38);
    QString s;
    // Outlined text fields. The focused border is one pixel wider, so the padding gives one
    // back and the text does not move. Spin boxes keep Fusion's frame: a styled border would
    // take their arrow buttons with it.
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit, QTextEdit {"
             " border: 1px solid %1; border-radius: 4px; background: %2;"
             " selection-background-color: %4; selection-color: %5; padding: 7px 10px; }"
             "QPlainTextEdit, QTextEdit { padding: 4px 6px; }"
             "QLineEdit:hover, QPlainTextEdit:hover, QTextEdit:hover { border-color: %3; }"
             "QLineEdit:focus { border: 2px solid %4; padding: 6px 9px; }"
             "QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %4; padding: 3px 5px; }"
             "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled {"
             " border-color: %6; }"
             "QLineEdit[vpError=\"true\"], QPlainTextEdit[vpError=\"true\"] { border-color: %7; }")
             .arg(cssColour(k.outline), cssColour(base), cssColour(k.onSurface), cssColour(k.primary), cssColour(k.onPrimary),
                  cssColour(disabledBg), cssColour(k.error));
    // Filled buttons. Hover and press lay the text colour over the fill at 8 % and 12 %. Their
    // least height comes from KitStyle, so that a taller one a screen asks for holds. Their
    // focus is the rounded border below; Fusion's square focus frame inside it is turned off
    // (outline: none), as for the chips.
    auto filled = [&](const char* name, const QColor& bg, const QColor& fg) {
        return QStringLiteral(
                   "QPushButton[vpFill=\"%1\"] { background: %2; color: %3; border: none;"
                   " border-radius: 20px; padding: 8px 24px; font-weight: 600; outline: none; }"
                   "QPushButton[vpFill=\"%1\"]:hover { background: %4; }"
                   "QPushButton[vpFill=\"%1\"]:pressed { background: %5; }"
                   "QPushButton[vpFill=\"%1\"]:focus { border: 2px solid %6; padding: 6px 22px; }"
                   "QPushButton[vpFill=\"%1\"]:disabled { background: %7; color: %8; }")
            .arg(QLatin1String(name), cssColour(bg), cssColour(fg), cssColour(overlay(bg, fg, 0.08)),
                 cssColour(overlay(bg, fg, 0.12)), cssColour(k.onSurface), cssColour(disabledBg), cssColour(disabledFg));
    };
    s += filled("primary", k.primary, k.onPrimary);
    s += filled("error", k.error, k.onError);
    // Tonal: a softly tinted fill for secondary actions such as "Lock".
    s += filled("tonal", k.secondaryContainer, k.onSecondaryContainer);
    // Outlined: the actions beside a filled one ("Orders", "Print"), primary text in a thin
    // border, with the filled buttons' washes and focus border.
    s += QStringLiteral(
             "QPushButton[vpOutlined=\"true\"] { background: transparent; color: %1; border: 1px solid %2;"
             " border-radius: 20px; padding: 8px 24px; font-weight: 600; outline: none; }"
             "QPushButton[vpOutlined=\"true\"]:hover { background: %3; }"
             "QPushButton[vpOutlined=\"true\"]:pressed { background: %4; }"
             "QPushButton[vpOutlined=\"true\"]:focus { border: 2px solid %5; padding: 7px 23px; }"
             "QPushButton[vpOutlined=\"true\"]:disabled { color: %6; border-color: %7; }")
             .arg(cssColour(k.primary), cssColour(k.outline), cssColour(overlay(k.surface, k.primary, 0.08)),
                  cssColour(overlay(k.surface, k.primary, 0.12)), cssColour(k.onSurface),
                  cssColour(overlay(k.surface, k.onSurface, 0.38)), cssColour(overlay(k.surface, k.onSurface, 0.12)));

    // The list of a drop-down in the surface colours with the chosen row tinted; the box
    // itself is drawn by KitStyle, like the text fields.
    s += QStringLiteral(
             "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
             " selection-background-color: %4; selection-color: %5; outline: none; }")
             .arg(cssColour(k.surfaceContainer), cssColour(k.onSurface), cssColour(k.outlineVariant),
                  cssColour(k.secondaryContainer), cssColour(k.onSecondaryContainer));

    // Keypad keys: flat and outlined, with the same washes as the filled buttons; disabled
    // keys fade their outline and label the way every disabled control does.
    s += QStringLiteral(
             "QPushButton[vpKey=\"true\"] { background: transparent; color: %1; border: 1px solid %2;"
             " border-radius: 12px; padding: 0px; }"
             "QPushButton[vpKey=\"true\"]:hover { background: %3; }"
             "QPushButton[vpKey=\"true\"]:pressed { background: %4; }"
             "QPushButton[vpKey=\"true\"]:disabled { color: %5; border-color: %6; }")
             .arg(cssColour(k.onSurface), cssColour(k.outline), cssColour(withAlpha(k.onSurface, 0.08)),
                  cssColour(withAlpha(k.onSurface, 0.12)), cssColour(disabledFg), cssColour(disabledBg));

    // Tiles (a person on the lock screen): flat, with the icon buttons' washes, so that the
    // one the keyboard is on shows.
    s += QStringLiteral(
             "QPushButton[vpTile=\"true\"] { border: none; border-radius: 12px; background: transparent; }"
             "QPushButton[vpTile=\"true\"]:hover, QPushButton[vpTile=\"true\"]:focus { background: %1; }"
             "QPushButton[vpTile=\"true\"]:pressed { background: %2; }")
             .arg(cssColour(withAlpha(k.onSurface, 0.08)), cssColour(withAlpha(k.onSurface, 0.12)));

    // Chips: outlined and rounded; a chosen one is filled with the secondary container. A row
    // of chips may draw its own variant over this with a style sheet of its own.
    s += QStringLiteral(
             "QPushButton[vpChip=\"true\"] { border: 1px solid %1; border-radius: 8px; padding: 5px 14px;"
             " min-height: 20px; background: transparent; color: %2; font-weight: 500; outline: none; }"
             "QPushButton[vpChip=\"true\"]:hover { background: %5; }"
             "QPushButton[vpChip=\"true\"]:checked { background: %3; color: %4; border-color: %3; }"
             "QPushButton[vpChip=\"true\"]:focus { border: 2px solid %6; padding: 4px 13px; }")
             .arg(cssColour(k.outline), cssColour(k.onSurfaceVariant), cssColour(k.secondaryContainer),
                  cssColour(k.onSecondaryContainer), cssColour(withAlpha(k.onSurface, 0.08)), cssColour(k.primary));
    // A compact chip, for a narrow dialog, keeps a little less room beside its text; its hover
    // wash is solid, laid over the surface, so it reads the same on a tinted dialog.
    const QString compact = QStringLiteral("QPushButton[vpChip=\"true\"][vpChipLook=\"compact\"]");
    s += QStringLiteral(
             "%1 { border: 1px solid %2; border-radius: 8px; padding: 5px 12px; background: transparent;"
             " color: %3; min-height: 22px; }"
             "%1:hover { background: %6; }"
             "%1:checked { background: %4; color: %5; border-color: %4; }"
             "%1:focus { border: 2px solid %7; padding: 4px 11px; }")
             .arg(compact, cssColour(k.outline), cssColour(k.onSurfaceVariant), cssColour(k.secondaryContainer),
                  cssColour(k.onSecondaryContainer), cssColour(overlay(k.surface, k.onSurface, 0.08)),
                  cssColour(k.primary));
    // A stage chip is filled once its step is reached ("vpDone"), and leaves room on the left
    // for the icon that says so.
    const QString stage = QStringLiteral("QPushButton[vpChip=\"true\"][vpChipLook=\"stage\"]");
    s += QStringLiteral(
             "%1 { border: 1px solid %2; border-radius: 8px; padding: 5px 12px 5px 8px; min-height: 22px;"
             " background: transparent; color: %3; }"
             "%1[vpDone=\"true\"] { background: %4; color: %5; border-color: %4; }"
             "%1:hover { background: %6; }"
             "%1:focus { border: 2px solid %7; padding: 4px 11px 4px 7px; }")
             .arg(stage, cssColour(k.outline), cssColour(k.onSurfaceVariant), cssColour(k.secondaryContainer),
                  cssColour(k.onSecondaryContainer), cssColour(withAlpha(k.onSurface, 0.08)), cssColour(k.primary));

    // Icon buttons: round and borderless; hover and focus lay a wash under the icon, a press a
    // stronger one.
    s += QStringLiteral(
             "QToolButton[vpIcon=\"true\"] { border: none; border-radius: 20px; padding: 0px;"
             " background: transparent; }"
             "QToolButton[vpIcon=\"true\"]:hover, QToolButton[vpIcon=\"true\"]:focus { background: %1; }"
             "QToolButton[vpIcon=\"true\"]:pressed { background: %2; }"
             // The keyboard's focus (these take it from Tab only) rings the button's round edge.
             "QToolButton[vpIcon=\"true\"]:focus { border: 2px solid %3; }")
             .arg(cssColour(withAlpha(k.onSurface, 0.08)), cssColour(withAlpha(k.onSurface, 0.12)),
                  cssColour(k.primary));

    // Scroll bars: a solid handle in the outline colour on a clear track, so the part that moves
    // is the one that reads as the handle in both brightnesses (Fusion's shaded track looked
    // like the handle). The bar keeps Fusion's 14 pixels, so nothing beside it moves.
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; border: none; width: 14px; margin: 0px; }"
             "QScrollBar:horizontal { background: transparent; border: none; height: 14px; margin: 0px; }"
             "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; margin: 3px; }"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 32px; margin: 3px; }"
             "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0px; height: 0px; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
             .arg(cssColour(k.outline), cssColour(k.onSurfaceVariant));
    return s;
}

std::optional<AppTheme>& appliedTheme()
{
    static std::optional<AppTheme> theme;
    return theme;
}

struct Follower {
    QPointer<QObject> owner;
    std::function<void()> apply;
};

std::vector<Follower>& followers()
{
    static std::vector<Follower> list;
    return list;
}

double luminance(const QColor& c)
{
    return 0.2126 * toLinear(c.redF()) + 0.7152 * toLinear(c.greenF()) +
           0.0722 * toLinear(c.blueF());
}

} // namespace

AppTheme buildAppTheme(Brightness brightness)
{
    AppTheme t;
    t.brightness = brightness;
    t.colors = makeScheme(brightness);
    t.palette = makePalette(t.colors, brightness);
    t.styleSheet = makeStyleSheet(t.colors, brightness);
    return t;
}

void applyAppTheme(QApplication& app, bool dark)
{
    // Set first: widgets repainting because of the palette change below must see the new colours.
    appliedTheme() = buildAppTheme(dark ? Brightness::dark : Brightness::light);
    static QPointer<KitStyle> style;
    if (!style) {
        style = new KitStyle;
        QApplication::setStyle(style);
    }
    QApplication::setPalette(appliedTheme()->palette);
    QFont font = QApplication::font();
    if (font.pixelSize() != 14) {
        font.setPixelSize(14);
        QApplication::setFont(font);
    }
    app.setStyleSheet(appliedTheme()->styleSheet);
    // Last: re-polishing for the new style sheet may hand a widget back the palette it had
    // before, with the old theme's text colour in it.
    reapplyTextRoles();
    auto& list = followers();
    std::erase_if(list, [](const Follower& f) { return f.owner.isNull(); });
    // A copy: a follower may make widgets that follow the theme in turn.
    const std::vector<Follower> now = list;
    for (const Follower& f : now)
        if (f.owner)
            f.apply();
    installWheelGuard(app);
    installEnterKey(app);
    installFocusKeeper(app);
}

void followTheme(QObject* owner, std::function<void()> apply)
{
    apply();
    followers().push_back({owner, std::move(apply)});
}

const AppTheme& currentAppTheme()
{
    auto& t = appliedTheme();
    if (!t)
        t = buildAppTheme(Brightness::light);
    return *t;
}

QFont themeFont(TextStyle style, const QFont& base)
{
    QFont f = base;
    switch (style) {
    case TextStyle::body:
        f.setPixelSize(14);
        break;
    case TextStyle::small:
        f.setPixelSize(12);
        break;
    case TextStyle::label:
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        break;
    case TextStyle::title:
        f.setPixelSize(16);
        f.setWeight(QFont::Medium);
        break;
    case TextStyle::headlineSmall:
        f.setPixelSize(24);
        break;
    }
    return f;
}

QColor themeColour(ThemeRole role)
{
    const ColorScheme& k = currentAppTheme().colors;
    switch (role) {
    case ThemeRole::onSurface:
        return k.onSurface;
    case ThemeRole::onSurfaceVariant:
        return k.onSurfaceVariant;
    case ThemeRole::primary:
        return k.primary;
    case ThemeRole::onPrimary:
        return k.onPrimary;
    case ThemeRole::onPrimaryContainer:
        return k.onPrimaryContainer;
    case ThemeRole::onSecondaryContainer:
        return k.onSecondaryContainer;
    case ThemeRole::error:
        return k.error;
    case ThemeRole::onErrorContainer:
        return k.onErrorContainer;
    case ThemeRole::onInverseSurface:
        return k.onInverseSurface;
    }
    return k.onSurface;
}

QColor overlay(const QColor& bottom, const QColor& top, double alpha)
{
    auto mix = [&](double b, double t) { return b + (t - b) * alpha; };
    return QColor::fromRgbF(static_cast<float>(mix(bottom.redF(), top.redF())),
                            static_cast<float>(mix(bottom.greenF(), top.greenF())),
                            static_cast<float>(mix(bottom.blueF(), top.blueF())));
}

QString cssColour(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace vp::kit
