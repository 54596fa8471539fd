/*
 * Paints the dashboard's notice cards and builds the common frame of those that can be closed.
 * closableDashboardCard puts a plain DashboardCard inside the host and returns the column to fill
 * and the close button. Connecting that button is left to the caller, so a click does nothing
 * until then.
 */
#include "backoffice/ui/home_dashboard_card.h"

#include "kit/card.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

DashboardCard::DashboardCard(Tint tint, QWidget* parent) : QFrame(parent), tint_(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only the warning tint changes the text role; a plain card keeps the one it has.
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

ClosableCard closableDashboardCard(QWidget* host, const char* icon, const QString& title, const char* titleName,
                                   const char* closeName, int bottomPadding)
{
    using namespace kit;
    // The host must not have a layout yet, as Qt refuses a second one on the same widget.
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new DashboardCard(DashboardCard::Tint::plain, host);
    outer->addWidget(card);
    // Set on the card, not the host, so column->parentWidget() is the card; FreeSetupCard relies
    // on this to find the parent for its own widgets.
    auto* col = new QVBoxLayout(card);
    // The shadow sizes are added to the side and bottom margins so that the padding counts from
    // the card's painted face, not from the widget's edge.
    col->setContentsMargins(space::lg + kCardShadowSide, space::sm, space::sm + kCardShadowSide,
                            bottomPadding + kCardShadowBottom);
    col->setSpacing(space::sm);

    auto* head = new QHBoxLayout;
    head->setSpacing(space::md);
    head->addWidget(new IconMark(icon, kIconSize, card, ThemeRole::primary));
    auto* heading = plainText(title.toStdString(), TextStyle::title, card);
    heading->setObjectName(titleName);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    head->addWidget(heading, 1);
    auto* closeButton = iconButton("close", "Close", closeName, card);
    head->addWidget(closeButton);
    col->addLayout(head);
    return {col, closeButton};
}

} // namespace vp::backoffice::ui
