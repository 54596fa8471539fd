/*
 * Paints the order's lines as tiles in a single widget and handles mouse and keyboard on them, and
 * builds the dialog that edits one line. rebuild() turns the page state into tile views;
 * textsFor() wraps their texts and caches the heights, from which tileRect(), controlRect() and
 * hitAt() derive the geometry that painting and clicks share. Mouse and keys both end in
 * activate(), which changes the page state and reports it through the page; the tiles stay as they
 * were until the next rebuild(). Hover, press and keyboard mark are stored as line indexes, so
 * rebuild() must fit them to the new number of lines.
 */
#include "counter/ui/line_tiles.h"

#include "counter/ui/weight_dialog.h"
#include "shell/error_hooks.h"
#include "kit/painted_rows.h"
#include "kit/answer_dialog.h"
#include "kit/chip_wrap_row.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vp::counter::ui {

using namespace kit;
using shell::guarded;

namespace {

// Pixel sizes shared by measuring, hit testing and painting. The heights added up in textsFor()
// must match the steps paintEvent() takes downwards, or texts run out of their tile.
constexpr int kSide = 12;
constexpr int kTop = 10;
constexpr int kControl = 36;
constexpr int kAmountWidth = 76;
constexpr int kTitleHeight = 20;
constexpr int kLineHeight = 17;
constexpr int kCoverageGap = 3;
constexpr int kIconSpace = 18;
constexpr int kMaxSubtitleLines = 2;
constexpr int kMaxCoverageLines = 3;

// The width left to the texts once the controls and the amount have their place.
int textWidthFor(int width)
{
    // At a width of 360 this gives 360 - 12 - 76 - 4 - 72 - 8 - 12 = 176: texts run from x 12 to
    // 188, and the first control starts at 196. The floor of 60 takes over below a width of 244,
    // where texts can reach under the controls.
    return std::max(60, width - kSide - kAmountWidth - 4 - 2 * kControl - 8 - kSide);
}

QFont titleFont(const QFont& base)
{
    QFont f = themeFont(TextStyle::body, base);
    f.setWeight(QFont::Medium);
    return f;
}

// Minus and remove share an icon; the tooltip and the accessible description tell them apart.
const char* controlIcon(OrderLinesPanel::Control control)
{
    switch (control) {
    case OrderLinesPanel::Control::minus:
    case OrderLinesPanel::Control::remove:
        return "remove_circle_outline";
    case OrderLinesPanel::Control::plus:
        return "add_circle_outline";
    case OrderLinesPanel::Control::changeWeight:
        return "scale";
    }
    return "";
}

QString controlTip(OrderLinesPanel::Control control)
{
    switch (control) {
    case OrderLinesPanel::Control::changeWeight:
        return QStringLiteral("Change weight");
    case OrderLinesPanel::Control::remove:
        return QStringLiteral("Remove");
    case OrderLinesPanel::Control::minus:
        return QStringLiteral("One less (\u2212)");
    case OrderLinesPanel::Control::plus:
        return QStringLiteral("One more (+)");
    }
    return {};
}

} // namespace

