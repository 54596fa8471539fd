/*
 * Draws and assembles the small parts that the shell's pages share: cards, money rows, tappable
 * tiles, large buttons, wrapped text with a line limit, avatars, title bars and scroll columns.
 * Widgets that paint themselves read the current theme in their paint events, while colours put
 * into palettes, pixmaps, text runs or style sheets are taken once, at construction or when the
 * style is applied. Card widgets add the shadow's room to their layout margins and paint through
 * the same helpers, so content and painted edge stay aligned. ClampedText computes a layout on
 * demand and caches it for one width, and its measuring, painting and line queries all go through
 * that cache.
 */
#include "shell/ui/shared_parts.h"

#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/ui/navigator.h"
#include "shell/ui/theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QDialog>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vp::shell::ui {

namespace {

// The focus ring shows only when the keyboard moved the focus, not for the first focus of a
// window or after a click.
bool byKeyboard(const QFocusEvent* event)
{
    // Other reasons give no ring either, such as a plain setFocus() call, which reports
    // OtherFocusReason.
    return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
           event->reason() == Qt::ShortcutFocusReason;
}

constexpr qreal kCardRadius = 12.0;
// Room left under and beside a card for its shadow.
constexpr int kShadowSide = 1;
// The lowest outline in paintCard reaches 3 pixels below the card, which is exactly this room; a
// deeper shadow needs a larger value here or the widget's edge clips it.
constexpr int kShadowBottom = 3;

// The visible card inside the widget. Layout margins must add the same shadow constants, or the
// content sits off-centre in the painted card.
QRectF cardRect(const QWidget* w)
{
    return QRectF(w->rect()).adjusted(kShadowSide, 0, -kShadowSide, -kShadowBottom);
}

// A card at elevation 1: a soft shadow made of a few widening translucent outlines below it.
void paintCard(QPainter& p, const QRectF& r, const QColor& fill)
{
    // Antialiasing stays on after the call, and the focus ring that TodayFigureTile draws next
    // with the same painter relies on that.
    p.setRenderHint(QPainter::Antialiasing);
    QColor shadow = currentAppTheme().colors.shadow;
    const bool dark = currentAppTheme().brightness == Brightness::dark;
    // From the widest outline to the narrowest, each more opaque than the last: in a light theme
    // the alphas are 0.025, 0.05 and 0.075. They overlap, so the shadow is darkest next to the
    // card and fades outwards.
    for (int i = 3; i >= 1; --i) {
        shadow.setAlphaF((dark ? 0.16f : 0.05f) * static_cast<float>(4 - i) / 2.0f);
        // The top edge moves down by half of i while the bottom moves down by i, so the shadow
        // falls below the card instead of surrounding it evenly.
        QPainterPath path;
        path.addRoundedRect(r.adjusted(-0.5 * i, 0.5 * i, 0.5 * i, i), kCardRadius + i,
                            kCardRadius + i);
        p.fillPath(path, shadow);
    }
    // The card goes on last to cover the shadow beneath it; a translucent fill would let the
    // shadow show through.
    QPainterPath card;
    card.addRoundedRect(r, kCardRadius, kCardRadius);
    p.fillPath(card, fill);
}

// Names and other data may contain characters that look like markup; the plain format shows them
// literally, where QLabel's automatic detection could render them as rich text.
QLabel* plainLabel(const std::string& text, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(QString::fromStdString(text));
    return l;
}

// Without a colour the palette is left alone, so the widget keeps inheriting its text colour. Once
// set, the colour no longer follows the parent's palette.
void setTextColour(QWidget* w, const std::optional<QColor>& colour)
{
    if (!colour)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, *colour);
    pal.setColor(QPalette::Text, *colour);
    w->setPalette(pal);
}

// Mixes each channel linearly and returns an opaque colour, whatever alpha the inputs have. White
// under black at 0.08 gives 1 + (0 - 1) * 0.08 = 0.92 in each channel.
QColor overlay(const QColor& bottom, const QColor& top, double alpha)
{
    return QColor::fromRgbF(
        static_cast<float>(bottom.redF() + (top.redF() - bottom.redF()) * alpha),
        static_cast<float>(bottom.greenF() + (top.greenF() - bottom.greenF()) * alpha),
        static_cast<float>(bottom.blueF() + (top.blueF() - bottom.blueF()) * alpha));
}

