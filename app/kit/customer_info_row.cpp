/*
 * Sets an icon beside a single ClampedText that holds the label and the text as two runs, which is
 * what lets longer text continue under the label rather than in a column of its own.
 */
#include "kit/customer_info_row.h"

#include "kit/card.h"
#include "kit/clamped_text.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vp::kit {

CustomerInfoRow::CustomerInfoRow(const QIcon& icon, std::string label, std::string text,
                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerInfoRow"));
    const auto& colors = currentAppTheme().colors;
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("customerInfoIcon"));
    iconLabel->setPixmap(tintedPixmap(icon, 20, devicePixelRatioF(), colors.onSurfaceVariant));
    iconLabel->setFixedSize(20, 20);

    const QFont body = themeFont(TextStyle::body, font());
    const QFont small = themeFont(TextStyle::small, font());
    // The text run names no colour and so takes the palette's; the 0 lifts the line limit, so
    // nothing is cut.
    text_ = new ClampedText(
        {
            {QString::fromStdString(label) + QStringLiteral(": "), small, colors.onSurfaceVariant},
            {QString::fromStdString(text), body, std::nullopt},
        },
        0, this);
    text_->setObjectName(QStringLiteral("customerInfoText"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, space::snug, 0, space::snug);
    row->setSpacing(space::md);
    // Aligned to the top, the icon stays by the first line when the text wraps.
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addWidget(text_, 1, Qt::AlignTop);
}

} // namespace vp::kit
