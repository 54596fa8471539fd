/*
 * Lays out styled runs of text with QTextLayout and, where a line limit cuts them, draws the last
 * line apart from the rest as an elided string. Sizing, painting and the questions about lines go
 * through laidOut(), which keeps one result in cache_, for the width and theme brightness last
 * asked for. The setters and font or style changes drop that result through invalidate(), which
 * also asks for a new size and a repaint.
 */
#include "kit/clamped_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vp::kit {

// One finished layout. When cut is set, layout holds only the lines above the last one, and
// cutLine is drawn below them with its top at cutY.
struct ClampedText::Laid {
    int width = -1;
    QTextLayout layout;  // every line but a cut last one
    QString cutLine;     // the last line with its ellipsis, when the text was cut
    QFont cutFont;
    std::optional<TextRole> cutColour;
    // The runs' colours are laid out with the text; a switch between light and dark lays it out
    // again.
    Brightness brightness = Brightness::light;
    qreal cutY = 0;
    qreal height = 0;
    bool cut = false;
};

ClampedText::ClampedText(std::vector<Run> runs, int maxLines, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), maxLines_(maxLines)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Defined here because the unique_ptr can only delete Laid where the type is complete; the header
// merely declares it.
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

void ClampedText::setAlignment(Qt::Alignment alignment)
{
    // Vertical flags are dropped: lines are stacked from the top whatever the caller passes.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    invalidate();
}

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

// The reference holds until invalidate() or a call with another width or brightness, as both
// replace the cached object. A size query for another width therefore makes the next paint lay the
// text out again.
const ClampedText::Laid& ClampedText::laidOut(int width) const
{
    const Brightness brightness = currentAppTheme().brightness;
    if (cache_ && cache_->width == width && cache_->brightness == brightness)
        return *cache_;
    auto laid = std::make_unique<Laid>();
    laid->width = width;
    laid->brightness = brightness;

    QString all = text();
    // QTextLayout breaks lines at this separator, not at a newline. One character replaces one, so
    // the runs' offsets still fit.
    all.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QList<QTextLayout::FormatRange> formats;
    int pos = 0;
    for (const auto& r : runs_) {
        QTextLayout::FormatRange range;
        range.start = pos;
        range.length = static_cast<int>(r.text.size());
        range.format.setFont(r.font);
        if (r.colour)
            range.format.setForeground(themeColour(*r.colour));
        formats.append(range);
        pos += range.length;
    }
    const QFont baseFont = runs_.empty() ? font() : runs_.front().font;
    QTextOption option;
    // A single line is not wrapped, so a text that is too long shows up as a line wider than the
    // widget and can be elided as a whole.
    option.setWrapMode(maxLines_ == 1 ? QTextOption::NoWrap
                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment_);

    // First pass: does the text fit in maxLines lines? Second pass, only when it does not:
    // lay out one line fewer and put the rest, elided, on the last line.
    auto layOut = [&](QTextLayout& tl, int limit, qreal& lastHeight, int& restStart) {
        tl.setText(all);
        tl.setFont(baseFont);
        tl.setFormats(formats);
        tl.setTextOption(option);
        tl.beginLayout();
        qreal y = 0;
        int lines = 0;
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
            // The index of the first character not yet on a line; short of the text's end, the
            // limit has left something out.
            restStart = line.textStart() + line.textLength();
            // Half a pixel is allowed for rounding. This catches the unwrapped single line, which
            // takes in its characters however wide they are.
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
    // With a limit of 3 and a text that needs five lines, the second pass lays out two, rest
    // becomes the start of the third, and all that follows is elided into that third line.
    if (maxLines_ > 0 && overflow) {
        qreal y = 0;
        int rest = 0;
        if (maxLines_ > 1) {
            // Kept apart from lastHeight, which must still hold the first pass's last line height
            // for the total below.
            qreal h = 0;
            y = layOut(laid->layout, maxLines_ - 1, h, rest).first;
        } else {
            // The cut line is the only one here, so the line from the first pass must go or both
            // would be drawn.
            laid->layout.clearLayout();
        }
        laid->cut = true;
        laid->cutY = y;
        // The cut line has one font and colour, those of the run where it starts. With runs of 10
        // and 20 characters and rest at 14, the first fails 14 < 10 and the second matches 14 <
        // 30.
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
        // The remaining paragraphs share one line, so their breaks become spaces.
        tail.replace(QChar::LineSeparator, QLatin1Char(' '));
        laid->cutLine = QFontMetricsF(laid->cutFont).elidedText(tail, Qt::ElideRight, width);
        laid->height = y + lastHeight;
    }
    cache_ = std::move(laid);
    return *cache_;
}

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

int ClampedText::heightForWidth(int width) const
{
    // Rounded up, so a fraction of a pixel is not clipped off the last line.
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
        // Wide enough that only the text's own line breaks end a line.
        line.setLineWidth(1e6);
        widest = std::max(widest, line.naturalTextWidth());
    }
    natural.endLayout();
    // With an average character of 8 pixels the preferred width is 480; a widest line of 130.2
    // gives 131 instead. Empty text still gets a width of 1.
    const int w = std::max(1, std::min(preferred, static_cast<int>(std::ceil(widest))));
    return {w, heightForWidth(w)};
}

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
    // Runs without a colour, the cut line's included, are drawn with this pen.
    p.setPen(palette().color(foregroundRole()));
    laid.layout.draw(&p, QPointF(0, 0));
    if (laid.cut) {
        p.setFont(laid.cutFont);
        if (laid.cutColour)
            p.setPen(themeColour(*laid.cutColour));
        const QFontMetricsF fm(laid.cutFont);
        // The layout aligns its own lines, but the cut line is placed by hand: 150 pixels of text
        // in a width of 200 start at 25.
        const qreal x = alignment_ & Qt::AlignHCenter ? (width() - fm.horizontalAdvance(laid.cutLine)) / 2.0 : 0.0;
        // drawText() wants the baseline, so the ascent is added to the line's top.
        p.drawText(QPointF(x, laid.cutY + fm.ascent()), laid.cutLine);
    }
}

void ClampedText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidate();
    QWidget::changeEvent(event);
}

} // namespace vp::kit
