#pragma once

#include "platform/state/container.h"
#include "shell/workflow.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QMimeData;
class QPushButton;
class QVBoxLayout;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::shell::ui {

// A name dialog, opened at once (open(), window-modal over `parent`) and deleted when it
// closes: the title, one field starting with `start` and focused, "Cancel" and "OK"; Enter in
// the field acts as "OK". `done` gets the text trimmed (possibly empty) on "OK", nothing on
// "Cancel", Escape or closing.
QDialog* showStageNameDialog(QWidget* parent, const QString& title, const QString& start,
                             std::function<void(std::optional<std::string>)> done);

// What a dragged stage carries: its index in the whole list and its id, so a drop that no
// longer matches the list is refused.
inline constexpr const char* kStageDragMimeType = "application/x-vostrapine-stage";
QMimeData* makeStageDragData(std::size_t index, const std::string& stageId);

class StageDropList;

// The page that edits the shop's order stages. It works on a copy of the stored stages taken
// when they are first known; nothing is stored until "Save", and leaving drops the copy.
// Only the stages between "received" and the last two can be dragged, and only among
// themselves.
class OrderStagesScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderStagesScreen(state::Container& container, QWidget* parent = nullptr);
    ~OrderStagesScreen() override;

    // The list being edited; none until the stored stages have been read.
    const std::optional<Workflow>& workingList() const { return working_; }

    // Moves the stage at `from` to the place `to` (whole-list indexes), as a drop does. A move
    // of a fixed stage or to a place outside the middle stages is refused; true when the list
    // changed.
    bool moveStage(std::size_t from, std::size_t to);

    // Stores the working list; on success shows "Order stages saved" and leaves the page.
    void save();

private:
    void refresh();
    void showTiles();
    QWidget* makeTile(std::size_t index, QWidget* parent);
    void renameAt(std::size_t index);
    void removeAt(std::size_t index);
    void addStage();
    void setWorking(Workflow workflow);
    void leave();
    void afterSave(QFuture<void>& written);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    std::optional<Workflow> working_;
    bool saving_ = false;
    QPushButton* save_;
    QWidget* head_;
    QVBoxLayout* headLayout_;
    StageDropList* middle_;
    QPushButton* add_;
    QWidget* tail_;
    QVBoxLayout* tailLayout_;
    QPointer<QDialog> dialog_;
};

} // namespace vp::shell::ui
