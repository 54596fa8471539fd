/*
 * Shows one figure on a card: icon and title in a row, the value in large type below, then a
 * subtitle. FittedText works out its font from its width at each paint, so a long value shrinks on
 * its single line while the height stays put. One highlighted flag gives both the icon and the
 * value the error colour, and the card's surface is painted beneath the child widgets.
 */
#include "backoffice/ui/report_figure_card.h"

#include "kit/card.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// Below this the figure would be too small to read; a card is never that narrow in practice.
constexpr qreal kSmallestValuePx = 10.0;
constexpr int kCardPad = 14;
constexpr int kValuePx = 26;

} // namespace

FittedText::FittedText(QString text, QFont font, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font))
{
    // Ignored makes the layout disregard the text's own width, so a long value cannot widen the
    // card; it shrinks instead. The height comes from the full-size font and does not change when
    // the text gets smaller.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font_).height());
}

QFont FittedText::fittedFont() const
{
    const qreal room = std::max(1, width());
    const qreal wide = QFontMetricsF(font_).horizontalAdvance(text_);
    // An empty text has width 0 and returns here, so the division below cannot meet a zero.
    if (wide <= room)
        return font_;
    QFont f = font_;
    // Scaled down in proportion, then a step at a time until it fits: widths do not scale
    // exactly with the size.
    qreal px = std::max(kSmallestValuePx, font_.pixelSize() * room / wide);
    // A 26 px text 200 wide in a room of 150 gives 19.5, cut to 19 and then measured. The loop
    // ends at 10 px whether the text fits or not. The font must be sized in pixels: one set in
    // points reports -1 and would drop straight to 10.
    f.setPixelSize(static_cast<int>(px));
    while (f.pixelSize() > kSmallestValuePx && QFontMetricsF(f).horizontalAdvance(text_) > room)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

void FittedText::setWarning(bool warning)
{
    warning_ = warning;
    update();
}

QSize FittedText::sizeHint() const
{
    // The cast drops the fraction, so 1 is added: a text 81.6 wide asks for 82.
    return {static_cast<int>(QFontMetricsF(font_).horizontalAdvance(text_)) + 1, QFontMetrics(font_).height()};
}

QSize FittedText::minimumSizeHint() const
{
    // Width 0 lets a layout make the text narrower than its full size, which fittedFont() then
    // makes up for.
    return {0, QFontMetrics(font_).height()};
}

void FittedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(fittedFont());
    p.setPen(warning_ ? currentAppTheme().colors.error : palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

ReportFigureCard::ReportFigureCard(std::string title, std::string value, std::string subtitle, std::string icon,
                                   bool highlighted, QWidget* parent)
    : QWidget(parent), highlighted_(highlighted)
{
    setObjectName(QStringLiteral("reportFigureCard"));
    // As tall as its text: a line of cards never stretches to fill the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    icon_ = new IconMark(std::move(icon), kSmallIconSize, this, highlighted ? ThemeRole::error : ThemeRole::primary);
    icon_->setObjectName(QStringLiteral("reportFigureIcon"));
    title_ = new ClampedText({{QString::fromStdString(title), themeFont(TextStyle::label, font()), std::nullopt}}, 2,
                             this);
    title_->setObjectName(QStringLiteral("reportFigureTitle"));
    QFont big = themeFont(TextStyle::headlineSmall, font());
    // FittedText calculates in pixels and takes its height from this font on construction, so size
    // and weight must be set before it is made.
    big.setPixelSize(kValuePx);
    big.setBold(true);
    value_ = new FittedText(QString::fromStdString(value), big, this);
    value_->setObjectName(QStringLiteral("reportFigureValue"));
    value_->setWarning(highlighted);
    subtitle_ = new ClampedText(
        {{QString::fromStdString(subtitle), themeFont(TextStyle::small, font()), TextRole::onSurfaceVariant}}, 4,
        this);
    subtitle_->setObjectName(QStringLiteral("reportFigureSubtitle"));

    auto* column = new QVBoxLayout(this);
    // The sides and the bottom add the shadow's room to the 14 px of padding; the top adds none.
    column->setContentsMargins(kCardPad + kCardShadowSide, kCardPad, kCardPad + kCardShadowSide,
                               kCardPad + kCardShadowBottom);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(space::snug);
    // Held at the top, so the icon stays beside the first line when the title takes two.
    head->addWidget(icon_, 0, Qt::AlignTop);
    head->addWidget(title_, 1);
    column->addLayout(head);
    column->addSpacing(space::snug);
    column->addWidget(value_);
    column->addSpacing(space::xxs);
    column->addWidget(subtitle_);
    // Takes any spare height, so the texts stay together at the top.
    column->addStretch(1);
}

// Qt paints a parent before its children, so the card's surface lies under the icon and texts.
void ReportFigureCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCard(p, cardRect(this), currentAppTheme().colors.surfaceContainerLow);
}

} // namespace vp::backoffice::ui
