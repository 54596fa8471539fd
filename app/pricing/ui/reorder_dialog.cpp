/*
 * Lets the user drag rows into a new order and hands back their ids. ReorderList filters the mouse
 * events of each row's handle: a press picks the row, each move shifts it as soon as the pointer
 * passes another row's middle, and a release ends the drag. The entries, the row widgets and the
 * layout are kept in the same order throughout, so ids() can be read at any moment. The dialog
 * reads it just once, when Save is clicked.
 */
#include "pricing/ui/reorder_dialog.h"

#include "shell/error_hooks.h"
#include "kit/answer_dialog.h"
#include "kit/clamped_text.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

// Row i is built from entry i, and the two lists must stay matched by index from here on. The
// closing stretch keeps a short list at the top.
ReorderList::ReorderList(std::vector<ReorderEntry> entries, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries))
{
    setObjectName("reorderList");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    const auto& colours = currentAppTheme().colors;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto* row = new QFrame(this);
        row->setObjectName("reorderRow");
        row->setFrameShape(QFrame::NoFrame);
        row->setFixedHeight(52);
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(space::md, 0, space::xs, 0);
        stack->addLayout(line, 1);
        auto* name = new ClampedText({{QString::fromStdString(entries_[i].name), themeFont(TextStyle::body), std::nullopt}}, 1, row);
        name->setObjectName("reorderName");
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        line->addWidget(name, 1, Qt::AlignVCenter);
        auto* handle = new IconMark("drag_handle", 24, row, ThemeRole::onSurfaceVariant);
        handle->setObjectName("dragHandle");
        handle->setFixedSize(40, 40);
        handle->setCursor(Qt::OpenHandCursor);
        handle->setToolTip(QStringLiteral("Drag to move"));
        // The filter sits on the handle alone, so a press on the name or the rest of the row never
        // reaches it.
        handle->installEventFilter(this);
        line->addWidget(handle);
        auto* rule = new QFrame(row);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, colours.outlineVariant);
        rule->setPalette(pal);
        stack->addWidget(rule);
        column_->addWidget(row);
        rows_.push_back(row);
    }
    column_->addStretch();
}

std::vector<std::string> ReorderList::ids() const
{
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.id);
    return out;
}

// Returns true for the events it uses up and false for the rest, which the handle then treats as
// usual. While the button is down Qt keeps sending the moves to the handle, even when the pointer
// has left it.
bool ReorderList::eventFilter(QObject* watched, QEvent* event)
{
    auto* handle = qobject_cast<QWidget*>(watched);
    if (!handle)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        // The row is known by being the handle's direct parent; a widget put between them would
        // make this search fail and the drag never start.
        const auto it = std::find(rows_.begin(), rows_.end(), handle->parentWidget());
        if (it == rows_.end())
            return false;
        dragged_ = static_cast<std::size_t>(it - rows_.begin());
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragged_)
            return false;
        // Turned into the list's coordinates, in which the rows' geometry is given; the event's
        // own position is relative to the handle.
        const QPoint at = handle->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
        // The row whose middle the pointer passed last is where the dragged row goes.
        std::size_t target = 0;
        // Rows are 52 high without gaps, so the first three middles lie at 25, 77 and 129. A
        // pointer at 80 has passed two of them and gives target 1.
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (at.y() >= rows_[i]->geometry().center().y())
                target = i;
        if (at.y() < rows_.front()->geometry().center().y())
            target = 0;
        // The dragged row's new index is kept at once, so the next move starts from where the row
        // now stands.
        if (target != *dragged_) {
            moveRow(*dragged_, target);
            dragged_ = target;
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragged_)
            return false;
        dragged_.reset();
        handle->setCursor(Qt::OpenHandCursor);
        return true;
    default:
        return false;
    }
}

// Here `to` counts places after the row has been taken out: with A B C D, moving 0 to 2 leaves B C
// D, then gives B C A D.
void ReorderList::moveRow(std::size_t from, std::size_t to)
{
    // A copy, because the erase below would leave a reference naming another entry.
    const ReorderEntry entry = entries_[from];
    QWidget* row = rows_[from];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(to), entry);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), row);
    column_->removeWidget(row);
    column_->insertWidget(static_cast<int>(to), row);
    // Lays the rows out now, as the next mouse move compares the pointer with their geometry.
    column_->activate();
}

QDialog* showReorderDialog(QWidget* parent, const std::string& title, std::vector<ReorderEntry> entries,
                           std::function<void(std::optional<std::vector<std::string>>)> done)
{
    const QString heading = QString::fromStdString(title);
    auto [dialog, answer] = newAnswerDialog<std::vector<std::string>>(parent, "reorderDialog", heading, std::move(done));
    auto* col = dialogColumn(dialog, heading, 0);
    col->addSpacing(space::sm);
    auto* hint = plainText("Drag by the handle to move. This is the order on New order.", TextStyle::body, dialog, true);
    hint->setObjectName("reorderHint");
    col->addWidget(hint);
    col->addSpacing(space::md);

    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("reorderArea");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedSize(420, 480);
    auto* list = new ReorderList(std::move(entries), scroll);
    scroll->setWidget(list);
    col->addWidget(scroll);

    auto buttons = addDialogButtons(dialog, col, 16);
    auto* save = addMainButton(buttons, QStringLiteral("Save"), "saveButton");
    QObject::connect(save, &QPushButton::clicked, dialog, guarded([dialog, answer, list] {
                         *answer = list->ids();
                         dialog->accept();
                     }));
    buttons.cancel->setFocus(Qt::OtherFocusReason);
    dialog->open();
    return dialog;
}

} // namespace vp::pricing::ui
