#pragma once

#include <QString>

class QLabel;

namespace vp::customers::ui {

// Shows a customer's name in a page's title on one line: a name wider than the bar's room ends
// in "…" and shows whole in the title's tooltip, and the title fits again when the page is
// resized.
void setPageTitle(QLabel* title, const QString& text);

} // namespace vp::customers::ui