OrderLinesPanel::OrderLinesPanel(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("orderLines");
    setAccessibleName(QStringLiteral("Order lines"));
    // Without tracking, Qt sends moves only while a button is held, and the hover look would not
    // follow the pointer.
    setMouseTracking(true);
    // The height follows from the width, since a narrower panel wraps its texts into more lines.
    // The flag makes layouts ask heightForWidth() instead of relying on sizeHint() alone.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OrderLinesPanel::rebuild()
{
    // Measured before the tiles are replaced, so that the old height can be compared with the new
    // one.
    const int before = heightForWidth(width());
    tiles_ = lineTiles(page().state, page().inputs);
    // The cache is checked by width and tile count only. A line that changed its text without
    // changing the count would keep its old wrapping if the cache were not dropped here.
    textsWidth_ = -1;
    const bool sameShape = heightForWidth(width()) == before;
    if (pressed_ && pressed_->index >= tiles_.size())
        pressed_.reset();
    if (hovered_ && hovered_->index >= tiles_.size())
        hovered_.reset();
    // Tab passes by while there are no lines.
    setFocusPolicy(tiles_.empty() ? Qt::NoFocus : Qt::TabFocus);
    // The mark stays at its position in the list, not with a particular line. With three lines and
    // the mark on index 2, removing one moves it to index 1, so repeated key presses continue from
    // a valid line.
    if (marked_ && tiles_.empty())
        marked_.reset();
    else if (marked_)
        marked_->index = std::min(marked_->index, tiles_.size() - 1);
    describeMark();
    // The layout is asked to run again only when the total height differs; a new amount in the
    // same space needs just the repaint below.
    if (!sameShape)
        updateGeometry();
    update();
}

// Wraps the texts of all tiles for one width and keeps the result until the width or the tiles
// change. The returned reference is to the cache itself, so a call with another width overwrites
// what it refers to. Callers that hold on to it, such as paintEvent(), must ask for the same width
// in between.
const std::vector<OrderLinesPanel::TileText>& OrderLinesPanel::textsFor(int width) const
{
    if (width == textsWidth_ && texts_.size() == tiles_.size())
        return texts_;
    const QFont small = themeFont(TextStyle::small, font());
    QFont coverageFont = small;
    coverageFont.setWeight(QFont::DemiBold);
    const int textWidth = textWidthFor(width);
    texts_.clear();
    texts_.reserve(tiles_.size());
    for (const auto& v : tiles_) {
        TileText t;
        t.subtitle = wrappedLines(small, QString::fromStdString(v.subtitle), textWidth, kMaxSubtitleLines, QTextOption::WordWrap);
        // Coverage is drawn to the right of an icon, so it wraps in a width smaller by the icon's
        // space.
        if (v.coverage)
            t.coverage = wrappedLines(coverageFont, QString::fromStdString(*v.coverage), textWidth - kIconSpace,
                                      kMaxCoverageLines, QTextOption::WordWrap);
        // An empty subtitle still takes one line. A tile without coverage and with one subtitle
        // line is 2 * 10 + 20 + 17 = 57 high; one line of coverage adds 3 + 17 and makes it 77.
        t.height = kTop * 2 + kTitleHeight + kLineHeight * static_cast<int>(std::max<qsizetype>(1, t.subtitle.size()));
        if (!t.coverage.isEmpty())
            t.height += kCoverageGap + kLineHeight * static_cast<int>(t.coverage.size());
        texts_.push_back(std::move(t));
    }
    textsWidth_ = width;
    return texts_;
}

int OrderLinesPanel::tileHeight(std::size_t index) const
{
    return textsFor(width())[index].height;
}

int OrderLinesPanel::heightForWidth(int width) const
{
    int h = 0;
    for (const auto& t : textsFor(width))
        h += t.height;
    return h;
}

QSize OrderLinesPanel::sizeHint() const
{
    // A hint for a nominal width of 360. It fills the text cache for that width, so the next call
    // at the real width wraps the texts again if the two differ.
    return {360, heightForWidth(360)};
}

// Tiles are stacked from the top without gaps, so a tile's position is the sum of the heights
// before it. An index past the end gives an empty rectangle.
QRect OrderLinesPanel::tileRect(std::size_t index) const
{
    if (index >= tiles_.size())
        return {};
    int y = 0;
    for (std::size_t i = 0; i < index; ++i)
        y += tileHeight(i);
    return {0, y, width(), tileHeight(index)};
}

// A control that the line does not have gives an empty rectangle: plus and minus on a weighed
// line, change weight and remove on a line by pieces. hitAt() relies on this, as it tries all four
// on a tile and an empty rectangle contains no point.
QRect OrderLinesPanel::controlRect(std::size_t index, Control control) const
{
    const QRect tile = tileRect(index);
    if (tile.isEmpty())
        return {};
    const bool weighed = tiles_[index].weighed;
    int slot = -1; // 0: the first control, 1: the second
    if (!weighed && control == Control::minus)
        slot = 0;
    else if (!weighed && control == Control::plus)
        slot = 1;
    else if (weighed && control == Control::changeWeight)
        slot = 0;
    else if (weighed && control == Control::remove)
        slot = 1;
    if (slot < 0)
        return {};
    const int amountLeft = tile.right() + 1 - kSide - kAmountWidth;
    // The two controls stand side by side, left of the amount. In a panel 360 wide the amount
    // starts at 272, which puts slot 0 at 272 - 4 - 72 = 196 and slot 1 at 232.
    const int left = amountLeft - 4 - kControl * (2 - slot);
    return {left, tile.top() + (tile.height() - kControl) / 2, kControl, kControl};
}

// Finds the tile first, then the control on it. A hit without a control means the rest of the
// tile, the amount included, and opens the line's dialog when activated.
std::optional<OrderLinesPanel::Hit> OrderLinesPanel::hitAt(QPoint point) const
{
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        if (!tileRect(i).contains(point))
            continue;
        for (Control c : {Control::minus, Control::plus, Control::changeWeight, Control::remove})
            if (controlRect(i, c).contains(point))
                return Hit{i, c};
        return Hit{i, std::nullopt};
    }
    return std::nullopt;
}

