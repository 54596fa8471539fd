#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace vp::kit {

// A flat text button in the primary colour ("Cancel", "Add a stage").
QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent);

// An outlined button with an icon in the primary colour, for the actions beside a filled one
// ("Orders", "Print"); as high as the filled buttons.
QPushButton* outlinedButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent);

} // namespace vp::kit
