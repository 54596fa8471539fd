/*
 * Follows an unfinished order from a change on the screen to its row in the database and back. A
 * change arms a timer through scheduleDraftSave; when the timer fires, saveDraft compares the
 * draft's JSON with state.lastSavedJson and then writes, deletes or does nothing. That remembered
 * text is what makes a repeated build cheap, and a failed write has to clear it so that the next
 * attempt is not skipped. Most tests use a hand-driven timer with a real database, so the pause is
 * under control while the storage is genuine.
 */
#include "counter/draft_autosave.h"

#include "counter/counter_test_support.h"
#include "counter/order_drafts.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QObject>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
using vp::test::await;
using vp::test::pumpUntil;

// Fires only when the test says the pause has passed.
class FakeTimer final : public AutosaveTimer {
public:
    // A new start replaces the waiting callback, so a run of changes leaves one callback to fire.
    // The delay is only recorded, never waited for.
    void start(int ms, std::function<void()> fire) override
    {
        ++starts;
        lastMs = ms;
        fire_ = std::move(fire);
    }
    void cancel() override { fire_ = nullptr; }
    bool isPending() const override { return static_cast<bool>(fire_); }
    void elapse()
    {
        // The callback is moved out and the member cleared before the call. The timer is then no
        // longer pending while the callback runs, and a callback that starts it again does not
        // have its new one wiped. The explicit null is needed because a moved-from std::function
        // is left in an unspecified state.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire)
            fire();
    }

    int starts = 0;
    int lastMs = 0;

private:
    std::function<void()> fire_;
};

class DraftAutosaveTest : public ::testing::Test {
protected:
    // The shop takes its start time from the app's clock, so app must stay declared before shop:
    // members are built in order of declaration.
    DraftAutosaveTest() : shop(app.clock.nowMs())
    {
        state.customer = customer();
        state.draftId = "draft-1";
        state.lines = {line("shirt", 2)};
    }

    // What the screen does on every change and build.
    void changed()
    {
        // The callback reads the state when it fires, not when it is scheduled, so it saves the
        // latest text. It waits for the save to finish, which means the outcome is already in
        // results when elapse returns.
        scheduleDraftSave(state, timer, [this] {
            results.push_back(await(saveDraft(state, shop.inputs, app.database().db(), &screen)).outcome);
        });
    }

    std::vector<db::OrderDraftRow> rows()
    {
        return app.query<std::vector<db::OrderDraftRow>>(
            [](sql::Connection& c) { return c.select<db::OrderDraftRow>(); });
    }

    vp::test::AppFixture app;
    CounterShop shop;
    QObject screen;
    FakeTimer timer;
    NewOrderScreenState state;
    std::vector<DraftSaveOutcome> results;
};

TEST_F(DraftAutosaveTest, OneWritePerPauseAndNoneForAnUnchangedRebuild)
{
    // Four letters restart the timer four times but leave a single callback, and so a single
    // write.
    for (const char key : std::string("Call")) {
        state.notes += key;
        changed();
    }
    EXPECT_EQ(timer.starts, 4);
    EXPECT_EQ(timer.lastMs, 600);
    EXPECT_TRUE(results.empty()) << "nothing is written while typing";

    timer.elapse();
    ASSERT_EQ(results, (std::vector{DraftSaveOutcome::written}));
    auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].data, draftJsonText(buildDraft(state, shop.inputs)));
    EXPECT_EQ(state.lastSavedJson, stored[0].data);

    // The clock moves first so that a needless second write would show up as a different time in
    // the row.
    app.clock.advance(10'000);
    changed(); // a rebuild that changes nothing
    // The timer is armed and fires even for an identical draft; the comparison happens in
    // saveDraft, which answers unchanged.
    timer.elapse();
    EXPECT_EQ(results.back(), DraftSaveOutcome::unchanged);
    EXPECT_EQ(rows(), stored) << "not even updated_at moves";
}

TEST_F(DraftAutosaveTest, RemovingTheLastLineDeletesTheRow)
{
    // A row has to exist first, otherwise there would be nothing to delete.
    changed();
    timer.elapse();
    ASSERT_EQ(rows().size(), 1u);
    state.lines.clear();
    changed();
    timer.elapse();
    EXPECT_EQ(results.back(), DraftSaveOutcome::deleted);
    EXPECT_TRUE(rows().empty());
}

