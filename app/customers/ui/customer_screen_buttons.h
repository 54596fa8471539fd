#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace vp::customers::ui {

// The buttons that lead on from a customer's pages, with their icon: the main one filled in
// the primary colour, the others outlined (primary text on the page, a thin border), both as
// tall as the kit's filled buttons and following a switch between light and dark.
QPushButton* filledPageButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent);
QPushButton* outlinedPageButton(const QString& text, const char* objectName, const char* iconName, QWidget* parent);

} // namespace vp::customers::ui
