#pragma once

class QPlainTextEdit;

namespace vp::kit {

// Makes a multi-line field one line high when empty and lets it grow with what is typed,
// wrapped lines counted, up to `maxLines`; past that it scrolls. Until then it shows no scroll
// bar, since everything is in view.
void growWithText(QPlainTextEdit* field, int maxLines);

} // namespace vp::kit
