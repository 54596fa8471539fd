#pragma once

// The small parts the price list's dialogs are made of (captions and notes are the kit's:
// kit/plain_text.h).

#include "kit/plain_text.h"

#include <QString>

class QLabel;
class QPushButton;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vp::pricing::ui {

// A caption and a 40-pixel field under it, added to `column`; the field gets `objectName` and
// the caption as its accessible name.
void addCaptioned(QVBoxLayout* column, QLabel* caption, QLineEdit* field, const char* objectName);
// A flat text button in the error colour ("Remove", "Not offered").
QPushButton* dangerTextButton(const QString& text, const char* objectName, QWidget* parent);
// Each typed word starts with a capital ("dry clean" becomes "Dry Clean"), keeping the cursor.
void capitaliseWords(QLineEdit* field);
// The first letter of the text in capitals, keeping the cursor.
void capitaliseSentences(QLineEdit* field);

} // namespace vp::pricing::ui