TEST_F(DraftAutosaveTest, AScreenThatOnlySellsAPackageKeepsADraft)
{
    state.lines.clear();
    // The package sale alone makes the draft worth keeping. Without it, an order with no lines
    // would have its row deleted, as in the test above.
    state.sellPackageId = "def-1";
    changed();
    timer.elapse();
    ASSERT_EQ(rows().size(), 1u);
    const auto drafts = app.query<std::vector<OrderDraft>>([](sql::Connection& c) { return readOrderDrafts(c); });
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_TRUE(drafts[0].lines.empty());
}

TEST_F(DraftAutosaveTest, NoDraftWhileAddingItemsOrOnceDone)
{
    state.addToOrderId = "order-1";
    changed();
    EXPECT_EQ(timer.starts, 0);
    // The timer is bypassed here to show that saveDraft makes the same check itself, and does not
    // rely on the scheduling step to hold it back.
    EXPECT_EQ(await(saveDraft(state, shop.inputs, app.database().db(), &screen)).outcome, DraftSaveOutcome::unchanged);

    // The order id is cleared so that the done flag is the only thing left to stop the save.
    state.addToOrderId.reset();
    state.done = true;
    changed();
    EXPECT_EQ(timer.starts, 0);
    EXPECT_TRUE(rows().empty());
}

TEST_F(DraftAutosaveTest, ARestoredDraftIsNotWrittenAgainUntilSomethingChanges)
{
    NewOrderScreenState fresh;
    restoreDraft(fresh, buildDraft(state, shop.inputs));
    // The customer is put back by hand, so that the next draft is built from the same content as
    // the first.
    fresh.customer = state.customer;
    state = fresh;
    changed();
    timer.elapse();
    EXPECT_EQ(results, (std::vector{DraftSaveOutcome::unchanged}));
    // No row was ever written, so "unchanged" can only come from the text remembered on restoring,
    // not from a look at the table.
    EXPECT_TRUE(rows().empty());
}

TEST_F(DraftAutosaveTest, TheFeesAndDepositComeBackFromTheStoredDraft)
{
    state.orderType = "both";
    state.pickupFee = 505;
    state.deliveryFee = 1250;
    state.deposit = 1000;
    state.depositMethod = "pos";
    changed();
    timer.elapse();
    ASSERT_EQ(results, (std::vector{DraftSaveOutcome::written}));

    // Reading through the table, rather than reusing the built draft, proves that each value
    // survives both storing and parsing.
    const auto drafts = app.query<std::vector<OrderDraft>>([](sql::Connection& c) { return readOrderDrafts(c); });
    ASSERT_EQ(drafts.size(), 1u);
    NewOrderScreenState resumed;
    restoreDraft(resumed, drafts[0]);
    EXPECT_EQ(resumed.orderType, "both");
    EXPECT_EQ(resumed.pickupFee, 505);
    EXPECT_EQ(resumed.deliveryFee, 1250);
    EXPECT_EQ(resumed.deposit, 1000);
    EXPECT_EQ(resumed.depositMethod, "pos");
    // Resumed as it was stored: nothing to write again.
    resumed.customer = state.customer;
    state = resumed;
    changed();
    timer.elapse();
    EXPECT_EQ(results, (std::vector{DraftSaveOutcome::written, DraftSaveOutcome::unchanged}));
}