void OrderLinesPanel::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    const QFont title = titleFont(font());
    const QFont small = themeFont(TextStyle::small, font());
    QFont coverageFont = small;
    coverageFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(title);

    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const QRect tile = tileRect(i);
        // Tiles outside the area to repaint are skipped.
        if (!tile.intersects(event->rect()))
            continue;
        const LineTileView& v = tiles_[i];
        // The whole tile is shaded only while the pointer is on it but on no control; over a
        // control, the circle drawn further down shows the hover instead. The darker shade needs
        // press and hover on the same target, so it fades when the pointer is dragged away.
        if (hovered_ && hovered_->index == i && !hovered_->control) {
            const bool down = pressed_ && *pressed_ == *hovered_;
            p.fillRect(tile, overlay(palette().window().color(), c.onSurface, down ? 0.10 : 0.05));
        }
        if (i > 0) {
            p.setPen(QPen(c.outlineVariant, 1));
            p.drawLine(QPointF(tile.left() + kSide, tile.top() + 0.5), QPointF(tile.right() - kSide, tile.top() + 0.5));
        }

        const Control first = v.weighed ? Control::changeWeight : Control::minus;
        const Control second = v.weighed ? Control::remove : Control::plus;
        // This reference stays valid through the loop body, since controlRect() below asks for the
        // same width and finds the cache filled.
        const TileText& text = textsFor(width())[i];
        const int textWidth = textWidthFor(width());
        int y = tile.top() + kTop;
        p.setFont(title);
        p.setPen(c.onSurface);
        p.drawText(QRect(kSide, y, textWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(QString::fromStdString(v.title), Qt::ElideRight, textWidth));
        y += kTitleHeight;
        p.setFont(small);
        p.setPen(c.onSurfaceVariant);
        for (const QString& line : text.subtitle) {
            p.drawText(QRect(kSide, y, textWidth, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += kLineHeight;
        }
        // Keeps the line that textsFor() counts for an empty subtitle, so the coverage starts
        // where the height calculation expects it.
        if (text.subtitle.isEmpty())
            y += kLineHeight;
        if (!text.coverage.isEmpty()) {
            y += kCoverageGap;
            // The offset of 1.5 centres the 14 pixel icon in the 17 pixel line.
            paintIcon(p, "card_membership", QRectF(kSide, y + 1.5, 14, 14), c.primary);
            p.setFont(coverageFont);
            p.setPen(c.primary);
            for (const QString& line : text.coverage) {
                p.drawText(QRect(kSide + kIconSpace, y, textWidth - kIconSpace, kLineHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, line);
                y += kLineHeight;
            }
        }

        for (Control control : {first, second}) {
            const QRect r = controlRect(i, control);
            if (hovered_ && *hovered_ == Hit{i, control}) {
                const bool down = pressed_ && *pressed_ == *hovered_;
                p.setPen(Qt::NoPen);
                p.setBrush(overlay(palette().window().color(), c.onSurface, down ? 0.14 : 0.08));
                p.drawEllipse(r);
            }
            paintIcon(p, controlIcon(control), QRectF(r).adjusted(7, 7, -7, -7), c.onSurfaceVariant);
        }

        // The mark is kept while the focus is elsewhere, but its ring shows only when keys would
        // act on it.
        if (hasFocus() && marked_ && marked_->index == i) {
            // The kit's focus ring: the primary colour, 2 px, round the line or the control.
            const auto hit = markedHit();
            p.setPen(QPen(c.primary, 2));
            p.setBrush(Qt::NoBrush);
            if (hit && hit->control)
                p.drawEllipse(QRectF(controlRect(i, *hit->control)).adjusted(1, 1, -1, -1));
            else
                p.drawRoundedRect(QRectF(tile).adjusted(2, 2, -2, -2), 8, 8);
        }

        p.setFont(title);
        p.setPen(c.onSurface);
        const QRect amount(tile.right() + 1 - kSide - kAmountWidth, tile.top(), kAmountWidth, tile.height());
        // A long amount is cut on the left, so its last digits stay visible.
        p.drawText(amount, Qt::AlignRight | Qt::AlignVCenter,
                   titleMetrics.elidedText(QString::fromStdString(v.amount), Qt::ElideLeft, kAmountWidth));
    }
}

void OrderLinesPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A press outside the tiles stores nothing, and the release then does nothing.
    pressed_ = hitAt(event->position().toPoint());
    // The keyboard mark follows the mouse.
    if (pressed_) {
        const bool weighed = tiles_[pressed_->index].weighed;
        // Slots number the places on a line from left to right: 0 is the line itself, 1 its first
        // control and 2 its second. Pressing plus on a line by pieces gives 2, pressing change
        // weight on a weighed line gives 1.
        int slot = 0;
        if (pressed_->control)
            slot = *pressed_->control == (weighed ? Control::changeWeight : Control::minus) ? 1 : 2;
        marked_ = Place{pressed_->index, slot};
        describeMark();
    }
    update();
}

void OrderLinesPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Taken out before activating, so the press is over whatever the action does to the lines. The
    // action runs only when the release is on the same target: pressing plus and letting go on
    // minus changes nothing.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    update();
    if (pressed && hitAt(event->position().toPoint()) == pressed)
        activate(*pressed);
}

