/*
 * Paints one order line as a single widget: an icon, a title with details under it, and an amount;
 * only the trailing buttons are child widgets. Texts pass through two cached steps: prepareTexts
 * shapes them for the current fonts, and fitTexts cuts them to the current width. Painting, tool
 * tips and the shown texts start from fitTexts, while size hints need only prepareTexts. Whatever
 * changes a font or the room for text must call invalidate, or the old cut stays.
 */
#include "orders/ui/order_line_row.h"

#include "shell/error_hooks.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/painted_rows.h"
#include "kit/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vp::orders::ui {

using namespace kit;

namespace {

constexpr int kLeft = 8;
constexpr int kRight = 4;
constexpr int kVertical = 6;
constexpr int kGap = 12;
constexpr int kLineGap = 2;
// Room the title keeps however narrow the row gets, so a few letters and the "…" still show.
constexpr int kLeastTextWidth = 48;

// A typed line break would start a second line the row has no room for.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

// Rounded up, so that a text 40.2 wide is given 41 and not clipped.
int ceilWidth(const QStaticText& text) { return static_cast<int>(std::ceil(text.size().width())); }

// The whole text when it fits the width, else the text cut to end in "…"; says whether it was cut.
bool fitted(QStaticText& out, const QStaticText& whole, const QFont& font, int width)
{
    if (whole.size().width() <= width) {
        out = whole;
        return false;
    }
    out = QStaticText(elidedLine(font, whole.text(), std::max(0, width)));
    // A new QStaticText guesses its format, so plain text is set again; otherwise a typed tag
    // could be read as markup.
    out.setTextFormat(Qt::PlainText);
    out.prepare(QTransform(), font);
    return true;
}

} // namespace

