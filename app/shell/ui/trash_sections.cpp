/*
 * Builds the cards of the trash page and the rows inside them. A section owns the rows it is given
 * and swaps them as a whole, showing its own text when there are none. Rows come in two kinds, one
 * with a button at its end and one that acts as a button itself, and both lay out their texts the
 * same way. A load error is also shaped as a list of rows, so it goes through the same call.
 */
#include "shell/ui/trash_sections.h"

#include "shell/error_hooks.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

namespace {

// The title and subtitle of a row, one above the other. A long title ends in "…" on its one
// line; a subtitle (a cancellation reason, say) may take two.
QVBoxLayout* rowTexts(const std::string& title, const std::string& subtitle, QWidget* row)
{
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(space::xxs);
    // The layout has no parent yet, so the row is given as the owner of the texts.
    auto* t = new ClampedText({{QString::fromStdString(title), themeFont(TextStyle::body), std::nullopt}}, 1, row);
    t->setObjectName("trashRowTitle");
    lines->addWidget(t);
    // An empty subtitle adds no widget, so the title is not pushed off centre by a blank line and
    // its spacing.
    if (!subtitle.empty()) {
        auto* s = new ClampedText(
            {{QString::fromStdString(subtitle), themeFont(TextStyle::small), TextRole::onSurfaceVariant}},
            2, row);
        s->setObjectName("trashRowSubtitle");
        lines->addWidget(s);
    }
    return lines;
}

} // namespace

TrashSection::TrashSection(const std::string& title, std::string emptyText, QWidget* parent)
    : SectionCard(title, new QWidget, nullptr, parent), emptyText_(std::move(emptyText))
{
    rows_ = new QVBoxLayout(child());
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // Shows the empty text from the start. It needs rows_ and emptyText_, which are both set by
    // now.
    setRows({});
}

void TrashSection::setRows(std::vector<QWidget*> rows)
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deletion waits for the event loop because the call may come from a handler of the
            // very row being removed. Hiding it first keeps it from showing until then.
            w->deleteLater();
        }
        delete item;
    }
    // Counts the rows passed in: the empty text leaves it at 0, while an error line counts as 1.
    rowCount_ = static_cast<int>(rows.size());
    if (rows.empty()) {
        auto* empty = plainText(emptyText_, TextStyle::body, child(), true);
        empty->setObjectName("trashEmptyText");
        empty->setContentsMargins(space::sm, space::sm, space::sm, space::sm);
        rows_->addWidget(empty);
        empty->show();
        return;
    }
    for (QWidget* row : rows) {
        row->setParent(child());
        rows_->addWidget(row);
        // Changing a widget's parent hides it, so it has to be shown again.
        row->show();
    }
}

std::vector<QWidget*> trashErrorRows(const std::string& errorText, QWidget* parent)
{
    auto* line = plainText("Something went wrong: " + errorText, TextStyle::body, parent, true);
    line->setObjectName("trashErrorText");
    line->setContentsMargins(space::sm, space::sm, space::sm, space::sm);
    return {line};
}

QWidget* trashButtonRow(const std::string& title, const std::string& subtitle, QPushButton* button, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName("trashRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(space::sm, space::sm, space::sm, space::sm);
    line->setSpacing(space::md);
    line->addLayout(rowTexts(title, subtitle, row), 1);
    // The row takes over the button, which is then deleted with it.
    button->setParent(row);
    line->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

TrashOpenRow::TrashOpenRow(const std::string& title, const std::string& subtitle, std::function<void()> open,
                           QWidget* parent)
    : QFrame(parent), open_(std::move(open))
{
    setObjectName("trashRow");
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(title));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(space::sm, space::sm, space::sm, space::sm);
    line->setSpacing(space::md);
    line->addLayout(rowTexts(title, subtitle, this), 1);
    auto* chevron = new IconMark("chevron_right", 24, this);
    chevron->setObjectName("trashRowChevron");
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    // Runs after all children exist, since it reaches only those. Mouse events over the texts or
    // the chevron then land on the row.
    for (QWidget* w : findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TrashOpenRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row, after dragging off it, cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        // Nothing uses the row after open_(), which may lead to the rows being replaced.
        runGuarded([this] { open_(); });
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TrashOpenRow::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key and Enter the one on the keypad. Other keys go on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        runGuarded([this] { open_(); });
        return;
    }
    QFrame::keyPressEvent(event);
}

void TrashOpenRow::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QFrame::enterEvent(event);
}

void TrashOpenRow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QFrame::leaveEvent(event);
}

void TrashOpenRow::focusInEvent(QFocusEvent* event)
{
    update();
    QFrame::focusInEvent(event);
}

void TrashOpenRow::focusOutEvent(QFocusEvent* event)
{
    update();
    QFrame::focusOutEvent(event);
}

void TrashOpenRow::paintEvent(QPaintEvent* event)
{
    // The painter lives only in this block, so it has ended before the base class paints on the
    // same widget.
    if (hovered_ || hasFocus()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor wash = currentAppTheme().colors.onSurface;
        // Focus wins over hover: a row with both gets 0.12, about 31 of 255, and hover alone gets
        // 0.08, about 20.
        wash.setAlphaF(hasFocus() ? 0.12 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QFrame::paintEvent(event);
}

} // namespace vp::shell::ui
