#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

namespace vp::kit {

// The bar at the top of a page pushed on the navigator: a round back-arrow button that pops
// the page while it is the one showing (as Escape does), then the title. Added to `layout`;
// returns the title.
QLabel* addPageTitleBar(QWidget* page, QBoxLayout* layout, const QString& title);

} // namespace vp::kit
