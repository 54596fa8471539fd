/*
 * Lays an optional header and a child in a column and paints the card behind them. The layouts
 * make the card the parent of the widgets placed in them, so it deletes them with itself.
 */
#include "kit/metrics.h"
#include "kit/section_card.h"

#include "kit/card.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vp::kit {

SectionCard::SectionCard(std::optional<std::string> title, QWidget* child, QWidget* trailing,
                         QWidget* parent)
    : QFrame(parent), child_(child)
{
    setObjectName(QStringLiteral("sectionCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    // The sides and bottom add the shadow's extent to the padding, since the shadow takes its room
    // inside the widget.
    column->setContentsMargins(16 + kCardShadowSide, space::lg, 16 + kCardShadowSide, 16 + kCardShadowBottom);
    column->setSpacing(space::md);
    if (title) {
        auto* header = new QHBoxLayout;
        header->setSpacing(space::md);
        title_ = plainLabel(QString::fromStdString(*title), this);
        title_->setObjectName(QStringLiteral("sectionCardTitle"));
        title_->setFont(themeFont(TextStyle::title, font()));
        title_->setWordWrap(true);
        header->addWidget(title_, 1);
        if (trailing)
            header->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addLayout(header);
    } else if (trailing) {
        // No layout takes the part in here, so the card adopts it by hand; hidden, it does not
        // show over the child.
        trailing->setParent(this);
        trailing->hide();
    }
    if (child)
        column->addWidget(child);
}

void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCard(p, cardRect(this), currentAppTheme().colors.surfaceContainerLow);
}

} // namespace vp::kit