// Alpha is written on Qt's style sheet scale of 0 to 255, so an opaque colour ends in 255, not 1.
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Recolours an icon by its shape alone: SourceIn keeps the alpha of the pixels already there and
// replaces their colour. The icon's own colours are lost, so this suits single-colour icons.
QPixmap tinted(const QIcon& icon, int size, qreal dpr, const QColor& colour)
{
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    // A painter cannot open on a null pixmap, so an icon without an image comes back null and the
    // caller decides whether to draw.
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The pixmap's size is in device pixels but the painter works in logical ones, so at a ratio
    // of 2 the rectangle is larger than needed and the surplus is clipped.
    p.fillRect(QRect(QPoint(0, 0), pm.size()), colour);
    return pm;
}

} // namespace

// --- ClampedText

struct ClampedText::Laid {
    // The width this layout was made for, which is the only key of the cache.
    int width = -1;
    QTextLayout layout;  // every line but a cut last one
    QString cutLine;     // the last line with its ellipsis, when the text was cut
    QFont cutFont;
    std::optional<QColor> cutColour;
    // Top of the cut line, not its baseline; painting adds the font's ascent.
    qreal cutY = 0;
    // Height of the whole text as shown, the cut line included.
    qreal height = 0;
    bool cut = false;
};

// A maxLines of 0 or less means no limit. The height-for-width flag makes layouts ask
// heightForWidth(), without which wrapped text would not get the height its real width needs.
ClampedText::ClampedText(std::vector<Run> runs, int maxLines, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), maxLines_(maxLines)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Defined here because Laid is complete only in this file, and destroying the cached layout needs
// the whole type.
ClampedText::~ClampedText() = default;

void ClampedText::setRuns(std::vector<Run> runs)
{
    runs_ = std::move(runs);
    invalidate();
}

void ClampedText::setMaxLines(int maxLines)
{
    maxLines_ = maxLines;
    invalidate();
}

// Must follow every change to the runs, the line limit or the font, since the cache compares only
// the width and would otherwise return the old layout. The geometry is updated because the height
// may change, and the repaint is requested because it may not.
void ClampedText::invalidate()
{
    cache_.reset();
    updateGeometry();
    update();
}

QString ClampedText::text() const
{
    QString all;
    for (const auto& r : runs_)
        all += r.text;
    return all;
}

