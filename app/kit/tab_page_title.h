#pragma once

#include <QLabel>

namespace vp::kit {

// The title at the top of a page the home shell shows as a tab (Counter, Orders, Customers,
// More): large, plain text, named "pageTitle". A page pushed over a tab has a title bar
// (addPageTitleBar) instead.
class TabPageTitle : public QLabel {
public:
    TabPageTitle(const QString& title, QWidget* parent);
};

} // namespace vp::kit
