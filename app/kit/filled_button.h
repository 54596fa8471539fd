#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

#include <optional>
#include <variant>

class QPushButton;

namespace vp::kit {

// Colours the theme owns, so buttons follow a switch between light and dark.
enum class ThemeColour { primary, error };
using ButtonColour = std::variant<ThemeColour, QColor>;

// A minimum width that stretches the button over the whole width of its row.
inline constexpr int kFullWidth = QWIDGETSIZE_MAX;

// The look of a filled button: its background and minimum size; the rest, the disabled look
// included, is the theme's.
struct FilledButtonStyle {
    std::optional<ButtonColour> background; // none: the theme's primary colour
    std::optional<QSize> minimumSize;       // width kFullWidth: as wide as the row

    void applyTo(QPushButton& button) const;
};

// Destructive buttons pass ThemeColour::error; the full-width main buttons pass
// QSize(kFullWidth, 48).
FilledButtonStyle dangerButtonStyle(std::optional<ButtonColour> background = std::nullopt,
                                    std::optional<QSize> minimumSize = std::nullopt);

} // namespace vp::kit
