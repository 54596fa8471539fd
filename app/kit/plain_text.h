#pragma once

#include "kit/theme.h"

#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace vp::kit {

// Text shown as typed, wrapped to the width, in a text style built on the parent's font; muted
// text takes the theme's secondary text colour.
QLabel* plainText(const std::string& text, TextStyle style, QWidget* parent, bool muted = false);

// A label that shows its text as typed, on one line unless the caller wraps it.
QLabel* plainLabel(const QString& text, QWidget* parent);

// A field's caption above it, in the label style and the muted colour.
QLabel* fieldCaption(const QString& text, QWidget* parent, const char* objectName);
// Muted small text, wrapped: a hint under a field.
QLabel* smallNote(const QString& text, QWidget* parent, const char* objectName);

} // namespace vp::kit
