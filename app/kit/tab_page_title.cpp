/*
 * A label preset with the headline font and plain text, so markup in a title shows literally.
 */
#include "kit/tab_page_title.h"

#include "kit/theme.h"

namespace vp::kit {

TabPageTitle::TabPageTitle(const QString& title, QWidget* parent) : QLabel(title, parent)
{
    setObjectName("pageTitle");
    setTextFormat(Qt::PlainText);
    setFont(themeFont(TextStyle::headlineSmall));
}

} // namespace vp::kit