// The returned reference lasts until the next call with another width or the next invalidate().
// sizeHint() asks for its own preferred width and so may replace the layout that painting used;
// the next paint then builds it again.
const ClampedText::Laid& ClampedText::laidOut(int width) const
{
    if (cache_ && cache_->width == width)
        return *cache_;
    auto laid = std::make_unique<Laid>();
    laid->width = width;

    QString all = text();
    // QTextLayout breaks lines at the line separator, not at a newline. One character replaces one
    // character, so the run offsets computed below still fit.
    all.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QList<QTextLayout::FormatRange> formats;
    int pos = 0;
    for (const auto& r : runs_) {
        QTextLayout::FormatRange range;
        // Formats address the joined text, so each run starts where the previous one ended: after
        // a first run of 7 characters the second starts at 7.
        range.start = pos;
        range.length = static_cast<int>(r.text.size());
        range.format.setFont(r.font);
        if (r.colour)
            range.format.setForeground(*r.colour);
        formats.append(range);
        pos += range.length;
    }
    const QFont baseFont = runs_.empty() ? font() : runs_.front().font;
    QTextOption option;
    // A single line is not wrapped, so text that is too long shows up as a line wider than the
    // widget and is elided from its first character, filling the line instead of stopping at a
    // word boundary.
    option.setWrapMode(maxLines_ == 1 ? QTextOption::NoWrap
                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);

    // First pass: does the text fit in maxLines lines? Second pass, only when it does not:
    // lay out one line fewer and put the rest, elided, on the last line.
    auto layOut = [&](QTextLayout& tl, int limit, qreal& lastHeight, int& restStart) {
        // Lays out at most limit lines, or all of them when limit is 0 or less, and returns their
        // height and whether anything was left out or too wide. restStart becomes the index of the
        // first character not placed.
        tl.setText(all);
        tl.setFont(baseFont);
        tl.setFormats(formats);
        tl.setTextOption(option);
        tl.beginLayout();
        qreal y = 0;
        int lines = 0;
        // If no line is made, nothing counts as left over.
        restStart = static_cast<int>(all.size());
        bool overflow = false;
        while (limit <= 0 || lines < limit) {
            QTextLine line = tl.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            lastHeight = line.height();
            ++lines;
            restStart = line.textStart() + line.textLength();
            // The half pixel of tolerance keeps rounding in the text measurement from cutting a
            // line that fits.
            if (line.naturalTextWidth() > width + 0.5)
                overflow = true;
        }
        tl.endLayout();
        return std::pair{y, overflow || restStart < all.size()};
    };

    qreal lastHeight = 0;
    int restStart = 0;
    auto [height, overflow] = layOut(laid->layout, maxLines_, lastHeight, restStart);
    laid->height = height;
    // With a limit of 3, the first pass fills three lines and finds more text; the second keeps
    // two, and everything from the start of the third goes into the elided line.
    if (maxLines_ > 0 && overflow) {
        qreal y = 0;
        int rest = 0;
        if (maxLines_ > 1) {
            qreal h = 0;
            y = layOut(laid->layout, maxLines_ - 1, h, rest).first;
        } else {
            // The cut line is the only line here, so the first pass's line must go or both would
            // be painted over each other.
            laid->layout.clearLayout();
        }
        laid->cut = true;
        laid->cutY = y;
        // The cut line is drawn in one font and colour, those of the run in which the rest begins.
        // With runs of 7 and 12 characters and a rest at 10, the first run ends too early and the
        // second, covering 7 to 18, is taken.
        const Run* at = runs_.empty() ? nullptr : &runs_.back();
        int p = 0;
        for (const auto& r : runs_) {
            if (rest < p + r.text.size()) {
                at = &r;
                break;
            }
            p += static_cast<int>(r.text.size());
        }
        laid->cutFont = at ? at->font : font();
        laid->cutColour = at ? at->colour : std::nullopt;
        QString tail = all.mid(rest);
        // The tail is painted as one line, so later line breaks in it become spaces.
        tail.replace(QChar::LineSeparator, QLatin1Char(' '));
        laid->cutLine = QFontMetricsF(laid->cutFont).elidedText(tail, Qt::ElideRight, width);
        // The line height comes from the first pass, where this last line was laid out in full, so
        // cutting the text does not change the height of the block.
        laid->height = y + lastHeight;
    }
    cache_ = std::move(laid);
    return *cache_;
}

// The lines as they would be painted at the present width, the elided one included.
QStringList ClampedText::displayedLines() const
{
    const Laid& laid = laidOut(width());
    QStringList lines;
    for (int i = 0; i < laid.layout.lineCount(); ++i) {
        const QTextLine line = laid.layout.lineAt(i);
        lines << laid.layout.text().mid(line.textStart(), line.textLength());
    }
    if (laid.cut)
        lines << laid.cutLine;
    return lines;
}

bool ClampedText::isCut() const
{
    return laidOut(width()).cut;
}

// Rounded up, since a height cut to whole pixels could clip the bottom of the last line.
int ClampedText::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(laidOut(width).height));
}

QSize ClampedText::sizeHint() const
{
    // Like a word-wrapped QLabel: prefer about 60 characters per line, less when the text is
    // shorter.
    const QFont f = runs_.empty() ? font() : runs_.front().font;
    const int preferred = QFontMetrics(f).averageCharWidth() * 60;
    QTextLayout natural(text().replace(QLatin1Char('\n'), QChar::LineSeparator), f);
    natural.beginLayout();
    qreal widest = 0;
    for (QTextLine line = natural.createLine(); line.isValid(); line = natural.createLine()) {
        // The line is wide enough that in practice only explicit line breaks end it, so the widest
        // line shows how much room the text would like. The first run's font measures all runs,
        // which makes this an estimate.
        line.setLineWidth(1e6);
        widest = std::max(widest, line.naturalTextWidth());
    }
    natural.endLayout();
    // Rounding up keeps a text that just fits from wrapping, and the lower bound of 1 gives an
    // empty text a usable width.
    const int w = std::max(1, std::min(preferred, static_cast<int>(std::ceil(widest))));
    return {w, heightForWidth(w)};
}

