/*
 * Gives a push button its colours and minimum size. A theme role only sets a property for the
 * application style sheet to match, while a fixed colour gets a style sheet of its own, with text
 * and state colours worked out here. Either way the button is polished again at the end.
 */
#include "kit/filled_button.h"

#include "kit/theme.h"

#include <QPushButton>
#include <QStyle>

namespace vp::kit {

void FilledButtonStyle::applyTo(QPushButton& button) const
{
    const ButtonColour colour = background.value_or(ThemeColour::primary);
    if (const auto* role = std::get_if<ThemeColour>(&colour)) {
        // The application style sheet colours these, and recolours them when the theme
        // switches between light and dark.
        button.setProperty("vpFill", *role == ThemeColour::error ? "error" : "primary");
    } else {
        const QColor bg = std::get<QColor>(colour);
        // Takes the text colour with the higher contrast, white on a tie: black on pure yellow,
        // white on navy.
        const QColor fg = contrastRatio(bg, Qt::white) >= contrastRatio(bg, Qt::black)
                              ? QColor(Qt::white)
                              : QColor(Qt::black);
        const auto& colors = currentAppTheme().colors;
        QColor disabledBg = colors.onSurface;
        disabledBg.setAlphaF(0.12f);
        QColor disabledFg = colors.onSurface;
        disabledFg.setAlphaF(0.38f);
        button.setProperty("vpFill", "custom");
        // The focus border comes out of the padding, 2 + 6 = 8 and 2 + 22 = 24, so the button
        // keeps its size when focused. Theme colours used here are fixed until applyTo runs again.
        button.setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                           " border-radius: 20px; padding: 8px 24px; font-weight: 600; outline: none; }"
                           "QPushButton:hover { background: %3; }"
                           "QPushButton:pressed { background: %4; }"
                           "QPushButton:focus { border: 2px solid %5; padding: 6px 22px; }"
                           "QPushButton:disabled { background: %6; color: %7; }")
                .arg(cssColour(bg), cssColour(fg), cssColour(overlay(bg, fg, 0.08)), cssColour(overlay(bg, fg, 0.12)),
                     cssColour(colors.onSurface), cssColour(disabledBg), cssColour(disabledFg)));
    }
    if (minimumSize) {
        // kFullWidth is a marker and is not set as a real minimum; a width or height of 0 leaves
        // that side alone.
        if (minimumSize->width() >= kFullWidth) {
            button.setSizePolicy(QSizePolicy::Expanding, button.sizePolicy().verticalPolicy());
        } else if (minimumSize->width() > 0) {
            button.setMinimumWidth(minimumSize->width());
        }
        if (minimumSize->height() > 0)
            button.setMinimumHeight(minimumSize->height());
    }
    // Property selectors are matched when a widget is polished, so without this a changed vpFill
    // might not show.
    button.style()->unpolish(&button);
    button.style()->polish(&button);
    button.update();
}

FilledButtonStyle dangerButtonStyle(std::optional<ButtonColour> background,
                                    std::optional<QSize> minimumSize)
{
    return FilledButtonStyle{std::move(background), minimumSize};
}

} // namespace vp::kit
