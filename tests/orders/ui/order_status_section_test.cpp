/*
 * Shows an order's status section on a small page and checks its chips, lines, title and
 * next-stage button for different orders, workflows and speeds. A test usually builds details with
 * at(), hands them to show(), then reads the widgets through chips(), title() and next(). Later
 * changes go in through setDetails() or a changed setting, which the existing section must pick up
 * itself. Clicks are checked against the stored order, since the stage change runs while events
 * are pumped.
 */
#include "orders/ui/order_status_section.h"

#include "orders/ui/stage_flow.h"
#include "shell/formatters.h"
#include "shell/speeds.h"
#include "stage_test_support.h"

#include <QVBoxLayout>

namespace vp::orders::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;

struct StatusSection : ::testing::Test, test::StageShop {
    StatusSection()
    {
        // The host window is the parent, so Qt deletes the page and any section on it together
        // with the window.
        page = new QWidget(&host.window);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(24, 16, 24, 16);
        // The stretch stays last because sections are inserted at index 0; it takes the spare
        // height so that the section isn't pulled taller.
        col->addStretch();
        page->resize(560, 320);
        page->show();
    }
    // Replaces the section with a new one, so chip, button and label pointers taken from the
    // earlier section are dangling after this call. The first call deletes a null pointer, which
    // does nothing.
    OrderStatusSection* show(const OrderDetails& details)
    {
        delete section;
        section = new OrderStatusSection(app.container, details, page);
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, section);
        pumpEvents(10);
        return section;
    }
    // (name, done) of each chip, in order.
    std::vector<std::pair<std::string, bool>> chips()
    {
        std::vector<std::pair<std::string, bool>> out;
        for (auto* chip : section->stageChips())
            out.emplace_back(chip->text().toStdString(), chip->property("vpDone").toBool());
        return out;
    }
    std::string title() { return section->findChild<QLabel*>("sectionCardTitle")->text().toStdString(); }
    // Gives an empty string when there is no next-stage button, which is how the tables express
    // the last stage.
    std::string next()
    {
        auto* b = section->nextStageButton();
        return b ? b->text().toStdString() : "";
    }
    // Stores an order at the given status, then sets the due time on the returned details only.
    // The default offset of 86,400,000 ms is one day ahead, so an order isn't overdue unless a
    // test passes a negative offset.
    OrderDetails at(const std::string& status, std::int64_t dueOffsetMs = 86'400'000)
    {
        auto d = storeOrder(status, 2000);
        d.order.dueAt = sql::DateTime::fromMs(app.clock.nowMs() + dueOffsetMs);
        return d;
    }

    QWidget* page = nullptr;
    OrderStatusSection* section = nullptr;
};

