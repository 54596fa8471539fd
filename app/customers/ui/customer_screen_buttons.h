#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace vp::customers::ui {

// The main button that leads on from a customer's pages, filled in the primary colour with its
// icon, as tall as the kit's filled buttons; the others beside it are kit::outlinedButton.
QPushButton* filledPageButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent);

} // namespace vp::customers::ui
