#include "kit/metrics.h"
#include "kit/text_button.h"

#include "kit/text_role.h"
#include "kit/theme.h"

#include <QPushButton>

namespace vp::kit {

QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setMinimumHeight(kControlHeight);
    b->setCursor(Qt::PointingHandCursor);
    setTextRole(b, TextRole::primary);
    return b;
}

} // namespace vp::kit
