/*
 * Sets an icon beside one text widget that holds both label and value as two runs, so the value
 * starts on the label's line. The children are parented to the row, and the text widget is kept
 * for callers to reach.
 */
#include "kit/info_row.h"

#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>

namespace vp::kit {

InfoRow::InfoRow(std::string iconName, std::string label, std::string text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("infoRow"));
    auto* iconMark = new IconMark(std::move(iconName), 20, this, ThemeRole::onSurfaceVariant);
    iconMark->setObjectName(QStringLiteral("infoIcon"));

    const QFont body = themeFont(TextStyle::body, font());
    const QFont small = themeFont(TextStyle::small, font());
    // The value run names no colour role, so only the label is muted here.
    text_ = new ClampedText(
        {
            {QString::fromStdString(label) + QStringLiteral(": "), small, TextRole::onSurfaceVariant},
            {QString::fromStdString(text), body, std::nullopt},
        },
        0, this);
    text_->setObjectName(QStringLiteral("infoText"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, space::snug, 0, space::snug);
    row->setSpacing(space::md);
    row->addWidget(iconMark, 0, Qt::AlignTop);
    // Stretch 1 gives the text the width the icon leaves; aligned to the top, the icon stays by
    // the first line when the text wraps.
    row->addWidget(text_, 1, Qt::AlignTop);
}

} // namespace vp::kit