void OrderLinesPanel::mouseMoveEvent(QMouseEvent* event)
{
    const auto over = hitAt(event->position().toPoint());
    if (over != hovered_) {
        hovered_ = over;
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void OrderLinesPanel::leaveEvent(QEvent*)
{
    hovered_.reset();
    update();
}

// Controls are painted and not widgets of their own, so their tooltips have to be found by
// position. Passing the control's rectangle lets Qt hide the tip once the pointer leaves it.
bool OrderLinesPanel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto hit = hitAt(help->pos());
        if (hit && hit->control)
            QToolTip::showText(help->globalPos(), controlTip(*hit->control), this, controlRect(hit->index, *hit->control));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// Turns the marked slot into the control that the line has there. Because the mark stores a slot,
// moving down from plus on a line by pieces to a weighed line lands on remove, the second control
// there.
std::optional<OrderLinesPanel::Hit> OrderLinesPanel::markedHit() const
{
    if (!marked_ || marked_->index >= tiles_.size())
        return std::nullopt;
    const bool weighed = tiles_[marked_->index].weighed;
    std::optional<Control> control;
    if (marked_->slot == 1)
        control = weighed ? Control::changeWeight : Control::minus;
    else if (marked_->slot == 2)
        control = weighed ? Control::remove : Control::plus;
    return Hit{marked_->index, control};
}

std::optional<OrderLinesPanel::Mark> OrderLinesPanel::mark() const
{
    const auto hit = markedHit();
    if (!hit)
        return std::nullopt;
    return Mark{hit->index, hit->control};
}

// Gives screen readers the mark in words, as the painted tiles are no widgets they could read. On
// a plus control this reads "One more (+): " followed by title and amount. The event is sent only
// when the text changed and the panel has the focus, so changes elsewhere on the page are not
// announced from here.
void OrderLinesPanel::describeMark()
{
    const auto hit = markedHit();
    QString description;
    if (hit) {
        const LineTileView& v = tiles_[hit->index];
        description = QString::fromStdString(v.title + ", " + v.amount);
        if (hit->control)
            description = controlTip(*hit->control) + ": " + description;
    }
    if (description == accessibleDescription())
        return;
    setAccessibleDescription(description);
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void OrderLinesPanel::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so that +, -, Enter and the arrows on the number pad act like the
    // others.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // + and − change the pieces of the marked line, wherever on the line the mark is; "+" is
    // typed with Shift on many keyboards. A weighed line has no pieces to change.
    const bool plus = key == Qt::Key_Plus && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    const bool minus = key == Qt::Key_Minus && modifiers == Qt::NoModifier;
    if ((plus || minus) && !tiles_.empty()) {
        // Taken even when the marked line is weighed, so the key does not travel on to a parent
        // widget. Unlike Enter, a held + or − repeats.
        event->accept();
        const auto hit = markedHit();
        if (hit && !tiles_[hit->index].weighed)
            shell::runGuarded([&] { activate(Hit{hit->index, plus ? Control::plus : Control::minus}); });
        return;
    }
    if (modifiers != Qt::NoModifier || tiles_.empty())
        return NewOrderSection::keyPressEvent(event);
    // Without a mark, movement starts from the first line as a whole. The tiles are known not to
    // be empty here, so size() - 1 cannot wrap around. At the edges the mark stays where it is.
    Place place = marked_.value_or(Place{});
    switch (key) {
    case Qt::Key_Up:
        place.index = place.index > 0 ? place.index - 1 : 0;
        break;
    case Qt::Key_Down:
        place.index = std::min(place.index + 1, tiles_.size() - 1);
        break;
    case Qt::Key_Left:
        place.slot = std::max(0, place.slot - 1);
        break;
    case Qt::Key_Right:
        place.slot = std::min(2, place.slot + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        event->accept();
        // A key held down is one click, as a held mouse button is.
        const auto hit = markedHit();
        if (!event->isAutoRepeat() && hit)
            shell::runGuarded([&] { activate(*hit); });
        return;
    }
    default:
        return NewOrderSection::keyPressEvent(event);
    }
    event->accept();
    marked_ = place;
    describeMark();
    update();
}

// The first focus marks the first line; later ones find the earlier mark again.
void OrderLinesPanel::focusInEvent(QFocusEvent* event)
{
    NewOrderSection::focusInEvent(event);
    if (!marked_ && !tiles_.empty())
        marked_ = Place{};
    describeMark();
    update();
}

void OrderLinesPanel::focusOutEvent(QFocusEvent* event)
{
    NewOrderSection::focusOutEvent(event);
    update();
}

// The one place where clicks and keys take effect. The index is checked against the order's lines
// and not the tiles, since the lines may have changed since the last rebuild(). The page is told
// of a change only when the helper reports one.
void OrderLinesPanel::activate(const Hit& hit)
{
    auto& state = page().state;
    if (hit.index >= state.lines.size())
        return;
    if (!hit.control) {
        editLine(hit.index);
        return;
    }
    switch (*hit.control) {
    case Control::minus:
        if (decreaseLine(state, hit.index))
            page().changed();
        return;
    case Control::plus:
        if (increaseLine(state, hit.index))
            page().changed();
        return;
    case Control::remove:
        if (removeLine(state, hit.index))
            page().changed();
        return;
    case Control::changeWeight: {
        // Copied, because the answer comes later and a reference into the vector could dangle by
        // then. The copy also serves to recognise the line again.
        const orders::DraftLine line = state.lines[hit.index];
        const std::size_t index = hit.index;
        askWeight(this, line.itemName, line.unitPrice, line.weightKg, [this, index, line](std::optional<double> w) {
            auto& lines = page().state.lines;
            // The line may have moved or gone while the dialog was open.
            std::size_t at = index;
            // The old position is tried first, so that of two equal lines the one clicked gets the
            // weight. If the line at index 2 moved to 1, the search finds it there; if it was
            // edited or removed, no equal line is left and the answer is dropped.
            if (at >= lines.size() || !(lines[at] == line)) {
                const auto it = std::find(lines.begin(), lines.end(), line);
                if (it == lines.end())
                    return;
                at = static_cast<std::size_t>(it - lines.begin());
            }
            if (w && setLineWeight(page().state, at, *w))
                page().changed();
        });
        return;
    }
    }
}

// The answer comes back with both the index and a copy of the line as it was when the dialog
// opened, so applyLineChoices() does not have to go by the position alone.
void OrderLinesPanel::editLine(std::size_t index)
{
    if (index >= page().state.lines.size())
        return;
    const orders::DraftLine line = page().state.lines[index];
    showLineDialog(this, page().inputs, line, [this, index, line](std::optional<LineChoices> choices) {
        if (choices && applyLineChoices(page().state, page().inputs, index, line, *choices))
            page().changed();
    });
}

namespace {

QPushButton* chip(ChipWrapRow* row, const QString& text, const QString& objectName, bool checked)
{
    auto* b = row->addChip(text, objectName);
    b->setChecked(checked);
    return b;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* l = plainLabel(text, parent);
    l->setFont(themeFont(TextStyle::label));
    setTextRole(l, TextRole::onSurfaceVariant);
    return l;
}

} // namespace

QDialog* showLineDialog(QWidget* parent, const CounterInputs& inputs, const orders::DraftLine& line,
                        std::function<void(std::optional<LineChoices>)> done)
{
    const QString title = QString::fromStdString(lineDialogTitle(line));
    // The names from this binding are captured further down with initialisers, as lambdas could
    // not capture structured bindings directly before C++20.
    const auto [dialog, result] = newAnswerDialog<LineChoices>(parent, "lineDialog", title, std::move(done));
    dialog->setFixedWidth(420);

    auto* col = dialogColumn(dialog, title, 0);
    // Shared by the handlers of the chips, the price and Save, which run after this function has
    // returned. The inputs are copied for the same reason: the caller's reference need not last as
    // long as the dialog.
    auto choices = std::make_shared<LineChoices>(lineChoicesOf(line));
    auto prices = std::make_shared<CounterInputs>(inputs);

    auto* price = plainLabel(QString(), dialog);
    price->setObjectName("linePrice");
    QFont priceFont = themeFont(TextStyle::body);
    priceFont.setWeight(QFont::DemiBold);
    price->setFont(priceFont);
    // Works out the price from the current choices; when there is none to show, the label is
    // hidden. It runs once before opening and again after a click on a service or speed chip.
    const auto showPrice = [price, prices, choices, line] {
        const auto text = lineDialogPrice(*prices, line, *choices);
        price->setText(QString::fromStdString(text.value_or("")));
        price->setVisible(text.has_value());
    };

    QWidget* firstChip = nullptr;
    const auto services = servicesForLine(inputs, line);
    // With fewer than two services there is nothing to choose, so the section is left out.
    if (services.size() >= 2) {
        col->addSpacing(space::lg);
        auto* h = heading(QStringLiteral("Service"), dialog);
        h->setObjectName("serviceHeading");
        col->addWidget(h);
        col->addSpacing(space::sm);
        auto* group = new QButtonGroup(dialog);
        group->setExclusive(true);
        auto* chips = new ChipWrapRow(QString(), dialog, kit::Chip::Look::compact);
        for (const auto& s : services) {
            auto* b = chip(chips, QString::fromStdString(s.name), QStringLiteral("serviceChip"), choices->serviceId == s.id);
            b->setProperty("serviceId", QString::fromStdString(s.id));
            group->addButton(b);
            // The id is captured by value, since the list it comes from ends with this function.
            QObject::connect(b, &QPushButton::clicked, dialog, guarded([choices, showPrice, id = s.id] {
                                 choices->serviceId = id;
                                 showPrice();
                             }));
            // Ends on the checked chip, or on the first one if none is checked. With the second of
            // three checked, it takes the first, moves to the second and stays there.
            if (!firstChip || b->isChecked())
                firstChip = b;
        }
        col->addWidget(chips);
    }

    const auto speeds = shell::visibleSpeeds(inputs.speeds);
    if (!speeds.empty()) {
        col->addSpacing(space::lg);
        auto* h = heading(QStringLiteral("Speed"), dialog);
        h->setObjectName("speedHeading");
        col->addWidget(h);
        col->addSpacing(space::sm);
        auto* group = new QButtonGroup(dialog);
        group->setExclusive(true);
        auto* chips = new ChipWrapRow(QString(), dialog, kit::Chip::Look::compact);
        // Normal stands for no speed at all, so it is checked when the line has none, and clicking
        // it clears the choice.
        auto* normal = chip(chips, QStringLiteral("Normal"), QStringLiteral("speedChip"), !choices->speed);
        normal->setProperty("speedId", QString());
        group->addButton(normal);
        QObject::connect(normal, &QPushButton::clicked, dialog, guarded([choices, showPrice] {
                             choices->speed.reset();
                             showPrice();
                         }));
        for (const auto& s : speeds) {
            auto* b = chip(chips, QString::fromStdString(s.name), QStringLiteral("speedChip"), choices->speed == s.id);
            b->setIcon(icon("bolt", ThemeRole::onSurfaceVariant, ThemeRole::onSecondaryContainer));
            b->setIconSize(QSize(kTinyIconSize, kTinyIconSize));
            b->setProperty("speedId", QString::fromStdString(s.id));
            group->addButton(b);
            QObject::connect(b, &QPushButton::clicked, dialog, guarded([choices, showPrice, id = s.id] {
                                 choices->speed = id;
                                 showPrice();
                             }));
        }
        // Speeds take the initial focus only when no service chips are shown. If the line's speed
        // is not among the visible ones, no chip is checked and Normal is used.
        if (!firstChip)
            firstChip = group->checkedButton() ? group->checkedButton() : normal;
        col->addWidget(chips);
    }

    col->addSpacing(space::lg);
    auto* noteLabel = heading(QStringLiteral("Note (printed on the invoice and tag)"), dialog);
    noteLabel->setObjectName("noteLabel");
    col->addWidget(noteLabel);
    col->addSpacing(space::snug);
    auto* note = new QLineEdit(QString::fromStdString(choices->note), dialog);
    note->setObjectName("noteField");
    note->setAccessibleName(QStringLiteral("Note"));
    note->setPlaceholderText(QStringLiteral("e.g. white, stain on collar, missing button"));
    note->setMinimumHeight(kControlHeight);
    noteLabel->setBuddy(note);
    col->addWidget(note);

    col->addSpacing(space::md);
    col->addWidget(price);
    showPrice();

    auto* save = addMainButton(addDialogButtons(dialog, col, 20), QStringLiteral("Save"), "saveLineButton");

    // Enter in the note field can reach this twice, from the field itself and from the dialog's
    // default button; the first answer stands. The note is read only here, while chips write their
    // choice on each click.
    const auto submit = [dialog = dialog, note, choices, result = result] {
        if (result->has_value())
            return;
        choices->note = note->text().toStdString();
        *result = *choices;
        dialog->accept();
    };
    QObject::connect(save, &QPushButton::clicked, dialog, guarded(submit));
    QObject::connect(note, &QLineEdit::returnPressed, dialog, guarded(submit));

    if (firstChip)
        firstChip->setFocus();
    else
        note->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::counter::ui
