#pragma once

// The two faces every PDF of the program is set in. They are embedded in the program, so a
// receipt looks the same on every machine and the PDF carries the fonts it uses.

#include <QFont>
#include <QString>

namespace vp::documents {

struct DocumentTheme {
    QString family; // the family both faces were registered under
    // The regular or the bold face at a size in points.
    QFont font(double pointSize, bool bold) const;
};

// The first successful call registers the faces from the program's resources and keeps the
// theme for the rest of the run; later calls return it. Any thread may call it. Throws
// std::runtime_error when a face cannot be loaded; the next call then tries again.
const DocumentTheme& loadDocumentTheme();

} // namespace vp::documents
