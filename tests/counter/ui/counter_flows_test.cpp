/*
 * Drives the counter's dialogs for discount, package sale and ready-by time with clicks and typed
 * keys on real widgets. The functions under test return while their dialog is still to be
 * answered, so a test calls one, waits for the dialog by name, acts on it and then checks what was
 * written to the NewOrderScreenState. The callback passed along counts the reported changes: one
 * for an accepted choice, none for a cancelled dialog. CounterFlow holds the app, window, state
 * and inputs that these steps share.
 */
#include "counter/ui/counter_flows.h"

#include "counter/counter_test_support.h"
#include "kit/date_time_pickers.h"
#include "database/settings_store.h"
#include "kit/choice_row.h"
#include "support/dialog_test_support.h"
#include "pricing/discount_presets.h"
#include "shell/country_currency.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace vp::counter::ui {
namespace {

using vp::test::pumpUntil;

// A package that staff can sell. The active flag is what puts it on offer, so a test takes one off
// sale by setting it to false.
db::Package onSale(const std::string& id, const std::string& name, std::int64_t price)
{
    db::Package p{};
    p.id = id;
    p.name = name;
    p.price = price;
    p.days = 30;
    p.contents = R"([{"items":["shirt"],"count":10}])";
    p.services = "[]";
    p.active = true;
    return p;
}

struct CounterFlow : ::testing::Test {
    CounterFlow() : inputs(app.clock)
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        app.query<int>([](sql::Connection& c) {
            db::writeSetting(c, "discount_presets", R"([{"name":"Regular","percent":10},{"name":"Staff","amount":500}])");
            return 0;
        });
        // The stored presets reach the provider while events are pumped, so the fixture waits
        // until both are there; a dialog opened sooner could lack them. This is an EXPECT because
        // GoogleTest's ASSERT macros can't be used in a constructor.
        EXPECT_TRUE(pumpUntil([&] { return app.container.read(pricing::discountPresetsProvider).size() == 2; }));
        state.lines = {vp::counter::test::line("shirt", 1, std::nullopt, 1005)};
        host.window.show();
    }

    // The callback holds a pointer to the fixture, so it must not be called after the test has
    // ended.
    std::function<void()> counting()
    {
        return [this] { ++changes; };
    }
    // Gives null when the wait ends without the dialog. An ASSERT can't be used in a function that
    // returns a value, so callers check for null before they touch the result.
    QDialog* waitForDialog(const char* name)
    {
        EXPECT_TRUE(pumpUntil([&] { return host.dialog(name) != nullptr; })) << name;
        return host.dialog(name);
    }

    // The order of the members matters: they are built from the top and destroyed from the bottom.
    // keep exists before the constructor body sets the currency and outlives app and host, and app
    // has to precede inputs, which is initialised from its clock.
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::DialogHost host;
    NewOrderScreenState state;
    CounterInputs inputs;
    int changes = 0;
};

TEST_F(CounterFlow, ACashierPicksAPresetButTypesNoAmount)
{
    app.signIn(app.addUser("Bola", "cashier", "1234"));
    chooseDiscount(&host.window, app.container, state, inputs, counting());
    auto* dialog = waitForDialog("discountDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("otherAmountField"), nullptr);
    const auto presets = dialog->findChildren<kit::ChoiceRow*>("presetChoice");
    ASSERT_EQ(presets.size(), 2);
    // 10 percent of the line's 1005 is 100.5, shown rounded up to 101.
    EXPECT_EQ(presets[0]->findChild<QLabel*>("choiceSubtitle")->text(), "-₦101");
    // The click on the row is all it takes for a preset; the apply button belongs to the typed
    // amount.
    QTest::mouseClick(presets[0], Qt::LeftButton);
    ASSERT_TRUE(state.discountPreset.has_value());
    EXPECT_EQ(state.discountPreset->name, "Regular");
    EXPECT_EQ(changes, 1);
}

TEST_F(CounterFlow, AManagerTypesAnOtherAmountAndAnEmptyOneTakesTheDiscountAway)
{
    app.signIn(app.addUser("Chidi", "manager", "1234"));
    const struct {
        const char* typed;
        std::optional<pricing::DiscountPreset> expected;
    } cases[] = {
        {"250", pricing::DiscountPreset::other(250)},
        {"", std::nullopt},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.typed);
        // Both passes start with a discount already set, so 250 has something to replace and the
        // empty field something to take away.
        state.discountPreset = pricing::DiscountPreset{"Staff", std::nullopt, 500};
        chooseDiscount(&host.window, app.container, state, inputs, counting());
        auto* dialog = waitForDialog("discountDialog");
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>("otherAmountField");
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, tc.typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>("applyButton"), Qt::LeftButton);
        EXPECT_EQ(state.discountPreset, tc.expected);
        // Lets the event loop finish closing this dialog before the next pass looks for one of the
        // same name.
        vp::test::pumpEvents(10);
    }
    // The count is not reset between the passes, so 2 means one report for each, the removal
    // included.
    EXPECT_EQ(changes, 2);
}

