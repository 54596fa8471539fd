#include "customers/ui/customer_screen_buttons.h"

#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QPushButton>

namespace vp::customers::ui {

using namespace kit;

namespace {

QPushButton* pageButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(kFilledButtonHeight);
    return button;
}

} // namespace

QPushButton* filledPageButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent)
{
    auto* button = pageButton(text, objectName, parent);
    button->setProperty("vpFill", "primary");
    button->setIcon(icon(iconName, ThemeRole::onPrimary));
    return button;
}

QPushButton* outlinedPageButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent)
{
    auto* button = pageButton(text, objectName, parent);
    button->setProperty("vpIcon", QString::fromLatin1(iconName));
    // The style sheet holds colours, so a switch between light and dark gives it again. Its
    // focus is the rounded border, as on the filled buttons.
    followTheme(button, [button] {
        const auto& k = currentAppTheme().colors;
        const QColor page = k.surface;
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                           " border-radius: 20px; padding: 8px 24px; font-weight: 600; outline: none; }"
                           "QPushButton:hover { background: %3; }"
                           "QPushButton:pressed { background: %4; }"
                           "QPushButton:focus { border: 2px solid %5; padding: 7px 23px; }"
                           "QPushButton:disabled { color: %6; border-color: %7; }")
                .arg(cssColour(k.primary), cssColour(k.outline), cssColour(overlay(page, k.primary, 0.08)),
                     cssColour(overlay(page, k.primary, 0.12)), cssColour(k.onSurface),
                     cssColour(overlay(page, k.onSurface, 0.38)), cssColour(overlay(page, k.onSurface, 0.12))));
        button->setIcon(icon(button->property("vpIcon").toString().toStdString(), ThemeRole::primary));
    });
    return button;
}

} // namespace vp::customers::ui
