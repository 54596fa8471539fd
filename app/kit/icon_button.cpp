/*
 * Builds a flat tool button whose label serves as both tooltip and accessible name, since the
 * button shows no text of its own.
 */
#include "kit/icon_button.h"

#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QToolButton>

namespace vp::kit {

QToolButton* iconButton(std::string_view iconName, const QString& label, const QString& objectName, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(label);
    b->setAccessibleName(label);
    b->setAutoRaise(true);
    b->setProperty("vpIcon", true);
    b->setIcon(icon(iconName, ThemeRole::onSurfaceVariant));
    b->setIconSize(QSize(kIconSize, kIconSize));
    // A 24-pixel icon in 40 pixels leaves (40 - 24) / 2 = 8 on each side.
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace vp::kit
