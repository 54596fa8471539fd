#pragma once

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::shell {

// One step an order passes through. An order's status is the id of its stage, so the id never
// changes; the name may.
struct WorkflowStage {
    std::string id;
    std::string name;

    // {"id":..,"name":..}
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const WorkflowStage&, const WorkflowStage&) = default;
};

// The shop's order stages in order. Every Workflow the reader hands out has at least three
// stages, starts with "received" and ends with "ready", "collected"; the stages between are
// the shop's own steps. Ids may repeat and names may be empty.
struct Workflow {
    std::vector<WorkflowStage> stages;

    friend bool operator==(const Workflow&, const Workflow&) = default;
};

// Received, Washing, Ready, Collected: in force whenever nothing usable is stored.
const Workflow& defaultWorkflow();

// Reads the stored `workflow` text. Never fails: a missing, empty or faulty value, or one that
// breaks the stage rules, gives the default stages as a whole.
Workflow parseWorkflow(const std::optional<std::string>& text);

// The stored text: a compact JSON array of {"id","name"} objects in stage order.
std::string workflowToJson(const Workflow& workflow);

// "received", "ready" and "collected" are always part of a workflow (they can only be renamed).
bool isFixedStage(const std::string& id);

// Where an order with this status stands: the first stage with that id; a status that is not a
// stage (its stage was removed) counts as the stage just before "ready".
std::size_t stageIndexForStatus(const Workflow& workflow, const std::string& status);
// The stage after the one the status stands at; none at the last stage.
std::optional<WorkflowStage> nextStage(const Workflow& workflow, const std::string& status);

// Stores the stages under `workflow`. Owners and managers only, as the actor's stored row
// says: anyone else gets PermissionError and nothing is written.
void saveOrderStages(sql::Connection& c, const std::optional<db::User>& actor, const Workflow& workflow);

// Edits of the Order stages screen's working list. Each returns a new list that keeps the stage
// rules; a request that would break them returns the list unchanged.

// "stage_" and the creation time in Unix milliseconds.
std::string newStageId(std::int64_t unixMs);
// A new stage just before the second-to-last ("ready"); an empty name adds nothing.
Workflow addStage(const Workflow& workflow, const std::string& name, std::int64_t unixMs);
// The stage at `index` with a new name and the same id; an empty name changes nothing.
Workflow renameStage(const Workflow& workflow, std::size_t index, const std::string& name);
// Takes out the stage at `index`; only a middle stage whose id is not fixed can go.
Workflow removeStage(const Workflow& workflow, std::size_t index);
// Moves the middle stage at `from` to the middle position `to` (both whole-list indexes); a
// fixed stage does not move, and nothing moves to the first or the last two places.
Workflow moveMiddleStage(const Workflow& workflow, std::size_t from, std::size_t to);

} // namespace vp::shell