TEST_F(CounterFlow, ClosingTheDiscountDialogChangesNothing)
{
    state.discountPreset = pricing::DiscountPreset{"Staff", std::nullopt, 500};
    chooseDiscount(&host.window, app.container, state, inputs, counting());
    auto* dialog = waitForDialog("discountDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    vp::test::pumpEvents(10);
    EXPECT_EQ(state.discountPreset->name, "Staff");
    EXPECT_EQ(changes, 0);
}

TEST_F(CounterFlow, SellingAPackageChoosesItOrSaysNoneIsOnSale)
{
    // With no definitions there is nothing to choose from, so a message takes the place of the
    // dialog. This call reports no change, which is why the count at the end of the test is 1.
    sellPackage(&host.window, state, inputs, counting());
    EXPECT_EQ(kit::SnackBarHost::of(&host.window)->currentText().toStdString(),
              "No packages yet. A manager can add them in Prices → Packages.");
    EXPECT_EQ(host.dialog("sellPackageDialog"), nullptr);

    auto stopped = onSale("def-old", "Old", 1000);
    stopped.active = false;
    inputs.packageDefinitions = {stopped, onSale("def-family", "Family", 20000)};
    // Marks the sale's row as unticked beforehand. Choosing a package has to clear the mark, or
    // the new package would be sold but not used on this order.
    state.skipPackages = {*state.saleCustomerPackageId};
    sellPackage(&host.window, state, inputs, counting());
    auto* dialog = waitForDialog("sellPackageDialog");
    ASSERT_NE(dialog, nullptr);
    const auto offers = dialog->findChildren<kit::ChoiceRow*>("packageChoice");
    ASSERT_EQ(offers.size(), 1) << "only packages staff can sell are offered";
    QTest::mouseClick(offers[0], Qt::LeftButton);
    EXPECT_EQ(state.sellPackageId, std::optional<std::string>("def-family"));
    EXPECT_TRUE(state.skipPackages.empty()) << "the new package starts ticked";
    EXPECT_EQ(changes, 1);
}

TEST_F(CounterFlow, APickedDayAndTimeBecomeTheReadyByTime)
{
    const auto shown = sql::DateTime::fromMs(app.clock.nowMs() + 2LL * 24 * 3600 * 1000);
    pickDueDate(&host.window, state, inputs, shown, counting());
    auto* day = waitForDialog("readyByDateDialog");
    ASSERT_NE(day, nullptr);
    // One day after the shown one, so the expected result can't come from the date the picker was
    // given to start with.
    const QDate picked = QDateTime::fromMSecsSinceEpoch(shown.ms).date().addDays(1);
    day->findChild<QCalendarWidget*>("readyByCalendar")->setSelectedDate(picked);
    QTest::mouseClick(day->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    auto* time = waitForDialog("readyByTimeDialog");
    ASSERT_NE(time, nullptr);
    time->findChild<QTimeEdit*>("readyByTime")->setTime(QTime(17, 45));
    QTest::mouseClick(time->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    // The minutes stay as picked, with no rounding to the hour, and the two dialogs together
    // report a single change.
    ASSERT_TRUE(state.dueOverride.has_value());
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(state.dueOverride->ms), QDateTime(picked, QTime(17, 45)));
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace vp::counter::ui
