#pragma once

#include <QMargins>

#include <optional>

class QBoxLayout;
class QScrollArea;
class QWidget;

namespace vp::kit {

// A frameless scroll area, added to `layout` over its free height, whose content is one column
// centred across it and as wide as the room allows up to maxWidth. The content keeps `margins`
// around the column, the style's when none are given.
struct ScrollColumn {
    QScrollArea* scroll;
    QWidget* column;
};
ScrollColumn addCentredScrollColumn(QBoxLayout* layout, int maxWidth, std::optional<QMargins> margins = std::nullopt);

} // namespace vp::kit