// Small enough that a layout can squeeze the text, which then wraps or is elided instead of
// forcing its container wider.
QSize ClampedText::minimumSizeHint() const
{
    const QFont f = runs_.empty() ? font() : runs_.front().font;
    const QFontMetrics fm(f);
    return {fm.horizontalAdvance(QStringLiteral("MM…")), fm.height()};
}

void ClampedText::paintEvent(QPaintEvent*)
{
    const Laid& laid = laidOut(width());
    QPainter p(this);
    // Used for runs without a colour of their own; the formats in the layout override it for the
    // others.
    p.setPen(palette().color(foregroundRole()));
    laid.layout.draw(&p, QPointF(0, 0));
    if (laid.cut) {
        p.setFont(laid.cutFont);
        if (laid.cutColour)
            p.setPen(*laid.cutColour);
        const QFontMetricsF fm(laid.cutFont);
        // drawText takes the baseline, while cutY is the top of the line.
        p.drawText(QPointF(0, laid.cutY + fm.ascent()), laid.cutLine);
    }
}

void ClampedText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidate();
    QWidget::changeEvent(event);
}

// --- SectionCard

SectionCard::SectionCard(std::optional<std::string> title, QWidget* child, QWidget* trailing,
                         QWidget* parent)
    : QFrame(parent), child_(child)
{
    setObjectName(QStringLiteral("sectionCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    // Leaves 16 pixels on every side of the painted card: the left margin is 16 + 1 = 17 and the
    // bottom one 16 + 3 = 19, to make up for the shadow.
    column->setContentsMargins(16 + kShadowSide, 16, 16 + kShadowSide, 16 + kShadowBottom);
    column->setSpacing(12);
    if (title) {
        auto* header = new QHBoxLayout;
        header->setSpacing(12);
        title_ = plainLabel(*title, this);
        title_->setObjectName(QStringLiteral("sectionCardTitle"));
        title_->setFont(themeFont(TextStyle::title, font()));
        title_->setWordWrap(true);
        header->addWidget(title_, 1);
        if (trailing)
            header->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addLayout(header);
    } else if (trailing) {
        // Without a title there is no header to hold the trailing widget. The card still takes it
        // as a child, so that it is deleted with the card, and hides it so that it does not appear
        // at the card's corner.
        trailing->setParent(this);
        trailing->hide();
    }
    if (child)
        column->addWidget(child);
}

// The colour is looked up on each paint, so a repaint after a theme switch is enough to recolour
// the card.
void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCard(p, cardRect(this), currentAppTheme().colors.surfaceContainerLow);
}

// --- MoneyRow, TotalRow

MoneyRow::MoneyRow(std::string label, std::int64_t amount, bool emphasised,
                   std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), label_(plainLabel(label, this)),
      value_(plainLabel(formatMoney(amount), this))
{
    setObjectName(QStringLiteral("moneyRow"));
    label_->setObjectName(QStringLiteral("moneyRowLabel"));
    value_->setObjectName(QStringLiteral("moneyRowAmount"));
    label_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Label and amount share one font and colour, unlike in TotalRow, where only the value is
    // coloured and enlarged.
    for (QLabel* l : {label_, value_}) {
        QFont f = themeFont(TextStyle::body, font());
        if (emphasised) {
            f.setPixelSize(16);
            f.setBold(true);
        }
        l->setFont(f);
        setTextColour(l, colour);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(12);
    // The label takes the spare width and wraps when space is short, so that the amount stays on
    // one line at the right.
    row->addWidget(label_, 1);
    row->addWidget(value_, 0);
}

TotalRow::TotalRow(std::string label, std::string value, bool emphasised,
                   std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), label_(plainLabel(label, this)), value_(plainLabel(value, this))
{
    setObjectName(QStringLiteral("totalRow"));
    label_->setObjectName(QStringLiteral("totalRowLabel"));
    value_->setObjectName(QStringLiteral("totalRowValue"));
    label_->setWordWrap(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont labelFont = themeFont(TextStyle::body, font());
    // Copied before any emphasis, so the 17 pixel size below affects the value alone while both
    // become bold.
    QFont valueFont = labelFont;
    if (emphasised) {
        labelFont.setBold(true);
        valueFont.setBold(true);
        valueFont.setPixelSize(17);
    }
    label_->setFont(labelFont);
    value_->setFont(valueFont);
    setTextColour(value_, colour);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(12);
    row->addWidget(label_, 1);
    row->addWidget(value_, 0);
}

// --- CustomerInfoRow

CustomerInfoRow::CustomerInfoRow(const QIcon& icon, std::string label, std::string text,
                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerInfoRow"));
    const auto& colors = currentAppTheme().colors;
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("customerInfoIcon"));
    // The tint is baked into the pixmap here, so a change of theme does not reach a row that
    // already exists.
    iconLabel->setPixmap(tinted(icon, 20, devicePixelRatioF(), colors.onSurfaceVariant));
    iconLabel->setFixedSize(20, 20);

    const QFont body = themeFont(TextStyle::body, font());
    const QFont small = themeFont(TextStyle::small, font());
    // Both parts are runs of one text, so a long value wraps across the full width, continuing
    // under the label instead of in a column beside it. The limit of 0 shows it whole.
    text_ = new ClampedText(
        {
            {QString::fromStdString(label) + QStringLiteral(": "), small, colors.onSurfaceVariant},
            {QString::fromStdString(text), body, std::nullopt},
        },
        0, this);
    text_->setObjectName(QStringLiteral("customerInfoText"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addWidget(text_, 1, Qt::AlignTop);
}

// --- TodayFigureTile

TodayFigureTile::TodayFigureTile(std::string label, std::string value,
                                 std::optional<std::string> detail, std::optional<QColor> colour,
                                 std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("todayFigureTile"));
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Only a tile with an action can take focus or show a hand cursor; the event handlers test
    // onTap_ again for the same reason.
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    } else {
        // Clicks pass through to whatever holds the tile.
        setFocusPolicy(Qt::NoFocus);
    }

    QFont labelFont = themeFont(TextStyle::label, font());
    QFont valueFont = themeFont(TextStyle::headlineSmall, font());
    valueFont.setBold(true);
    // The label is held to one line and the detail below to three, but the value has no limit, so
    // that a large figure wraps rather than losing digits.
    label_ = new ClampedText({{QString::fromStdString(label), labelFont, std::nullopt}}, 1, this);
    label_->setObjectName(QStringLiteral("todayFigureLabel"));
    value_ = new ClampedText({{QString::fromStdString(value), valueFont, colour}}, 0, this);
    value_->setObjectName(QStringLiteral("todayFigureValue"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14 + kShadowSide, 12, 14 + kShadowSide, 12 + kShadowBottom);
    column->setSpacing(4);
    column->addWidget(label_);
    column->addWidget(value_);
    if (detail) {
        detail_ = new ClampedText(
            {{QString::fromStdString(*detail), themeFont(TextStyle::small, font()),
              currentAppTheme().colors.onSurfaceVariant}},
            3, this);
        detail_->setObjectName(QStringLiteral("todayFigureDetail"));
        column->addWidget(detail_);
    }
    // Spare height collects below the texts, keeping them at the top when the tile is made taller
    // than it needs.
    column->addStretch(1);
    // The texts cover much of the tile; letting the mouse through them makes presses reach the
    // tile itself. There may be no detail text, hence the null test.
    for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(value_),
                       static_cast<QWidget*>(detail_)})
        if (w)
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TodayFigureTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& colors = currentAppTheme().colors;
    const QRectF r = cardRect(this);
    QColor fill = colors.surfaceContainerLow;
    // A press wins over hovering, as the pointer is normally over the tile during both.
    if (onTap_ && (pressed_ || hovered_))
        fill = overlay(fill, colors.onSurface, pressed_ ? 0.12 : 0.08);
    paintCard(p, r, fill);
    if (onTap_ && keyboardFocus_) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        // Moved in by 1 pixel, half the pen's width, so the ring lies wholly inside the card's
        // edge; the radius shrinks equally to keep the corners parallel.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    }
}

void TodayFigureTile::mousePressEvent(QMouseEvent* event)
{
    // Ignored events go on to the parent, which lets a container handle clicks on a tile without
    // an action.
    if (!onTap_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void TodayFigureTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!onTap_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The pressed state is cleared and the repaint requested before the action runs. The action
    // may take the page with this tile away, so nothing after it touches the tile.
    const bool wasPressed = std::exchange(pressed_, false);
    update();
    // Letting go outside the tile cancels the click.
    if (wasPressed && rect().contains(event->position().toPoint()))
        onTap_();
}

// Keys without a use here go to the base class, which passes them on to the parent.
void TodayFigureTile::keyPressEvent(QKeyEvent* event)
{
    if (onTap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                   event->key() == Qt::Key_Enter)) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TodayFigureTile::enterEvent(QEnterEvent* event)
{
    // Recorded even without an action, but painting then ignores it, so no repaint is needed.
    hovered_ = true;
    if (onTap_)
        update();
    QWidget::enterEvent(event);
}

void TodayFigureTile::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // Cleared together with the hover so that the pressed shade cannot remain after the pointer
    // has gone.
    pressed_ = false;
    if (onTap_)
        update();
    QWidget::leaveEvent(event);
}

void TodayFigureTile::focusInEvent(QFocusEvent* event)
{
    keyboardFocus_ = byKeyboard(event);
    update();
    QWidget::focusInEvent(event);
}

void TodayFigureTile::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

// --- BigActionButton

namespace {

constexpr int kBigIcon = 36;
constexpr int kBigLabelPx = 18;

// Used both by sizeHint() and by painting; if the two measured with different fonts, the label
// would not fit the room reserved for it.
QFont bigLabelFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(kBigLabelPx);
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace

BigActionButton::BigActionButton(const QIcon& icon, std::string label,
                                 std::function<void()> onPress, bool primary, QWidget* parent)
    : QAbstractButton(parent), primary_(primary)
{
    setObjectName(QStringLiteral("bigActionButton"));
    setIcon(icon);
    setText(QString::fromStdString(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty function is not connected, since calling it would throw. The button is the
    // connection's context, so the action cannot run after the button is gone.
    if (onPress)
        connect(this, &QAbstractButton::clicked, this, [f = std::move(onPress)] { f(); });
}

QSize BigActionButton::sizeHint() const
{
    const QFontMetrics fm(bigLabelFont(font()));
    const int w = std::max(kBigIcon, fm.horizontalAdvance(text())) + 2 * 24;
    // Padding, icon, gap, text and padding: with a text height of 24 this is 20 + 36 + 8 + 24 + 20
    // = 108. The vertical policy is Fixed, so layouts keep to this height.
    const int h = 20 + kBigIcon + 8 + fm.height() + 20;
    return {w, h};
}

void BigActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = currentAppTheme().colors;
    // Half a pixel in, so the 1 pixel border centres on whole pixels and stays sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    constexpr qreal radius = 16;

    QColor fg = primary_ ? colors.onPrimary : colors.primary;
    QColor bg = primary_ ? colors.primary : QColor(Qt::transparent);
    // Tested first so that a disabled button shows no hover or pressed shade.
    if (!isEnabled()) {
        fg = colors.onSurface;
        fg.setAlphaF(0.38f);
        if (primary_) {
            bg = colors.onSurface;
            bg.setAlphaF(0.12f);
        }
    } else if (isDown() || hovered_) {
        const double a = isDown() ? 0.12 : 0.08;
        // A primary button has a known fill to mix with. The other kind has none, so it gets a
        // translucent layer of its own foreground and whatever lies behind still shows.
        if (primary_) {
            bg = overlay(bg, fg, a);
        } else {
            bg = fg;
            bg.setAlphaF(static_cast<float>(a));
        }
    }
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, bg);
    if (!primary_) {
        QColor border = isEnabled() ? colors.outline : colors.onSurface;
        if (!isEnabled())
            border.setAlphaF(0.12f);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
    if (keyboardFocus_) {
        // A ring in the primary colour would vanish on a primary button, so that kind uses the
        // surface's text colour.
        p.setPen(QPen(primary_ ? colors.onSurface : colors.primary, 2));
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }

    const QFont f = bigLabelFont(font());
    const QFontMetrics fm(f);
    const int contentHeight = kBigIcon + 8 + fm.height();
    // Centres icon and label as one block: at a height of 108 with a text height of 24 the block
    // is 68 tall and starts at 20.
    const int top = (height() - contentHeight) / 2;
    const QPixmap pm = tinted(icon(), kBigIcon, devicePixelRatioF(), fg);
    // Drawing into a logical rectangle scales a pixmap of any pixel density to the same icon size.
    // Without an icon the label keeps its place.
    if (!pm.isNull())
        p.drawPixmap(QRect((width() - kBigIcon) / 2, top, kBigIcon, kBigIcon), pm);
    p.setFont(f);
    p.setPen(fg);
    const QRect textRect(8, top + kBigIcon + 8, width() - 16, fm.height());
    p.drawText(textRect, Qt::AlignCenter,
               fm.elidedText(text(), Qt::ElideRight, textRect.width()));
}

void BigActionButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BigActionButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BigActionButton::focusInEvent(QFocusEvent* event)
{
    // Set before the base call, whose default handling repaints the button, so no separate
    // update() is needed.
    keyboardFocus_ = byKeyboard(event);
    QAbstractButton::focusInEvent(event);
}

void BigActionButton::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

// --- dangerButtonStyle

void FilledButtonStyle::applyTo(QPushButton& button) const
{
    const ButtonColour colour = background.value_or(ThemeColour::primary);
    if (const auto* role = std::get_if<ThemeColour>(&colour)) {
        // The application style sheet colours these, and recolours them when the theme
        // switches between light and dark.
        button.setProperty("vpFill", *role == ThemeColour::error ? "error" : "primary");
    } else {
        const QColor bg = std::get<QColor>(colour);
        // The text becomes white or black, whichever contrasts more with the background, and white
        // on a tie; a pale yellow background therefore gets black text.
        const QColor fg = contrastRatio(bg, Qt::white) >= contrastRatio(bg, Qt::black)
                              ? QColor(Qt::white)
                              : QColor(Qt::black);
        const auto& colors = currentAppTheme().colors;
        QColor disabledBg = colors.onSurface;
        disabledBg.setAlphaF(0.12f);
        QColor disabledFg = colors.onSurface;
        disabledFg.setAlphaF(0.38f);
        button.setProperty("vpFill", "custom");
        // These colours are fixed when the style is applied, so after a theme switch it must be
        // applied again. The focus rule adds a 2 pixel border and takes 2 pixels off the padding,
        // 8 to 6 and 24 to 22, so the button does not change size when it gains focus.
        button.setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                           " border-radius: 20px; padding: 8px 24px; min-height: 24px;"
                           " font-weight: 600; }"
                           "QPushButton:hover { background: %3; }"
                           "QPushButton:pressed { background: %4; }"
                           "QPushButton:focus { border: 2px solid %5; padding: 6px 22px; }"
                           "QPushButton:disabled { background: %6; color: %7; }")
                .arg(css(bg), css(fg), css(overlay(bg, fg, 0.08)), css(overlay(bg, fg, 0.12)),
                     css(colors.onSurface), css(disabledBg), css(disabledFg)));
    }
    if (minimumSize) {
        // kFullWidth and anything above it asks to fill the row, through the size policy rather
        // than as a real minimum width, which would force the page wider. A width or height of 0
        // leaves that dimension alone.
        if (minimumSize->width() >= kFullWidth) {
            button.setSizePolicy(QSizePolicy::Expanding, button.sizePolicy().verticalPolicy());
        } else if (minimumSize->width() > 0) {
            button.setMinimumWidth(minimumSize->width());
        }
        if (minimumSize->height() > 0)
            button.setMinimumHeight(minimumSize->height());
    }
    // Style sheet rules that select on a property are not evaluated again when it changes, so the
    // button has to be polished anew for vpFill to take effect.
    button.style()->unpolish(&button);
    button.style()->polish(&button);
    button.update();
}

// A missing background is passed on as it is, and applyTo() then falls back to the primary colour.
FilledButtonStyle dangerButtonStyle(std::optional<ButtonColour> background,
                                    std::optional<QSize> minimumSize)
{
    return FilledButtonStyle{std::move(background), minimumSize};
}

// Takes the first character as a reader sees it, which may be several QChars. An empty name gives
// an empty string, and the avatar then shows only its circle.
QString nameInitial(const std::string& name)
{
    const QString n = QString::fromStdString(name);
    if (n.isEmpty())
        return {};
    // A character outside the basic plane takes two units, and half of it would not display. The
    // size test keeps a lone surrogate at the end from reaching past the string.
    int end = n.at(0).isHighSurrogate() && n.size() > 1 ? 2 : 1;
    // Combining marks stay with their letter: "e" followed by a separate acute accent gives end =
    // 2, so the accent is kept.
    while (end < n.size() && (n.at(end).category() == QChar::Mark_NonSpacing ||
                              n.at(end).category() == QChar::Mark_Enclosing || n.at(end).unicode() == 0xFE0F))
        ++end;
    // Upper case can be longer than the input, as "ß" becomes "SS".
    return n.left(end).toUpper();
}

InitialAvatar::InitialAvatar(const std::string& name, int size, QWidget* parent)
    : QWidget(parent), initial_(nameInitial(name))
{
    setFixedSize(size, size);
    // Clicks on the avatar go to the widget beneath it, so it can sit inside a clickable row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InitialAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    p.setPen(Qt::NoPen);
    p.setBrush(c.primaryContainer);
    p.drawEllipse(rect());
    p.setPen(c.onPrimaryContainer);
    QFont f = font();
    // Sizes the letter at 45 percent of the circle: 40 gives 18. The multiplication comes first
    // because 9 / 20 alone is 0 in integers.
    f.setPixelSize(height() * 9 / 20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, initial_);
}

// --- texts and page frame

QLabel* plainText(const std::string& text, TextStyle style, QWidget* parent, bool muted)
{
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // The font is derived from the parent's, so parent must not be null.
    l->setFont(themeFont(style, parent->font()));
    if (muted) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, currentAppTheme().colors.onSurfaceVariant);
        l->setPalette(pal);
    }
    return l;
}

