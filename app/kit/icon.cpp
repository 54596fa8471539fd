/*
 * Draws icons as characters of a font: a name is looked up in a table, and its character is
 * centred in a box and painted in one colour. Icons for Qt, pixmaps and the IconMark widget all
 * end in paintIcon, so they share its handling of an unknown name or a font that did not load. The
 * table and the font are set up on first use and kept for the rest of the run. Colours given as
 * theme roles are looked up at each paint.
 */
#include "kit/icon.h"

#include "shell/problem_log.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace vp::kit {

namespace {

struct NamedCodepoint {
    std::string_view name;
    char32_t codepoint;
};

// Generated at build time from the name map that comes with the font.
constexpr NamedCodepoint kCodepoints[] = {
#include "kit/material_icon_names.inc"
};

// The keys are views into the constant array, which lives as long as the program, so no name is
// copied. If a name occurs twice, emplace keeps the first.
const std::unordered_map<std::string_view, char32_t>& codepoints()
{
    static const auto table = [] {
        std::unordered_map<std::string_view, char32_t> t;
        t.reserve(std::size(kCodepoints));
        for (const auto& entry : kCodepoints)
            t.emplace(entry.name, entry.codepoint);
        return t;
    }();
    return table;
}

QColor resolve(const IconColour& colour)
{
    if (const auto* role = std::get_if<ThemeRole>(&colour))
        return themeColour(*role);
    return std::get<QColor>(colour);
}

// The character to draw: the name's, or the stand-in for a name the font lacks, which is
// reported once per name.
char32_t characterFor(std::string_view name)
{
    if (auto c = iconCodepoint(name))
        return *c;
    static std::mutex mutex;
    static QSet<QString> reported;
    {
        // The set is shared by all callers; checking and inserting under one lock keeps two
        // threads from both reporting a name.
        const std::lock_guard lock(mutex);
        const QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (!reported.contains(key)) {
            reported.insert(key);
            shell::writeLog("screen", "Unknown icon name \"" + std::string(name) + "\"");
        }
    }
    return *iconCodepoint(kMissingIconName);
}

// Draws an icon anew for each size and state Qt asks for, so it stays sharp and follows the
// theme when its colours name roles.
class FontIconEngine : public QIconEngine {
public:
    FontIconEngine(std::string name, IconColour colour, std::optional<IconColour> checkedColour)
        : name_(std::move(name)), colour_(std::move(colour)), checkedColour_(std::move(checkedColour))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The largest centred square: a 40 by 24 rectangle gives a side of 24, starting 8 px in
        // from the left.
        const int side = std::min(rect.width(), rect.height());
        const QRectF box(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
        paintIcon(*painter, name_, box, colourFor(mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already; `scale` is the ratio they stand for.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        // Set only after painting, so that the painter works in device pixels. A 48 px pixmap at
        // scale 2 is filled to all 48 and then shown as 24.
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    // QIcon asks for this when a shared icon has to be detached, and owns the copy.
    QIconEngine* clone() const override { return new FontIconEngine(name_, colour_, checkedColour_); }
    QString key() const override { return QStringLiteral("vp-material-icon"); }
    QString iconName() override { return QString::fromStdString(name_); }
    bool isNull() override { return false; }

private:
    QColor colourFor(QIcon::Mode mode, QIcon::State state) const
    {
        // Without a checked colour the On state looks like Off. Disabled scales the colour's own
        // opacity, so 0.5 becomes 0.19.
        QColor c = resolve(state == QIcon::On && checkedColour_ ? *checkedColour_ : colour_);
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38f);
        return c;
    }

    std::string name_;
    IconColour colour_;
    std::optional<IconColour> checkedColour_;
};

} // namespace

// Loading is tried once, and a failure is logged once and leaves the family empty from then on.
// The application object must exist before the first call, as the font database needs it.
QString iconFontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kIconFontResource));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            shell::writeLog("screen", "The icon font could not be loaded from the program's resources");
            return QString();
        }
        return families.front();
    }();
    return family;
}

// Gives nothing for an unknown name and logs nothing; the report is made when such a name is
// painted.
std::optional<char32_t> iconCodepoint(std::string_view name)
{
    const auto& table = codepoints();
    if (auto it = table.find(name); it != table.end())
        return it->second;
    return std::nullopt;
}

QIcon icon(std::string_view name, IconColour colour)
{
    // The icon takes ownership of the engine, which holds its own copy of the name because the
    // view may not outlive the call.
    return QIcon(new FontIconEngine(std::string(name), std::move(colour), std::nullopt));
}

QIcon icon(std::string_view name, IconColour colour, IconColour checkedColour)
{
    return QIcon(new FontIconEngine(std::string(name), std::move(colour), std::move(checkedColour)));
}

void paintIcon(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour)
{
    const char32_t character = characterFor(name);
    const QString family = iconFontFamily();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(colour);
    if (family.isEmpty()) {
        // Without the font, an outlined square keeps the place visible.
        painter.setBrush(Qt::NoBrush);
        // Inset by a sixth on each side: a 24 px box gets a 16 px square.
        painter.drawRect(box.adjusted(box.width() / 6, box.height() / 6, -box.width() / 6, -box.height() / 6));
        painter.restore();
        return;
    }
    // The font draws each icon in the square of its em, standing on the baseline.
    QFont font(family);
    // At least 1, because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(box.height()))));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Coloured subpixel fringes would tint the icon's edges.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoSubpixelAntialias));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const char32_t text[] = {character};
    // A code point above U+FFFF becomes two QChars here, which a single QChar could not hold.
    const QString glyph = QString::fromUcs4(text, 1);
    const qreal width = metrics.horizontalAdvance(glyph);
    const qreal x = box.left() + (box.width() - width) / 2.0;
    // drawText wants the baseline, so the line's height is centred first and the ascent added.
    // With a box of 24, ascent 22 and descent 4 it lies (24 - 26) / 2 + 22 = 21 below the top.
    const qreal y = box.top() + (box.height() - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
    painter.drawText(QPointF(x, y), glyph);
    painter.restore();
}

QPixmap iconPixmap(std::string_view name, const QColor& colour, int size, qreal devicePixelRatio)
{
    // Rounded up so a fractional ratio does not cut the icon short: 18 at 1.25 is 22.5, so 23
    // pixels.
    const int side = static_cast<int>(std::ceil(size * devicePixelRatio));
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        paintIcon(p, name, QRectF(0, 0, side, side), colour);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

IconMark::IconMark(std::string name, int size, QWidget* parent, IconColour colour)
    : QWidget(parent), name_(std::move(name)), colour_(std::move(colour))
{
    setFixedSize(size, size);
}

void IconMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The role is resolved here and not in the constructor, so a repaint after a theme switch
    // picks up the new colour.
    paintIcon(p, name_, QRectF(rect()), resolve(colour_));
}

} // namespace vp::kit
