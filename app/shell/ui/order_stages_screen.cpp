/*
 * Edits the list of order stages on a copy, working_, and writes it to the database only on Save.
 * refresh takes the copy once the settings have loaded; after that moves, renames, removals and
 * additions each produce a new list and pass it to setWorking, which rebuilds the tiles. A drag
 * runs from DragHandle to StageDropList::beginDrag, and its drop comes back as moveStage. Tiles
 * hold indexes into the list, so a drop and a finished rename check the stage id again before they
 * act.
 */
#include "shell/ui/order_stages_screen.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "platform/state/rebuild_scheduler.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "shell/settings_providers.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/scroll_column.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>

namespace vp::shell::ui {

using namespace kit;

// The payload is the index, a line break and the id: stage 2 with the id wash is the digit 2, a
// break, then wash. The index says where the stage was, and the id lets the drop notice that the
// list has changed since. The caller owns the result.
QMimeData* makeStageDragData(std::size_t index, const std::string& stageId)
{
    auto* data = new QMimeData;
    data->setData(kStageDragMimeType, QByteArray::fromStdString(std::to_string(index) + "\n" + stageId));
    return data;
}

namespace {

struct DraggedStage {
    std::size_t index = 0;
    std::string id;
};

// Checks the form alone and gives nothing for null data, another format or a missing line break;
// targetOf compares the content with the list.
std::optional<DraggedStage> readDragData(const QMimeData* data)
{
    if (!data || !data->hasFormat(kStageDragMimeType))
        return std::nullopt;
    const std::string text = data->data(kStageDragMimeType).toStdString();
    const auto newline = text.find('\n');
    if (newline == std::string::npos)
        return std::nullopt;
    DraggedStage stage;
    const auto [end, error] = std::from_chars(text.data(), text.data() + newline, stage.index);
    // The number must fill the whole first line: 2x stops early at the x, an empty line or a minus
    // sign is an error, and each gives no stage.
    if (error != std::errc() || end != text.data() + newline)
        return std::nullopt;
    stage.id = text.substr(newline + 1);
    return stage;
}

// The grip of a stage that can be dragged. It only says when a drag should begin; the list
// runs the drag, so the tile may be rebuilt while it is under way.
class DragHandle : public IconMark {
public:
    DragHandle(std::function<void()> begin, QWidget* parent)
        : IconMark("drag_indicator", 24, parent), begin_(std::move(begin))
    {
        setObjectName("dragHandle");
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("Drag to reorder"));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            pressedAt_ = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!pressedAt_ || !(e->buttons() & Qt::LeftButton))
            return;
        // Below the platform's drag distance it still counts as a click. With a distance of 10, a
        // move of 4 across and 6 down adds up to 10 and begins the drag.
        if ((e->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before the call, so one press begins at most one drag.
        pressedAt_.reset();
        begin_();
    }
    void mouseReleaseEvent(QMouseEvent*) override { pressedAt_.reset(); }

private:
    std::function<void()> begin_;
    std::optional<QPoint> pressedAt_;
};

// A stage as a rounded tile.
class StageTile : public QFrame {
public:
    explicit StageTile(QWidget* parent) : QFrame(parent)
    {
        setObjectName("stageTile");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& k = currentAppTheme().colors;
        p.setPen(QPen(k.outlineVariant, 1));
        p.setBrush(k.surfaceContainerLow);
        // Half a pixel in on each side, so the 1 px outline lies on whole pixels and is not cut at
        // the edge: a width of 100 is drawn from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

void clearLayout(QVBoxLayout* layout)
{
    // Deferred: a tile may go while one of its own buttons is still being clicked.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until it is deleted the widget remains a child of its container, so it is hidden now
            // or it would show among the new tiles.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// The middle stages, the only place a stage can be dropped. A drop becomes a move through
// the screen, which keeps the stage rules; the list itself never reorders anything.
class StageDropList : public QWidget {
public:
    StageDropList(std::function<std::optional<Workflow>()> list,
                  std::function<void(std::size_t, std::size_t)> move, QWidget* parent)
        : QWidget(parent), list_(std::move(list)), move_(std::move(move))
    {
        setObjectName("middleStages");
        setAcceptDrops(true);
        layout_ = new QVBoxLayout(this);
        // Room above the first and below the last tile for the drop line.
        layout_->setContentsMargins(0, kSpacing / 2 + 2, 0, kSpacing / 2 + 2);
        layout_->setSpacing(kSpacing);
    }

    QVBoxLayout* tiles() const { return layout_; }

    // Runs one drag of the stage at `index`; queued, so the press that began it has ended its
    // handling first and tiles may be rebuilt meanwhile.
    void beginDrag(std::size_t index, const std::string& id, QWidget* tile)
    {
        // The picture is taken now, because the tile may have been replaced by the time the queued
        // call runs.
        const QPixmap look = tile->grab();
        QMetaObject::invokeMethod(
            this,
            [this, index, id, look] {
                runGuarded([&] {
                    // The list is the source of the drag, not the tile, as exec goes on handling
                    // events in which tiles can be replaced.
                    auto* drag = new QDrag(this);
                    drag->setMimeData(makeStageDragData(index, id));
                    drag->setPixmap(look);
                    // The pixmap's height is in device pixels and the hot spot in logical ones:
                    // 112 at a ratio of 2 gives 112 / 2 / 2 = 28, the middle of a 56 px tile.
                    drag->setHotSpot(QPoint(24, look.height() / 2 / std::max<qreal>(1, look.devicePixelRatio())));
                    drag->exec(Qt::MoveAction, Qt::MoveAction);
                    // A cancelled drag brings no drop, so the line is cleared here too.
                    gap_.reset();
                    update();
                });
            },
            Qt::QueuedConnection);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { track(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { track(e); }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        gap_.reset();
        update();
    }
    void dropEvent(QDropEvent* e) override
    {
        gap_.reset();
        update();
        const auto target = targetOf(e->mimeData(), e->position().y());
        // The target is worked out anew from the drop itself, since the list may have changed
        // after the last move event.
        if (!target) {
            e->ignore();
            return;
        }
        e->setDropAction(Qt::MoveAction);
        e->accept();
        // After the drop is delivered: the move rebuilds the tiles.
        const auto [from, to] = *target;
        QMetaObject::invokeMethod(this, [this, from, to] { runGuarded([&] { move_(from, to); }); },
                                  Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!gap_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentAppTheme().colors.primary);
        const int y = gapY(*gap_);
        p.drawRoundedRect(QRectF(4, y - 1.5, width() - 8, 3), 1.5, 1.5);
    }

private:
    static constexpr int kSpacing = 8;

    // Read from the layout rather than from the child widgets, because replaced tiles stay
    // children until their deletion.
    std::vector<QWidget*> tileWidgets() const
    {
        std::vector<QWidget*> out;
        for (int i = 0; i < layout_->count(); ++i)
            if (QWidget* w = layout_->itemAt(i)->widget())
                out.push_back(w);
        return out;
    }

    // The gap between tiles nearest to y: 0 above the first, n below the last.
    std::size_t gapAt(qreal y) const
    {
        // Counts the tiles whose centre lies above y. With 56 px tiles from y = 6, 8 px apart, the
        // centres are at 33, 97 and 161, so y = 100 gives gap 2.
        std::size_t gap = 0;
        for (QWidget* w : tileWidgets())
            if (y > w->geometry().center().y())
                ++gap;
        return gap;
    }

    int gapY(std::size_t gap) const
    {
        // Halfway between two tiles: with the first tile from 6 to 61, gap 1 gives 61 + 1 + 4 =
        // 66, where the 1 is there because bottom() names the last row inside the tile. Gap 0
        // gives 6 - 4 = 2, so the 3 px line, from 0.5 to 3.5, fits in the top margin.
        const auto widgets = tileWidgets();
        if (widgets.empty())
            return height() / 2;
        if (gap == 0)
            return widgets.front()->geometry().top() - kSpacing / 2;
        return widgets[std::min(gap, widgets.size()) - 1]->geometry().bottom() + 1 + kSpacing / 2;
    }

    // The whole-list move a drop of this data at height y asks for, or none when the data is
    // not a middle stage of the list as it stands.
    std::optional<std::pair<std::size_t, std::size_t>> targetOf(const QMimeData* data, qreal y) const
    {
        const auto dragged = readDragData(data);
        const auto list = list_();
        if (!dragged || !list)
            return std::nullopt;
        const auto& stages = list->stages;
        const std::size_t n = stages.size();
        // Index 0 and the last two places are off limits: of five stages, 1 and 2 can be moved.
        // The id must still be at its index, or the list has changed since the drag began.
        if (n < 3 || dragged->index < 1 || dragged->index + 2 >= n || stages[dragged->index].id != dragged->id ||
            isFixedStage(dragged->id))
            return std::nullopt;
        const std::size_t row = dragged->index - 1;
        const std::size_t gap = gapAt(y);
        // Taking the stage out closes its row, so a gap below it counts one less. Row 0 dropped in
        // gap 2 goes to place 1 and whole-list index 2; row 2 in gap 0 goes to place 0, index 1.
        // The gaps on either side of its own row leave it where it was.
        const std::size_t place = gap > row ? gap - 1 : gap;
        return std::pair{dragged->index, place + 1};
    }

    template <class E>
    void track(E* e)
    {
        const auto target = targetOf(e->mimeData(), e->position().y());
        if (!target) {
            e->ignore();
            return;
        }
        gap_ = gapAt(e->position().y());
        e->setDropAction(Qt::MoveAction);
        e->accept();
        update();
    }

    std::function<std::optional<Workflow>()> list_;
    std::function<void(std::size_t, std::size_t)> move_;
    QVBoxLayout* layout_;
    std::optional<std::size_t> gap_;
};

// Shows the dialog and returns at once; done is called later, when the dialog finishes: with the
// trimmed name after OK, which may be empty, or with nothing after Cancel or Escape. The dialog
// deletes itself on closing, so a caller that keeps the pointer must notice that.
QDialog* showStageNameDialog(QWidget* parent, const QString& title, const QString& start,
                             std::function<void(std::optional<std::string>)> done)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("stageNameDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(360);

    auto* col = dialogColumn(dialog, title, 16);
    auto* field = new QLineEdit(start, dialog);
    field->setObjectName("stageNameField");
    field->setAccessibleName(title);
    field->setMinimumHeight(kControlHeight);
    col->addWidget(field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(space::sm);
    buttons->addStretch();
    auto* cancel = textButton(QStringLiteral("Cancel"), "cancelButton", dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName("okButton");
    ok->setProperty("vpFill", "primary");
    ok->setAutoDefault(false);
    // Enter in the name presses it.
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);

    auto result = std::make_shared<std::optional<std::string>>();
    // The first OK counts; a second one finds the result set. The name is stored before accept,
    // because accept emits finished at once and that handler reads it.
    auto accept = [dialog, field, result] {
        if (result->has_value())
            return;
        *result = field->text().trimmed().toStdString();
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, guarded(accept));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     guarded([result, done = std::move(done)](int) { done(*result); }));

    field->setFocus();
    dialog->open();
    return dialog;
}

OrderStagesScreen::OrderStagesScreen(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("orderStagesScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("titleBar");
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(space::sm, space::sm, space::lg, space::sm);
    barRow->setSpacing(space::sm);
    auto* back = iconButton("arrow_back", QStringLiteral("Back"), "backButton", bar);
    back->setIcon(icon("arrow_back", ThemeRole::onSurface));
    connect(back, &QToolButton::clicked, this, guarded([this] { leave(); }));
    barRow->addWidget(back);
    auto* title = new QLabel(QStringLiteral("Order stages"), bar);
    title->setObjectName("pageTitle");
    QFont titleFont = themeFont(TextStyle::headlineSmall);
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    save_ = textButton(QStringLiteral("Save"), "saveButton", bar);
    save_->setEnabled(false);
    connect(save_, &QPushButton::clicked, this, guarded([this] { save(); }));
    barRow->addWidget(save_);
    outer->addWidget(bar);

    QWidget* column = addCentredScrollColumn(outer, 640, QMargins(space::lg, space::sm, space::lg, space::xl)).column;

    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::sm);
    auto* intro = new QLabel(
        QStringLiteral("Every order starts at the first stage and ends at the last two. Add your own steps in "
                       "between (e.g. Washing, Ironing, Packaging) and drag to reorder them."),
        column);
    intro->setObjectName("introText");
    intro->setWordWrap(true);
    setTextRole(intro, TextRole::onSurfaceVariant);
    col->addWidget(intro);
    col->addSpacing(space::xs);

    head_ = new QWidget(column);
    head_->setObjectName("firstStage");
    headLayout_ = new QVBoxLayout(head_);
    headLayout_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(head_);

    middle_ = new StageDropList([this] { return working_; },
                                [this](std::size_t from, std::size_t to) { moveStage(from, to); }, column);
    col->addWidget(middle_);

    add_ = textButton(QStringLiteral("Add a stage"), "addStageButton", column);
    add_->setIcon(icon("add", ThemeRole::primary));
    add_->setIconSize(QSize(20, 20));
    add_->setEnabled(false);
    connect(add_, &QPushButton::clicked, this, guarded([this] { addStage(); }));
    col->addWidget(add_, 0, Qt::AlignLeft);

    tail_ = new QWidget(column);
    tail_->setObjectName("lastStages");
    tailLayout_ = new QVBoxLayout(tail_);
    tailLayout_->setContentsMargins(0, 0, 0, 0);
    tailLayout_->setSpacing(space::sm);
    col->addWidget(tail_);
    col->addStretch();

    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();
}

// Done in the body, as the dialog's finished handler uses working_, which is gone by the time the
// base class deletes child widgets.
OrderStagesScreen::~OrderStagesScreen()
{
    // A name dialog still open goes with the page without reporting back to it.
    if (dialog_) {
        dialog_->disconnect();
        delete dialog_.data();
    }
}

void OrderStagesScreen::refresh()
{
    // Watched before the early return, so the call that finds the settings still loading is
    // followed by another once they arrive.
    const auto& settings = scheduler_->watch(settingsProvider);
    // The copy is taken once, from the stored stages: a default list taken before the settings
    // arrived would overwrite the shop's own stages on "Save".
    if (working_ || settings.isLoading())
        return;
    std::optional<std::string> stored;
    if (settings.hasValue())
        if (auto it = settings.value().find("workflow"); it != settings.value().end())
            stored = it->second;
    setWorking(parseWorkflow(stored));
    save_->setEnabled(true);
    add_->setEnabled(true);
}

// The one way the list is replaced: tiles carry indexes, so a new list without new tiles would
// leave buttons acting on the wrong stage.
void OrderStagesScreen::setWorking(Workflow workflow)
{
    working_ = std::move(workflow);
    showTiles();
}

void OrderStagesScreen::showTiles()
{
    clearLayout(headLayout_);
    clearLayout(middle_->tiles());
    clearLayout(tailLayout_);
    if (!working_)
        return;
    // With five stages, 0 goes to the head, 1 and 2 to the middle, 3 and 4 to the tail. The test
    // adds 2 to i, because n - 2 would wrap around for an unsigned n below 2.
    const std::size_t n = working_->stages.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0)
            headLayout_->addWidget(makeTile(i, head_));
        else if (i + 2 >= n)
            tailLayout_->addWidget(makeTile(i, tail_));
        else
            middle_->tiles()->addWidget(makeTile(i, middle_));
    }
    middle_->setVisible(middle_->tiles()->count() > 0);
}

QWidget* OrderStagesScreen::makeTile(std::size_t index, QWidget* parent)
{
    // A reference into working_, good for building the tile but not for later; the handlers take
    // the index and a copy of the id instead.
    const WorkflowStage& stage = working_->stages[index];
    // Fixed goes by the stage's id, not its position; such a stage gets a lock in place of the
    // grip and no remove button.
    const bool fixed = isFixedStage(stage.id);
    auto* tile = new StageTile(parent);
    tile->setProperty("stageId", QString::fromStdString(stage.id));
    tile->setProperty("fixed", fixed);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(space::md, space::sm, space::sm, space::sm);
    row->setSpacing(space::md);
    if (fixed) {
        auto* lock = new IconMark("lock", 24, tile);
        lock->setObjectName("lockMark");
        row->addWidget(lock);
    } else {
        const std::string id = stage.id;
        row->addWidget(new DragHandle([this, index, id, tile] { middle_->beginDrag(index, id, tile); }, tile));
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(space::xxs);
    auto* name = new QLabel(tile);
    name->setObjectName("stageName");
    name->setTextFormat(Qt::PlainText);
    name->setText(QString::fromStdString(stage.name));
    name->setWordWrap(true);
    texts->addWidget(name);
    if (fixed) {
        auto* note = new QLabel(QStringLiteral("Always included (can rename)"), tile);
        note->setObjectName("stageNote");
        note->setFont(themeFont(TextStyle::small));
        setTextRole(note, TextRole::onSurfaceVariant);
        texts->addWidget(note);
    }
    row->addLayout(texts, 1);
    auto* rename = iconButton("edit", QStringLiteral("Rename"), "renameButton", tile);
    connect(rename, &QToolButton::clicked, this, guarded([this, index] { renameAt(index); }));
    row->addWidget(rename);
    if (!fixed) {
        auto* remove = iconButton("delete", QStringLiteral("Remove"), "removeButton", tile);
        connect(remove, &QToolButton::clicked, this, guarded([this, index] { removeAt(index); }));
        row->addWidget(remove);
    }
    tile->setMinimumHeight(56);
    return tile;
}

bool OrderStagesScreen::moveStage(std::size_t from, std::size_t to)
{
    if (!working_)
        return false;
    Workflow moved = moveMiddleStage(*working_, from, to);
    if (moved == *working_)
        return false;
    setWorking(std::move(moved));
    return true;
}

void OrderStagesScreen::renameAt(std::size_t index)
{
    if (!working_ || index >= working_->stages.size() || (dialog_ && dialog_->isVisible()))
        return;
    const WorkflowStage stage = working_->stages[index];
    dialog_ = showStageNameDialog(this, QStringLiteral("Rename stage"), QString::fromStdString(stage.name),
                                  [this, index, id = stage.id](std::optional<std::string> name) {
                                      // The list may differ from the one the dialog was opened
                                      // for, so index and id are checked again before the rename.
                                      // A cancelled or empty name changes nothing.
                                      if (!name || name->empty() || !working_ ||
                                          index >= working_->stages.size() || working_->stages[index].id != id)
                                          return;
                                      setWorking(renameStage(*working_, index, *name));
                                  });
}

void OrderStagesScreen::removeAt(std::size_t index)
{
    if (!working_)
        return;
    setWorking(removeStage(*working_, index));
}

void OrderStagesScreen::addStage()
{
    if (!working_ || (dialog_ && dialog_->isVisible()))
        return;
    dialog_ = showStageNameDialog(this, QStringLiteral("New stage (e.g. Ironing)"), QString(),
                                  [this](std::optional<std::string> name) {
                                      if (!name || name->empty() || !working_)
                                          return;
                                      const std::int64_t now = container_.read(clockProvider)->nowMs();
                                      // The qualified name reaches the free function; inside the
                                      // class, addStage alone means this member.
                                      setWorking(vp::shell::addStage(*working_, *name, now));
                                  });
}

void OrderStagesScreen::save()
{
    if (!working_ || saving_)
        return;
    // Set until afterSave, so a second write cannot start while one is running.
    saving_ = true;
    save_->setEnabled(false);
    const auto actor = container_.read(currentUserProvider)->state();
    // The task takes a copy of the list, so edits made while it runs are not part of the write.
    container_.read(db::databaseProvider)
        ->run([actor, list = *working_](sql::Connection& c) { saveOrderStages(c, actor, list); })
        .then(QCoreApplication::instance(), whileAlive(this, guarded([this](QFuture<void> written) { afterSave(written); })));
}

void OrderStagesScreen::afterSave(QFuture<void>& written)
{
    saving_ = false;
    save_->setEnabled(true);
    try {
        // The future is already finished; the call is there to rethrow what the task threw. A
        // PermissionError is shown and the page stays. Anything else goes on to the guard, with
        // neither the message nor the leave below.
        written.waitForFinished();
    } catch (const PermissionError& e) {
        showMessage(this, e.what());
        return;
    }
    showMessage(this, "Order stages saved");
    leave();
}

// Does nothing unless this page is on top, so a late save cannot close a page opened over it.
// Unsaved changes are dropped without a question.
void OrderStagesScreen::leave()
{
    if (auto* nav = navigator(); nav && nav->current() == this)
        nav->pop();
}

} // namespace vp::shell::ui
