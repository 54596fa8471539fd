/*
 * Builds the customer page's main button, whose fill is chosen by a dynamic property.
 */
#include "customers/ui/customer_screen_buttons.h"

#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/style.h"
#include "kit/theme.h"

#include <QPushButton>

namespace vp::customers::ui {

using namespace kit;

QPushButton* filledPageButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(kFilledButtonHeight);
    // The property marks the button as primary, and the icon takes the onPrimary role so that it
    // stands out on that fill.
    button->setProperty("vpFill", "primary");
    button->setIcon(icon(iconName, ThemeRole::onPrimary));
    return button;
}

} // namespace vp::customers::ui