TEST_F(DraftAutosaveTest, AFailedWriteIsReportedAndTriedAgain)
{
    // The trigger makes every insert into the drafts table abort with a known message, which the
    // result and the log must both carry.
    app.query<int>([](sql::Connection& c) {
        c.execute(
            "CREATE TRIGGER no_drafts BEFORE INSERT ON order_drafts BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        return 0;
    });
    // Capturing starts before the save, so the line logged on failure is caught.
    vp::test::ConsoleCapture console;
    const DraftSaveResult failed = await(saveDraft(state, shop.inputs, app.database().db(), &screen));
    EXPECT_EQ(failed.outcome, DraftSaveOutcome::failed);
    EXPECT_NE(failed.error.find("disk is full"), std::string::npos) << failed.error;
    EXPECT_EQ(state.lastSavedJson, std::nullopt) << "forgotten, so the next autosave writes";
    bool logged = false;
    for (const auto& l : vp::test::ConsoleCapture::lines())
        logged = logged ||
                 l.find("[new order] The unfinished order could not be saved: disk is full") != std::string::npos;
    EXPECT_TRUE(logged);

    app.query<int>([](sql::Connection& c) {
        c.execute("DROP TRIGGER no_drafts");
        return 0;
    });
    // The same text is written now only because the failure cleared lastSavedJson. The direct call
    // above did not go through changed(), so results holds just this one outcome.
    changed(); // nothing changed on the screen
    timer.elapse();
    EXPECT_EQ(results, (std::vector{DraftSaveOutcome::written}));
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(DraftAutosaveTest, KeepAsDraftWritesEvenWhenTheTextWasSentBefore)
{
    app.query<int>([](sql::Connection& c) {
        c.execute(
            "CREATE TRIGGER no_drafts BEFORE INSERT ON order_drafts BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        return 0;
    });
    // An autosave is on its way and will fail; "Keep as draft" asks at once with the same text.
    auto autosave = saveDraft(state, shop.inputs, app.database().db(), &screen);
    // The second save starts before the first has been awaited. In the ordinary mode it could find
    // its text already noted as sent and answer unchanged, although that write is about to fail;
    // DraftSaveMode::always makes it try for itself.
    auto keep = saveDraft(state, shop.inputs, app.database().db(), &screen, DraftSaveMode::always);
    EXPECT_EQ(await(autosave).outcome, DraftSaveOutcome::failed);
    const DraftSaveResult kept = await(keep);
    EXPECT_EQ(kept.outcome, DraftSaveOutcome::failed) << "the page must not say it was kept";
    EXPECT_EQ(state.lastSavedJson, std::nullopt);

    app.query<int>([](sql::Connection& c) {
        c.execute("DROP TRIGGER no_drafts");
        return 0;
    });
    EXPECT_EQ(await(saveDraft(state, shop.inputs, app.database().db(), &screen, DraftSaveMode::always)).outcome,
              DraftSaveOutcome::written);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(DraftAutosaveTest, TheRealTimerFiresOnceAfterThePause)
{
    QtAutosaveTimer real;
    int fired = 0;
    // Scheduling twice must leave one shot: the second call replaces the first.
    scheduleDraftSave(state, real, [&] { ++fired; });
    scheduleDraftSave(state, real, [&] { ++fired; });
    EXPECT_TRUE(real.isPending());
    ASSERT_TRUE(pumpUntil([&] { return fired > 0; }, 3000));
    // Waiting 700 ms, longer than the 600 ms pause, gives a wrongly kept second shot time to show
    // itself.
    vp::test::pumpEvents(700);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(real.isPending());
}

TEST_F(DraftAutosaveTest, TheProviderListsNewestFirst)
{
    std::vector<std::vector<std::string>> seen;
    // Values without data are skipped, so seen holds only real lists.
    auto sub = app.container.listen<OrderDraftsValue>(orderDraftsProvider, [&](const OrderDraftsValue& v) {
        if (!v.hasValue())
            return;
        std::vector<std::string> ids;
        for (const auto& d : v.value())
            ids.push_back(d.id);
        seen.push_back(ids);
    });
    app.container.read(orderDraftsProvider);
    // The first list has to arrive before seen.back() is used, since back() on an empty vector is
    // undefined.
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    EXPECT_TRUE(seen.back().empty());

    OrderDraft first = buildDraft(state, shop.inputs);
    first.id = "first";
    OrderDraft second = first;
    second.id = "second";
    app.query<int>([&](sql::Connection& c) {
        saveDraftRow(c, first);
        return 0;
    });
    // Five seconds between the two saves set the rows apart in time, which gives "newest" a
    // meaning.
    app.clock.advance(5000);
    app.query<int>([&](sql::Connection& c) {
        saveDraftRow(c, second);
        return 0;
    });
    // Nobody asks the provider to refresh, so the new list shows that it follows changes to the
    // table. Waiting for two entries allows for a list with only the first one coming in between.
    ASSERT_TRUE(pumpUntil([&] { return seen.back().size() == 2; }));
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"second", "first"}));
}

} // namespace
} // namespace vp::counter
