#pragma once
// The autosave of the New order screen: a write of the draft after every pause of 600 ms that
// follows a change, none when nothing changed since the last write. The timer is an interface
// so that tests drive the pauses by hand; the screen uses QtAutosaveTimer.
#include "counter/new_order_state.h"
#include "platform/sql/database.h"

#include <QFuture>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

namespace vp::counter {

inline constexpr int kDraftSaveDelayMs = 600;

class AutosaveTimer {
public:
    virtual ~AutosaveTimer() = default;
    // Cancels a pending run and calls `fire` once, `ms` milliseconds from now.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

// A single-shot QTimer on the thread that makes it (the UI thread).
class QtAutosaveTimer final : public AutosaveTimer {
public:
    QtAutosaveTimer();
    void start(int ms, std::function<void()> fire) override;
    void cancel() override;
    bool isPending() const override;

private:
    QTimer timer_;
    std::function<void()> fire_;
};

// Restarts the pause before the next autosave; nothing while adding items to an existing order
// or once the screen is done.
void scheduleDraftSave(const NewOrderScreenState& state, AutosaveTimer& timer, std::function<void()> saveDraft);

enum class DraftSaveOutcome {
    unchanged, // the same text as the last write: nothing written
    written,   // the row was inserted or updated
    deleted,   // the draft was empty: its row was deleted
    failed,    // the write failed; the next autosave tries again
};

struct DraftSaveResult {
    DraftSaveOutcome outcome = DraftSaveOutcome::unchanged;
    std::string error; // the failure's text, for the problem log and a message
};

// ifChanged: the autosave. always: "Keep as draft", which must know that the row is stored even
// when the same text is still on its way from an autosave (that write may yet fail).
enum class DraftSaveMode { ifChanged, always };

// Writes the state's draft on the database worker when its text differs from the last one
// written (an empty draft deletes its row). The state is changed only on the UI thread: the
// text is noted before the write so that rebuilds meanwhile do not write it again, and cleared
// when the write fails so that the next autosave retries. `context` is the screen that owns the
// state; once it is gone the result is not delivered to the state. A failure is also logged
// under "new order".
QFuture<DraftSaveResult> saveDraft(NewOrderScreenState& state, const CounterInputs& inputs, sql::Database& db,
                                   QObject* context, DraftSaveMode mode = DraftSaveMode::ifChanged);

} // namespace vp::counter
