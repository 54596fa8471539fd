#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

class QPainter;
class QRectF;

namespace vp::kit {

// Every icon of the program comes from one set: the Material Design icon font, embedded in the
// program, by the icon's Material name ("lock", "badge", "arrow_back").
inline constexpr char kIconFontResource[] = ":/fonts/MaterialIcons-Regular.ttf";

// What an unknown name shows instead, so a misspelt name is seen on screen (and noted once in
// the problem log) rather than leaving a gap.
inline constexpr std::string_view kMissingIconName = "broken_image";

// The family of the embedded icon font, loaded on first use; empty when it could not be loaded.
QString iconFontFamily();

// The font's character for a name; none for a name the font does not have.
std::optional<char32_t> iconCodepoint(std::string_view name);

// A fixed colour, or a role of the theme read at every paint.
using IconColour = std::variant<QColor, ThemeRole>;

// The named icon in one colour, sharp at every size it is asked for. Disabled buttons show it
// faded as they fade their text.
QIcon icon(std::string_view name, IconColour colour);

// The same, in a second colour while its button is checked (the selected tab).
QIcon icon(std::string_view name, IconColour colour, IconColour checkedColour);

// Paints the named icon to fill the square `box`.
void paintIcon(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour);

// The named icon as a picture `size` logical pixels square.
QPixmap iconPixmap(std::string_view name, const QColor& colour, int size, qreal devicePixelRatio = 1.0);

// An icon on its own, `size` pixels square.
class IconMark : public QWidget {
    Q_OBJECT
public:
    IconMark(std::string name, int size, QWidget* parent = nullptr,
             IconColour colour = ThemeRole::onSurfaceVariant);

    const std::string& iconName() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    IconColour colour_;
};

} // namespace vp::kit
