/*
 * Adds a back arrow and a title above a page's content. A click goes through the navigator's
 * goBack(), not pop(), so a page that is a LeaveGuard can hold it just as it holds Escape.
 */
#include "kit/metrics.h"
#include "kit/page_title_bar.h"

#include "shell/error_hooks.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/navigator.h"
#include "kit/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vp::kit {

QLabel* addPageTitleBar(QWidget* page, QBoxLayout* layout, const QString& title)
{
    auto* bar = new QWidget(page);
    bar->setObjectName("titleBar");
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(space::sm, space::sm, space::lg, space::sm);
    barRow->setSpacing(space::sm);
    auto* back = iconButton("arrow_back", "Back", "backButton", bar);
    // Replaces the muted icon that iconButton() set, so the arrow has the stronger text colour.
    back->setIcon(icon("arrow_back", ThemeRole::onSurface));
    // A page on its way out may still get the click; it must not pop the page now showing.
    QObject::connect(back, &QToolButton::clicked, page, shell::guarded([page] {
                         // The navigator is looked up at each click and may be null by then.
                         if (auto* nav = navigator(); nav && nav->current() == page)
                             nav->goBack();
                     }));
    barRow->addWidget(back);
    auto* heading = new QLabel(title, bar);
    heading->setObjectName("pageTitle");
    // Markup in a title is shown as typed.
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = themeFont(TextStyle::headlineSmall, heading->font());
    headingFont.setPixelSize(22);
    heading->setFont(headingFont);
    barRow->addWidget(heading, 1);
    layout->addWidget(bar);
    return heading;
}

} // namespace vp::kit
