#pragma once

#include <QString>

class QWidget;

namespace vp::kit {

// What a page shows in place of a list with no rows: one muted line of plain text in the
// middle of the room. Made hidden; the page shows it instead of its list.
QWidget* emptyListNote(const QString& text, const char* objectName, const char* textObjectName, QWidget* parent);

} // namespace vp::kit