OrderLineRow::OrderLineRow(Texts texts, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), onClick_(std::move(onClick))
{
    texts_.title = oneLine(std::move(texts_.title));
    texts_.details = oneLine(std::move(texts_.details));
    setObjectName(QStringLiteral("orderLineRow"));
    setProperty("clickable", bool(onClick_));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(texts_.title);
    setAccessibleDescription(texts_.details);
    for (auto* text : {&wholeTitle_, &wholeDetails_, &amount_})
        text->setTextFormat(Qt::PlainText);
    // A row without a click action takes no focus and no pointing hand. WA_Hover makes Qt send the
    // hover events on which event() repaints.
    if (onClick_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
}

void OrderLineRow::addTrailing(QWidget* button)
{
    trailing_.push_back(button);
    button->setParent(this);
    // The row moves its buttons but never sizes them: each takes the size it asks for.
    button->adjustSize();
    // The button takes room from the title although the row's width is the same, so fitTexts would
    // otherwise keep the old cut.
    invalidate();
    updateGeometry();
}

// Each button counts with the gap to its left, which also parts the first one from the amount: two
// buttons 40 wide take 2 * (40 + 12) = 104.
int OrderLineRow::trailingWidth() const
{
    int width = 0;
    for (const QWidget* button : trailing_)
        width += button->width() + kGap;
    return width;
}

void OrderLineRow::prepareTexts() const
{
    if (textsReady_)
        return;
    // Each text is shaped once here; a new width only cuts the ones that no longer fit.
    titleFont_ = themeFont(TextStyle::body, font());
    detailsFont_ = themeFont(TextStyle::small, font());
    // As tall as a label showing the line, so rows keep the spacing of the rest of the page.
    titleHeight_ = static_cast<int>(std::ceil(QFontMetricsF(titleFont_).height()));
    detailsHeight_ = static_cast<int>(std::ceil(QFontMetricsF(detailsFont_).height()));
    wholeTitle_.setText(texts_.title);
    wholeTitle_.prepare(QTransform(), titleFont_);
    if (!texts_.details.isEmpty()) {
        wholeDetails_.setText(texts_.details);
        wholeDetails_.prepare(QTransform(), detailsFont_);
    }
    amount_.setText(texts_.amount);
    amount_.prepare(QTransform(), titleFont_);
    textsReady_ = true;
    // No width is negative, so the next fitTexts is sure to cut the new texts.
    fittedWidth_ = -1;
}

void OrderLineRow::fitTexts() const
{
    prepareTexts();
    if (fittedWidth_ == width())
        return;
    const Geometry g = geometry();
    titleCut_ = fitted(title_, wholeTitle_, titleFont_, g.textWidth);
    // Empty details leave details_ as it was, which is why its readers test texts_.details first.
    detailsCut_ = !texts_.details.isEmpty() && fitted(details_, wholeDetails_, detailsFont_, g.textWidth);
    fittedWidth_ = width();
}

// Measures amount_, so prepareTexts must have run. In a row 400 wide with no icon, an amount of 60
// and one button of 40, the text starts at 8, the amount ends at 400 - 4 - 52 = 344, and the text
// gets 344 - 72 - 8 = 264.
OrderLineRow::Geometry OrderLineRow::geometry() const
{
    Geometry g;
    g.textLeft = kLeft + (texts_.icon.empty() ? 0 : kIconSize + kGap);
    g.amountRight = width() - kRight - trailingWidth();
    const int amountWidth = ceilWidth(amount_);
    g.textWidth = std::max(0, g.amountRight - (amountWidth > 0 ? amountWidth + kGap : 0) - g.textLeft);
    return g;
}

void OrderLineRow::invalidate()
{
    textsReady_ = false;
    fittedWidth_ = -1;
}

QString OrderLineRow::shownTitle() const
{
    fitTexts();
    return title_.text();
}

QString OrderLineRow::shownDetails() const
{
    if (texts_.details.isEmpty())
        return QString();
    fitTexts();
    return details_.text();
}

// The least width leaves the title exactly kLeastTextWidth: with no icon, an amount of 60 and one
// button of 40 it is 8 + 48 + 72 + 52 + 4 = 184. The height follows the tallest of texts, icon and
// buttons, and the fixed vertical policy holds the row to it.
QSize OrderLineRow::minimumSizeHint() const
{
    prepareTexts();
    const int texts = titleHeight_ + (texts_.details.isEmpty() ? 0 : kLineGap + detailsHeight_);
    const int icon = texts_.icon.empty() ? 0 : kIconSize;
    int button = 0;
    for (const QWidget* b : trailing_)
        button = std::max(button, b->height());
    const int height = 2 * kVertical + std::max({texts, icon, button});
    const int amountWidth = ceilWidth(amount_);
    const int width = kLeft + (texts_.icon.empty() ? 0 : kIconSize + kGap) + kLeastTextWidth +
                      (amountWidth > 0 ? kGap + amountWidth : 0) + trailingWidth() + kRight;
    return QSize(width, height);
}

QSize OrderLineRow::sizeHint() const { return minimumSizeHint(); }

bool OrderLineRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A cut text shows whole while the pointer rests on its row.
        fitTexts();
        // Stays empty when both texts fit, as the tip is there for cut ones.
        QString whole;
        if (titleCut_ || detailsCut_) {
            whole = texts_.title;
            if (!texts_.details.isEmpty())
                whole += QLatin1Char('\n') + texts_.details;
        }
        if (!showRowTip(*static_cast<QHelpEvent*>(event), this, {{rect(), whole, QRect()}})) {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    // The wash behind the row depends on the pointer, so both events need a repaint.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

void OrderLineRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release, and only inside the row, so a press can be called off by sliding away
    // before letting go.
    if (onClick_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        shell::runGuarded([&] { onClick_(); });
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OrderLineRow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (onClick_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        shell::runGuarded([&] { onClick_(); });
        event->accept();
        return;
    }
    // Other keys go to the base class, which leaves them to the parent.
    QWidget::keyPressEvent(event);
}

void OrderLineRow::resizeEvent(QResizeEvent* event)
{
    // The first added sits next to the amount, the last at the row's end.
    int right = width() - kRight;
    // With two buttons of 40 in a row 400 wide, the last goes to 396 - 40 = 356 and the first to
    // 344 - 40 = 304; right ends at 292, the same place where geometry() ends the amount.
    for (auto it = trailing_.rbegin(); it != trailing_.rend(); ++it) {
        QWidget* button = *it;
        button->move(right - button->width(), (height() - button->height()) / 2);
        right -= button->width() + kGap;
    }
    QWidget::resizeEvent(event);
}

void OrderLineRow::changeEvent(QEvent* event)
{
    // Both text fonts are derived from the widget's own, and a new font can change the row's
    // height as well as its cuts.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        invalidate();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void OrderLineRow::paintEvent(QPaintEvent*)
{
    // Has to come before geometry(), which measures the prepared amount.
    fitTexts();
    const auto& k = currentAppTheme().colors;
    QPainter p(this);
    if (onClick_ && (underMouse() || hasFocus())) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Focus gives the stronger wash and wins when the pointer is on the row too.
        p.setBrush(washColour(hasFocus() ? 0.10 : 0.06));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (!texts_.icon.empty())
        paintIcon(p, texts_.icon, QRectF(kLeft, (height() - kIconSize) / 2.0, kIconSize, kIconSize), k.primary);

    const Geometry g = geometry();
    const QColor text = palette().color(QPalette::WindowText);
    // Title and details are centred as one block, the amount by itself. In a row 52 high with
    // lines of 20 and 16, the block is 38, the title starts at 7, the details at 29 and the amount
    // at 16.
    const int block = titleHeight_ + (texts_.details.isEmpty() ? 0 : kLineGap + detailsHeight_);
    const int top = (height() - block) / 2;
    p.setPen(text);
    p.setFont(titleFont_);
    p.drawStaticText(QPointF(g.textLeft, top), title_);
    p.drawStaticText(QPointF(g.amountRight - ceilWidth(amount_), (height() - titleHeight_) / 2), amount_);
    if (!texts_.details.isEmpty()) {
        p.setPen(k.onSurfaceVariant);
        p.setFont(detailsFont_);
        p.drawStaticText(QPointF(g.textLeft, top + titleHeight_ + kLineGap), details_);
    }
}

} // namespace vp::orders::ui
