#pragma once

#include <QString>

#include <initializer_list>

class QLineEdit;
class QWidget;

namespace vp::kit {

// The keys that put the cursor in the search field of the page on screen.
inline constexpr const char* kFindKeys = "Ctrl+F";

// A tooltip that names the keys of a control: "Save order (Ctrl+S or Ctrl+Enter)". Each key is
// given in portable text and shown as this platform writes it.
QString withKeys(const QString& tip, std::initializer_list<const char*> keys);

// Marks the field as the search of its page: kFindKeys reach it, and its tooltip names them
// after its hint.
void markSearchField(QLineEdit* field);

// Puts the cursor in a marked search field that shows within `page`, its text selected: the
// first one, or the one after the field that has the cursor, so the keys again go on to the
// page's next search. False when the page shows none.
bool focusSearchField(QWidget* page);

} // namespace vp::kit
