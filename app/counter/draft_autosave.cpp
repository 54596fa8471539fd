/*
 * Delays and then performs the write of an unfinished order. Each scheduled save restarts a
 * one-shot timer, so a burst of changes ends in a single callback. The save turns the state into a
 * draft and its text, compares that with state.lastSavedJson and hands a copy of the draft to the
 * database worker. A continuation turns the outcome into a result, and after a failure may clear
 * lastSavedJson.
 */
#include "counter/draft_autosave.h"

#include "counter/order_drafts.h"
#include "shell/problem_log.h"

#include <QPointer>

#include <memory>

namespace vp::counter {

QtAutosaveTimer::QtAutosaveTimer()
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The callback is moved out before it runs, so it may call start() again without
        // overwriting the function being executed.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire)
            fire();
    });
}

void QtAutosaveTimer::start(int ms, std::function<void()> fire)
{
    timer_.stop();
    fire_ = std::move(fire);
    timer_.start(ms);
}

void QtAutosaveTimer::cancel()
{
    timer_.stop();
    fire_ = nullptr;
}

bool QtAutosaveTimer::isPending() const
{
    return timer_.isActive();
}

void scheduleDraftSave(const NewOrderScreenState& state, AutosaveTimer& timer, std::function<void()> saveDraft)
{
    if (state.addingItems() || state.done)
        return;
    timer.cancel();
    timer.start(kDraftSaveDelayMs, std::move(saveDraft));
}

QFuture<DraftSaveResult> saveDraft(NewOrderScreenState& state, const CounterInputs& inputs, sql::Database& db,
                                   QObject* context, DraftSaveMode mode)
{
    if (state.addingItems())
        return QtFuture::makeReadyFuture(DraftSaveResult{});
    const OrderDraft draft = buildDraft(state, inputs);
    const std::string text = draftJsonText(draft);
    if (mode == DraftSaveMode::ifChanged && state.lastSavedJson == text)
        return QtFuture::makeReadyFuture(DraftSaveResult{});
    state.lastSavedJson = text;

    const bool empty = draft.isEmpty();
    const DraftSaveOutcome done = empty ? DraftSaveOutcome::deleted : DraftSaveOutcome::written;
    // The continuation holds the state by reference; this pointer turns null when the context is
    // destroyed, so it must be tested before the state is touched.
    QPointer<QObject> owner = context;
    return db
        .run([draft, empty](sql::Connection& c) {
            if (empty)
                deleteDraftRow(c, draft.id);
            else
                saveDraftRow(c, draft);
        })
        .then(&db, [&state, owner, text, done](QFuture<void> write) {
            try {
                // Rethrows the worker's exception here, where it becomes a failed result instead
                // of reaching the caller.
                write.waitForFinished();
                return DraftSaveResult{done, {}};
            } catch (...) {
                const std::string error = shell::describeError(std::current_exception());
                shell::writeLog("new order", "The unfinished order could not be saved: " + error);
                // A newer text may already be on its way; only the text that failed is forgotten.
                if (owner && state.lastSavedJson == text)
                    state.lastSavedJson.reset();
                return DraftSaveResult{DraftSaveOutcome::failed, error};
            }
        });
}

} // namespace vp::counter
