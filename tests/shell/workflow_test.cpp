/*
 * Checks the order stages from stored JSON to edited list and back. A reader turns the setting's
 * text into a workflow or falls back to the default, and the writer turns a workflow into text
 * that the reader accepts again. The edits are called as functions that return a new workflow, and
 * a refused edit is recognised by its result being equal to the input. The last test stores stages
 * through a database connection, where the actor's stored role and active flag decide.
 */
#include "shell/workflow.h"

#include "database/settings_store.h"
#include "shell/permissions.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace vp::shell {
namespace {

// Reduces a workflow to its ids, so a test about order does not depend on the names.
std::vector<std::string> ids(const Workflow& workflow)
{
    std::vector<std::string> out;
    for (const auto& stage : workflow.stages)
        out.push_back(stage.id);
    return out;
}

// Builds a workflow directly, without the reader's checks, so tests can use lists with a repeated
// id. Each name is derived from its id: "ready" becomes "Name of ready".
Workflow stagesOf(std::initializer_list<const char*> stageIds)
{
    Workflow workflow;
    for (const char* id : stageIds)
        workflow.stages.push_back({id, std::string("Name of ") + id});
    return workflow;
}

TEST(WorkflowReader, UsableStagesAreReadInStoredOrder)
{
    // Three stages is the fewest allowed; extra keys are ignored; odd names and repeated ids stay.
    EXPECT_EQ(parseWorkflow(R"([{"id":"received","name":"In"},{"id":"ready","name":"Done"},)"
                            R"({"id":"collected","name":"Gone","colour":"blue"}])"),
              (Workflow{{{"received", "In"}, {"ready", "Done"}, {"collected", "Gone"}}}));
    // Only the type of a name is checked, so an empty one is kept. Both "ironing" entries survive
    // as separate stages, in their stored places.
    EXPECT_EQ(parseWorkflow(R"([{"id":"received","name":""},{"id":"ironing","name":"Ironing"},)"
                            R"({"id":"ironing","name":"Again"},{"id":"ready","name":"Ready"},)"
                            R"({"id":"collected","name":"Collected"}])"),
              (Workflow{{{"received", ""},
                         {"ironing", "Ironing"},
                         {"ironing", "Again"},
                         {"ready", "Ready"},
                         {"collected", "Collected"}}}));
}

// A single bad element discards the whole list: no valid stage around it is kept, and nothing is
// repaired or reordered. To be accepted, a list starts with received and ends with ready, then
// collected, and each element is an object with a string id and a string name.
TEST(WorkflowReader, EveryFaultGivesTheWholeDefault)
{
    struct Case {
        const char* what;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty text", ""},
        {"not JSON", "received,ready,collected"},
        {"JSON null", "null"},
        {"object instead of array",
         R"({"received":"Received","ready":"Ready","collected":"Collected"})"},
        {"empty array", "[]"},
        {"only two stages", R"([{"id":"received","name":"R"},{"id":"collected","name":"C"}])"},
        {"first stage is not received",
         R"([{"id":"washing","name":"W"},{"id":"received","name":"R"},{"id":"ready","name":"Y"},)"
         R"({"id":"collected","name":"C"}])"},
        {"collected before ready",
         R"([{"id":"received","name":"R"},{"id":"collected","name":"C"},{"id":"ready","name":"Y"}])"},
        {"ready is not second-to-last",
         R"([{"id":"received","name":"R"},{"id":"ready","name":"Y"},{"id":"ironing","name":"I"},)"
         R"({"id":"collected","name":"C"}])"},
        {"last is not collected",
         R"([{"id":"received","name":"R"},{"id":"ready","name":"Y"},{"id":"collected","name":"C"},)"
         R"({"id":"ironing","name":"I"}])"},
        {"a name is a number",
         R"([{"id":"received","name":"R"},{"id":"ironing","name":7},{"id":"ready","name":"Y"},)"
         R"({"id":"collected","name":"C"}])"},
        {"an id is missing",
         R"([{"id":"received","name":"R"},{"name":"I"},{"id":"ready","name":"Y"},)"
         R"({"id":"collected","name":"C"}])"},
        {"an id is not a string",
         R"([{"id":"received","name":"R"},{"id":null,"name":"I"},{"id":"ready","name":"Y"},)"
         R"({"id":"collected","name":"C"}])"},
        {"an element is not an object",
         R"([{"id":"received","name":"R"},"ironing",{"id":"ready","name":"Y"},)"
         R"({"id":"collected","name":"C"}])"},
        {"cut-off JSON", R"([{"id":"received","name":"R"},{"id":"ready","name":"Y"},{"id":"coll)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseWorkflow(c.text), defaultWorkflow()) << c.what;
}

TEST(WorkflowWriter, WritesExactlyIdAndNameInStageOrder)
{
    EXPECT_EQ(workflowToJson(defaultWorkflow()),
              R"([{"id":"received","name":"Received"},{"id":"washing","name":"Washing"},)"
              R"({"id":"ready","name":"Ready"},{"id":"collected","name":"Collected"}])");

    // The quotes inside the first name must be escaped when written, or the text would not parse
    // and the reader would return the default instead of this workflow.
    const Workflow shop{{{"received", "Logged \"in\""},
                         {"stage_1700000000123", "Ironing"},
                         {"ready", "Ready to go"},
                         {"collected", "Picked up"}}};
    EXPECT_EQ(parseWorkflow(workflowToJson(shop)), shop);
}

TEST(WorkflowStatus, UnknownStatusStandsJustBeforeReady)
{
    // With five stages, ready stands at 3, so an unknown status counts as index 2. With three
    // stages, ready stands at 1 and the same rule gives index 0.
    const Workflow shop = stagesOf({"received", "washing", "ironing", "ready", "collected"});
    const Workflow bare = stagesOf({"received", "ready", "collected"});
    struct Case {
        // Points at the local workflows above, which therefore have to outlive the table.
        const Workflow* workflow;
        const char* status;
        std::size_t index;
        std::optional<std::string> next;
    };
    const Case cases[] = {
        {&shop, "received", 0, "washing"},
        {&shop, "ironing", 2, "ready"},
        {&shop, "ready", 3, "collected"},
        {&shop, "collected", 4, std::nullopt},
        {&shop, "packaging", 2, "ready"}, // removed stage: after the last own step
        {&bare, "washing", 0, "ready"},   // no own steps: at "received"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stageIndexForStatus(*c.workflow, c.status), c.index) << c.status;
        // The next stage is the one after the status's index, so "packaging" at 2 moves on to
        // ready at 3. The last stage has none, which is compared as an empty optional.
        const auto next = nextStage(*c.workflow, c.status);
        EXPECT_EQ(next ? std::optional(next->id) : std::nullopt, c.next) << c.status;
    }
}

TEST(WorkflowEdits, AddingPutsTheNewStageJustBeforeReady)
{
    // The number passed in becomes the end of the new id, so the id does not depend on the name
    // and stays the same after a rename.
    const auto added = addStage(defaultWorkflow(), "Ironing", 1700000000123);
    EXPECT_EQ(ids(added), (std::vector<std::string>{"received", "washing", "stage_1700000000123",
                                                    "ready", "collected"}));
    EXPECT_EQ(added.stages[2].name, "Ironing");
    // An empty name adds nothing, although the reader accepts empty names in stored text.
    EXPECT_EQ(addStage(defaultWorkflow(), "", 1), defaultWorkflow());
}

TEST(WorkflowEdits, RenamingKeepsTheIdAndFixedStagesStayFixed)
{
    const auto renamed = renameStage(defaultWorkflow(), 2, "Done");
    EXPECT_EQ(renamed.stages[2], (WorkflowStage{"ready", "Done"}));
    // Being fixed depends on the id alone: a ready stage called "Done" is still fixed, and the
    // list still reads back.
    EXPECT_TRUE(isFixedStage(renamed.stages[2].id));
    EXPECT_EQ(parseWorkflow(workflowToJson(renamed)), renamed);
    // An empty new name is refused and the old one stays.
    EXPECT_EQ(renameStage(defaultWorkflow(), 1, ""), defaultWorkflow());

    EXPECT_TRUE(isFixedStage("received"));
    EXPECT_TRUE(isFixedStage("collected"));
    EXPECT_FALSE(isFixedStage("washing"));
}

TEST(WorkflowEdits, OnlyOwnMiddleStagesCanBeRemoved)
{
    // The second "ready" is deliberate: it shows that a fixed id is protected even between own
    // stages. Index 9 lies past the end and must leave the list alone.
    const Workflow shop = stagesOf({"received", "washing", "ready", "ironing", "ready", "collected"});
    // Positions 0, 4 and 5 are the fixed ends; position 2 is a fixed id in the middle.
    for (std::size_t index : {0u, 2u, 4u, 5u, 9u})
        EXPECT_EQ(removeStage(shop, index), shop) << index;

    // The higher index goes first. Removing 1 first would shift ironing from 3 to 2, and index 3
    // would then be the last ready.
    const auto fewer = removeStage(removeStage(shop, 3), 1);
    EXPECT_EQ(ids(fewer), (std::vector<std::string>{"received", "ready", "ready", "collected"}));

    // Removing every own step leaves the three fixed stages, which read back the same.
    const auto bare = removeStage(defaultWorkflow(), 1);
    EXPECT_EQ(ids(bare), (std::vector<std::string>{"received", "ready", "collected"}));
    EXPECT_EQ(parseWorkflow(workflowToJson(bare)), bare);
}

TEST(WorkflowEdits, DraggingMovesOnlyAmongTheMiddleStages)
{
    const Workflow shop = stagesOf({"received", "a", "b", "c", "ready", "collected"});
    using Ids = std::vector<std::string>;
    // The target is the stage's index after the move: taking "a" from 1 leaves b, c at 1 and 2,
    // and "a" lands at 3.
    EXPECT_EQ(ids(moveMiddleStage(shop, 1, 3)), (Ids{"received", "b", "c", "a", "ready", "collected"}));
    EXPECT_EQ(ids(moveMiddleStage(shop, 3, 1)), (Ids{"received", "c", "a", "b", "ready", "collected"}));
    EXPECT_EQ(ids(moveMiddleStage(shop, 2, 3)), (Ids{"received", "a", "c", "b", "ready", "collected"}));
    // With six stages the movable range is 1 to 3. The first four pairs have one end on received
    // or ready, the fifth starts at collected, and 2 to 2 changes nothing.
    const std::pair<std::size_t, std::size_t> refused[] = {{1, 0}, {1, 4}, {0, 2}, {4, 1}, {5, 2}, {2, 2}};
    for (auto [from, to] : refused)
        EXPECT_EQ(moveMiddleStage(shop, from, to), shop) << from << "->" << to;
}

// The role is taken from the database at the time of saving, not from the user object handed in.
TEST(WorkflowSave, OnlyActiveOwnersAndManagersAsStoredNowStoreStages)
{
    test::AppFixture app;
    const auto owner = app.addUser("Ada", "owner", "1234");
    const auto manager = app.addUser("Bo", "manager", "1234");
    const auto cashier = app.addUser("Cy", "cashier", "1234");
    const auto retired = app.addUser("Di", "manager", "1234", /*active=*/false);
    // Signed in as a manager; made a cashier since.
    auto demoted = app.addUser("Ed", "cashier", "1234");
    // Changes only this local copy. The stored row still says cashier, so the save must be refused
    // although the object claims manager.
    demoted.role = "manager";
    struct Case {
        const char* who;
        std::optional<db::User> actor;
        std::optional<std::string> name; // the first stage's name written; none: refused
    };
    const std::vector<Case> cases{{"cashier", cashier, std::nullopt},
                                  {"inactive manager", retired, std::nullopt},
                                  {"nobody", std::nullopt, std::nullopt},
                                  {"manager made cashier", demoted, std::nullopt},
                                  {"manager", manager, "By manager"},
                                  {"owner", owner, "By owner"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        auto workflow = defaultWorkflow();
        // Each accepted actor writes a different name, so the owner's save cannot pass on what the
        // manager stored just before. A refused attempt carries "Refused", which would show up in
        // the outcome if it were written.
        workflow.stages[0].name = c.name.value_or("Refused");
        // Folds both results into one string: the stored text after a save, or the error message
        // followed by what is stored. Catching inside the callback lets the setting be read on the
        // same connection after the refusal.
        const auto outcome = app.query<std::string>([&](sql::Connection& conn) {
            try {
                saveOrderStages(conn, c.actor, workflow);
                return db::readSetting(conn, "workflow").value_or("nothing");
            } catch (const PermissionError& e) {
                return std::string(e.what()) + " / " + db::readSetting(conn, "workflow").value_or("nothing");
            }
        });
        // The refused come first, so a refusal finds nothing stored.
        EXPECT_EQ(outcome, c.name ? workflowToJson(workflow)
                                  : "Only the owner or a manager can change the order stages. / nothing");
    }
}

} // namespace
} // namespace vp::shell
