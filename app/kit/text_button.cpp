/*
 * Makes the text and outlined push buttons, each owned by the parent passed in. Both get their
 * minimum height here, because KitStyle::polish raises it only for buttons with "vpFill".
 */
#include "kit/text_button.h"

#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/style.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QPushButton>

#include <string>

namespace vp::kit {

QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // KitStyle draws the keyboard's focus ring itself on a flat button.
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setMinimumHeight(kControlHeight);
    b->setCursor(Qt::PointingHandCursor);
    setTextRole(b, TextRole::primary);
    return b;
}

QPushButton* outlinedButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setProperty("vpOutlined", true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(kFilledButtonHeight);
    // The icon's colour is the theme's, given again on a switch between light and dark.
    const std::string glyph = iconName;
    followTheme(b, [b, glyph] { b->setIcon(icon(glyph, ThemeRole::primary)); });
    return b;
}

} // namespace vp::kit
