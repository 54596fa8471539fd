#pragma once

#include <QString>

#include <string_view>

class QBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace vp::kit {

// The bar at the top of a page pushed on the navigator: a round back-arrow button that pops
// the page while it is the one showing (as Escape does), then the title. Added to `layout`;
// returns the title.
QLabel* addPageTitleBar(QWidget* page, QBoxLayout* layout, const QString& title);

// A round, borderless 40-pixel button showing only a 24-pixel icon in the muted text colour,
// named by `label` for its tooltip and for assistive tools.
QToolButton* iconButton(std::string_view iconName, const QString& label, const QString& objectName, QWidget* parent);

} // namespace vp::kit
