#include "backoffice/ui/home_dashboard_card.h"

#include "kit/card.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QPainter>

namespace vp::backoffice::ui {

DashboardCard::DashboardCard(Tint tint, QWidget* parent) : QFrame(parent), tint_(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (tint_ == Tint::warning)
        kit::setTextRole(this, kit::TextRole::onErrorContainer);
}

void DashboardCard::paintEvent(QPaintEvent*)
{
    // Read at every paint, so a switch between light and dark reaches the card at once.
    const auto& k = kit::currentAppTheme().colors;
    QPainter p(this);
    kit::paintCard(p, kit::cardRect(this), tint_ == Tint::warning ? k.errorContainer : k.surfaceContainerLow);
}

} // namespace vp::backoffice::ui
