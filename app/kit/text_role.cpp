#include "kit/text_role.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace vp::kit {

namespace {

// The role lives on the widget itself, so a switch finds every live widget with one through
// QApplication::allWidgets(), hidden or not yet shown ones included, without any list of ours
// that could miss a widget or outlive it.
constexpr const char* kRoleProperty = "vpTextRole";

void paintRole(QWidget* widget, TextRole role)
{
    const QColor colour = themeColour(role);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    // Only a button's own label: on a container the button text would reach every button in
    // it. A label on a button or in a field draws with the button or field text colour unless
    // it is told to use the window text (setForegroundRole).
    if (qobject_cast<QAbstractButton*>(widget))
        pal.setColor(QPalette::ButtonText, colour);
    widget->setPalette(pal);
}

} // namespace

void setTextRole(QWidget* widget, TextRole role)
{
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    paintRole(widget, role);
}

std::optional<TextRole> textRole(const QWidget* widget)
{
    const QVariant role = widget->property(kRoleProperty);
    if (!role.isValid())
        return std::nullopt;
    return static_cast<TextRole>(role.toInt());
}

void reapplyTextRoles()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (const auto role = textRole(widget)) {
            paintRole(widget, *role);
            continue;
        }
        // Text inside a part with a role (a tinted card) shows the part's colour. The style
        // sheet's re-polish has just given such a widget a palette of its own, with the old
        // colour in it, so the colour no longer comes down from the part by itself.
        for (QWidget* up = widget->isWindow() ? nullptr : widget->parentWidget(); up;
             up = up->isWindow() ? nullptr : up->parentWidget()) {
            if (const auto role = textRole(up)) {
                const QColor colour = themeColour(*role);
                QPalette pal = widget->palette();
                pal.setColor(QPalette::WindowText, colour);
                pal.setColor(QPalette::Text, colour);
                widget->setPalette(pal);
                break;
            }
        }
    }
}

} // namespace vp::kit
