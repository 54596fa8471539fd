#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace vp::kit {

// A flat text button in the primary colour ("Cancel", "Add a stage").
QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent);

} // namespace vp::kit
