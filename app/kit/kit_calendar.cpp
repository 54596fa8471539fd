#include "kit/kit_calendar.h"

#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QTextCharFormat>
#include <QToolButton>

#include <utility>

namespace vp::kit {

KitCalendar::KitCalendar(QWidget* parent) : QCalendarWidget(parent)
{
    for (auto [name, glyph] : {std::pair{"qt_calendar_prevmonth", "chevron_left"},
                               std::pair{"qt_calendar_nextmonth", "chevron_right"}}) {
        if (auto* b = findChild<QToolButton*>(name)) {
            b->setIcon(icon(glyph, ThemeRole::onSurfaceVariant));
            b->setIconSize(QSize(kIconSize, kIconSize));
        }
    }
    // The formats and the style sheet hold colours, so a switch between light and dark gives
    // them again.
    followTheme(this, [this] { applyColours(); });
}

void KitCalendar::applyColours()
{
    const auto& c = currentAppTheme().colors;
    QColor wash = c.onSurface;
    wash.setAlphaF(0.08f);
    // The style sheet first: setting it on a shown calendar hands it back the palette it had
    // before.
    setStyleSheet(QStringLiteral("QWidget#qt_calendar_navigationbar { background: transparent; }"
                                 "QToolButton { color: %1; background: transparent; border: none;"
                                 " border-radius: 16px; padding: 4px 8px; font-weight: 600; }"
                                 "QToolButton:hover, QToolButton:focus { background: %2; }"
                                 "QToolButton::menu-indicator { image: none; width: 0px; }")
                      .arg(cssColour(c.onSurface), cssColour(wash)));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, c.surface);
    pal.setColor(QPalette::AlternateBase, c.surface);
    setPalette(pal);
    // Weekends read like the other days; the header names are muted.
    QTextCharFormat day;
    day.setForeground(c.onSurface);
    setWeekdayTextFormat(Qt::Saturday, day);
    setWeekdayTextFormat(Qt::Sunday, day);
    QTextCharFormat header;
    header.setForeground(c.onSurfaceVariant);
    header.setBackground(c.surface);
    setHeaderTextFormat(header);
}

} // namespace vp::kit
