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
    // Only a button's own label: on a container the button text would reach every button in it.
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
    for (QWidget* widget : QApplication::allWidgets())
        if (const auto role = textRole(widget))
            paintRole(widget, *role);
}

} // namespace vp::kit
