#pragma once

#include "kit/theme.h"

#include <optional>

class QWidget;

namespace vp::kit {

// Text takes its colour from the same roles as painted marks do.
using TextRole = ThemeRole;

// Gives the widget's text (and, on a button, its label) the colour of the role in the theme
// applied now, and keeps the role with the widget: every switch between light and dark
// (applyAppTheme) gives it the role's colour in the new theme. Children that draw with their
// parent's palette follow it as well. Calling it again changes the role.
void setTextRole(QWidget* widget, TextRole role);

// The role the widget's text was given, if any.
std::optional<TextRole> textRole(const QWidget* widget);

// Gives every widget that has a text role its role's colour in the theme applied now;
// applyAppTheme calls it after switching.
void reapplyTextRoles();

} // namespace vp::kit
