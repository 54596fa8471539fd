/*
 * Builds and draws the lines that the report's sections stack in their bodies. A ShareBarRow turns
 * an amount and a total into a fraction through shareFraction and hands it to a ShareBar, which
 * paints it. The fraction and the texts are set at construction, so a changed figure means a new
 * row. The free functions make the simpler parts: the body's column, a line without a bar and the
 * text for an empty section.
 */
#include "backoffice/ui/report_sections_rows.h"

#include "kit/clamped_text.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "shell/formatters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::backoffice::ui {

using namespace kit;

// 250 of 1000 gives 0.25, while -200 of 1000 is clamped to 0 and 1500 of 1000 to 1. Both values
// become doubles before dividing, since integer division would give 0 for any share below the
// whole.
double shareFraction(std::int64_t amount, std::int64_t total)
{
    if (total <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(amount) / static_cast<double>(total), 0.0, 1.0);
}

ShareBar::ShareBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(fraction)
{
    setObjectName(QStringLiteral("shareBar"));
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Read at each paint rather than stored, so a repaint after a theme change uses the new
    // colours.
    const auto& colors = currentAppTheme().colors;
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    p.setBrush(colors.surfaceContainerHigh);
    p.drawRoundedRect(track, radius, radius);
    // The empty track is already drawn. Without this return the minimum width below would show a
    // dot for a share of 0.
    if (fraction_ <= 0)
        return;
    QRectF filled = track;
    // Never narrower than the bar is high, so a tiny share still shows as a round dot: on a track
    // 200 wide and 6 high, 0.01 would be 2 wide and is drawn 6 wide.
    filled.setWidth(std::max(track.height(), track.width() * fraction_));
    p.setBrush(colors.primary);
    p.drawRoundedRect(filled, radius, radius);
}

ShareBarRow::ShareBarRow(std::string label, std::int64_t amount, std::int64_t total,
                         std::optional<std::string> shown, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shareBarRow"));
    auto* text = new ClampedText({{QString::fromStdString(label), themeFont(TextStyle::body, font()), std::nullopt}},
                                 1, this);
    text->setObjectName(QStringLiteral("shareBarLabel"));
    label_ = text;
    // A given text changes only what is written; the bar below still comes from amount and total.
    shown_ = plainLabel(QString::fromStdString(shown ? *shown : shell::formatMoney(amount)), this);
    shown_->setObjectName(QStringLiteral("shareBarAmount"));
    QFont semi = themeFont(TextStyle::body, font());
    semi.setWeight(QFont::DemiBold);
    shown_->setFont(semi);
    shown_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar_ = new ShareBar(shareFraction(amount, total), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, space::xs, 0, space::xs);
    column->setSpacing(space::xs);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(space::md);
    // The label takes the spare width and the amount keeps its own, so a long label is shortened
    // before the figure is squeezed.
    line->addWidget(text, 1, Qt::AlignVCenter);
    line->addWidget(shown_, 0, Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(bar_);
}

// The cast holds because the constructor is the only place that sets label_, and it stores a
// ClampedText there.
QString ShareBarRow::label() const
{
    return static_cast<ClampedText*>(label_)->text();
}

QWidget* plainLine(const std::string& label, const std::string& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("reportPlainLine"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(space::md);
    QLabel* l = plainLabel(QString::fromStdString(label), row);
    l->setObjectName(QStringLiteral("reportPlainLineLabel"));
    l->setFont(themeFont(TextStyle::body, row->font()));
    QLabel* v = plainLabel(QString::fromStdString(value), row);
    v->setFont(themeFont(TextStyle::body, row->font()));
    v->setObjectName(QStringLiteral("reportPlainLineValue"));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lets a long value, such as a cancelled count with its amount, run over several lines instead
    // of widening the section.
    v->setWordWrap(true);
    line->addWidget(l, 1);
    line->addWidget(v, 0);
    return row;
}

// The layout installs itself on the body and is owned by it, so the body must not have a layout
// yet.
QVBoxLayout* sectionBodyColumn(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QWidget* nothingInPeriod(QWidget* parent)
{
    QLabel* none = plainText("Nothing in this period", TextStyle::body, parent, true);
    none->setObjectName(QStringLiteral("reportNothing"));
    return none;
}

} // namespace vp::backoffice::ui