// Returns the heading so that the page can change its title later. The bar goes at the layout's
// present end, so call this before adding the page's content.
QLabel* addPageTitleBar(QWidget* page, QBoxLayout* layout, const QString& title)
{
    auto* bar = new QWidget(page);
    bar->setObjectName("titleBar");
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    barRow->setSpacing(8);
    auto* back = new QToolButton(bar);
    back->setObjectName("backButton");
    back->setText(QString::fromUtf8("\u2190"));
    back->setToolTip("Back");
    back->setAccessibleName("Back");
    back->setAutoRaise(true);
    back->setFixedSize(40, 40);
    {
        QColor hover = currentAppTheme().colors.onSurface;
        hover.setAlphaF(0.08f);
        back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; color: %1; }"
                                           "QToolButton:hover, QToolButton:focus { background: %2; }")
                                .arg(currentAppTheme().colors.onSurface.name(), hover.name(QColor::HexArgb)));
    }
    QFont arrow = back->font();
    arrow.setPixelSize(22);
    back->setFont(arrow);
    // A page on its way out may still get the click; it must not pop the page now showing.
    QObject::connect(back, &QToolButton::clicked, page, guarded([page] {
                         // Without a navigator the click does nothing.
                         if (auto* nav = navigator(); nav && nav->current() == page)
                             nav->pop();
                     }));
    barRow->addWidget(back);
    auto* heading = new QLabel(title, bar);
    heading->setObjectName("pageTitle");
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = themeFont(TextStyle::headlineSmall, heading->font());
    headingFont.setPixelSize(22);
    heading->setFont(headingFont);
    barRow->addWidget(heading, 1);
    layout->addWidget(bar);
    return heading;
}

// The caller gives the returned column its own layout. The column takes the width up to maxWidth
// and the two stretches share what is left: about 200 pixels each side for a column of 600 in a
// view of 1000.
ScrollColumn addCentredScrollColumn(QBoxLayout* layout, int maxWidth, std::optional<QMargins> margins)
{
    auto* scroll = new QScrollArea;
    // Makes the content follow the width of the view; otherwise it would stay at its own size and
    // the column could not be centred in it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    // Without margins the style's default ones stay in force.
    if (margins)
        centre->setContentsMargins(*margins);
    centre->addStretch();
    auto* column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column, 1);
    centre->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    return {scroll, column};
}

QPushButton* textButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then
    // trigger this one by accident.
    b->setAutoDefault(false);
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, currentAppTheme().colors.primary);
    b->setPalette(pal);
    return b;
}

// Installs the layout on the dialog, which must not have one yet. The heading is the first entry,
// so what the caller adds follows below it at the given spacing.
QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title, int spacing)
{
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 20);
    col->setSpacing(spacing);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName("dialogTitle");
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(themeFont(TextStyle::headlineSmall));
    heading->setWordWrap(true);
    col->addWidget(heading);
    return col;
}

} // namespace vp::shell::ui