TEST_F(StatusSection, ChipsLinesAndTheNextStageFollowTheStatus)
{
    using Chips = std::vector<std::pair<std::string, bool>>;
    struct Case {
        const char* status;
        Chips chips;
        std::string next;
    };
    // Drying has no chip in this workflow, so its row equals the washing one: two chips done and
    // Mark ready next. A chip is done when its stage is at or before the order's.
    const std::vector<Case> cases = {
        {"received", {{"Received", true}, {"Washing", false}, {"Ready", false}, {"Collected", false}}, "Move to Washing"},
        {"washing", {{"Received", true}, {"Washing", true}, {"Ready", false}, {"Collected", false}}, "Mark ready"},
        {"drying", {{"Received", true}, {"Washing", true}, {"Ready", false}, {"Collected", false}}, "Mark ready"},
        {"ready", {{"Received", true}, {"Washing", true}, {"Ready", true}, {"Collected", false}}, "Customer collected"},
        {"collected", {{"Received", true}, {"Washing", true}, {"Ready", true}, {"Collected", true}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        show(at(c.status));
        EXPECT_EQ(chips(), c.chips);
        EXPECT_EQ(next(), c.next);
        if (!c.next.empty()) {
            EXPECT_EQ(section->nextStageButton()->height(), 48);
        }
        EXPECT_EQ(title(), "Status");
        const auto all = section->stageChips();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back()->toolTip(), "Move to Collected");
    }
}

TEST_F(StatusSection, TheDueLineSaysOverdueOnlyWhileTheOrderIsWorkedOn)
{
    struct Case {
        const char* status;
        std::int64_t dueOffsetMs;
        bool overdue;
    };
    // An offset of -60,000 is one minute past due. The ready row is just as late as the first
    // three, yet isn't overdue because the work is finished.
    const std::vector<Case> cases = {
        {"received", -60'000, true},   {"washing", -60'000, true}, {"drying", -60'000, true},
        {"received", 60'000, false},   {"ready", -60'000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.dueOffsetMs));
        const auto d = at(c.status, c.dueOffsetMs);
        show(d);
        auto* line = section->statusLine();
        EXPECT_EQ(line->text().toStdString(),
                  "Ready by " + shell::formatDateTime(d.order.dueAt) + (c.overdue ? " · OVERDUE" : ""));
        // Comparing the colour test with c.overdue checks both directions: late orders use the
        // error colour and the others must not.
        EXPECT_EQ(line->palette().color(QPalette::WindowText) == kit::currentAppTheme().colors.error, c.overdue);
    }
}

TEST_F(StatusSection, ACollectedOrderSaysHowAndWhen)
{
    auto d = at("collected");
    d.order.collectedAt = sql::DateTime::fromMs(app.clock.nowMs() - 3'600'000);
    d.order.collectedHow = "delivered";
    d.order.collectedName = "Sam";
    d.creatorName = "Bola";
    show(d);
    EXPECT_EQ(section->statusLine()->text().toStdString(),
              "Delivered " + shell::formatDateTime(*d.order.collectedAt) + " · by Sam");
    EXPECT_EQ(section->receivedLine()->text().toStdString(),
              "Received " + shell::formatDateTime(d.order.receivedAt) + " · Attendant: Bola");
    // With the optional fields empty, the line falls back to updatedAt for the time and drops the
    // name, and the received line drops its attendant part.
    d.order.collectedHow = "customer";
    d.order.collectedName = std::nullopt;
    d.order.collectedAt = std::nullopt;
    d.creatorName = std::nullopt;
    section->setDetails(d);
    EXPECT_EQ(section->statusLine()->text().toStdString(), "Collected " + shell::formatDateTime(d.order.updatedAt));
    EXPECT_EQ(section->receivedLine()->text().toStdString(), "Received " + shell::formatDateTime(d.order.receivedAt));
}

TEST_F(StatusSection, TheTitleNamesTheSpeedsAndTheWorkflowRebuildsIt)
{
    // Kept so that the last line can put the speeds back after this test has replaced them.
    const auto before = shell::currentSpeeds();
    setting("speeds", R"([{"id":"express","name":"Express","percent":50}])");
    auto d = at("received");
    d.items[0].speed = "express";
    show(d);
    EXPECT_EQ(title(), "Status · Express");

    setting("workflow", R"([{"id":"received","name":"Received"},{"id":"washing","name":"Washing"},)"
                        R"({"id":"ironing","name":"Ironing"},{"id":"ready","name":"Ready"},)"
                        R"({"id":"collected","name":"Collected"}])");
    // No setDetails() call comes before this wait: the changed workflow alone must rebuild the
    // chips, with Ironing third of five.
    EXPECT_TRUE(pumpUntil([&] { return section->stageChips().size() == 5; }));
    EXPECT_EQ(section->stageChips()[2]->text(), "Ironing");
    // Three stages: a removed stage sits at received.
    setting("workflow", R"([{"id":"received","name":"In"},{"id":"ready","name":"Ready"},)"
                        R"({"id":"collected","name":"Out"}])");
    // Washing isn't in the new workflow, so only In is done and the next step is ready.
    d.order.status = "washing";
    section->setDetails(d);
    EXPECT_TRUE(pumpUntil([&] { return section->stageChips().size() == 3; }));
    EXPECT_EQ(chips(), (std::vector<std::pair<std::string, bool>>{{"In", true}, {"Ready", false}, {"Out", false}}));
    EXPECT_EQ(next(), "Mark ready");
    setting("speeds", shell::speedsToJson(before));
}

TEST_F(StatusSection, ChipsAndTheButtonStartTheStageChange)
{
    const auto d = at("received");
    show(d);
    QTest::mouseClick(section->nextStageButton(), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return order(d.order.id).status == "washing"; }));
    // The stored status can change before the flow has ended. Waiting for the end lets the reload
    // see the final order and keeps the stageFlowRunning() check below from catching this first
    // flow.
    pumpUntil([&] { return !stageFlowRunning(d.order.id); });
    section->setDetails(load(d.order.id));
    EXPECT_EQ(next(), "Mark ready");
    // The chip of the stage it is at does nothing; a later chip moves it there.
    QTest::mouseClick(section->stageChips()[1], Qt::LeftButton);
    // Nothing should happen here, so there is no condition to wait for; events are pumped for a
    // fixed time to give a wrong flow the chance to start.
    pumpEvents(30);
    EXPECT_FALSE(stageFlowRunning(d.order.id));
    // Index 3 is Collected, two stages past washing, so a chip can skip a stage. Collecting asks
    // through a dialog first, which is rejected so that it doesn't stay open.
    QTest::mouseClick(section->stageChips()[3], Qt::LeftButton);
    auto* collect = waitForDialog("collectDialog");
    ASSERT_NE(collect, nullptr);
    collect->reject();
}

TEST_F(StatusSection, IsDrawnInFullInBothThemes)
{
    const auto before = shell::currentSpeeds();
    setting("speeds", R"([{"id":"express","name":"Express","percent":50}])");
    vp::test::inBothThemes([&](bool dark) {
        // Overdue, a named speed and an attendant together make the lines long, which is the hard
        // case for clipping. The collected state is only saved as a picture.
        auto d = at("washing", -60'000);
        d.items[0].speed = "express";
        d.creatorName = "Bola";
        show(d);
        EXPECT_EQ(vp::test::clippedTexts(page), std::vector<std::string>{});
        vp::test::saveShot(page, dark ? "status_section_dark" : "status_section_light");
        show(at("collected"));
        vp::test::saveShot(page, dark ? "status_section_collected_dark" : "status_section_collected_light");
    });
    setting("speeds", shell::speedsToJson(before));
}

} // namespace
} // namespace vp::orders::ui
