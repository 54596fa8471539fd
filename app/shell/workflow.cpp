/*
 * Turns the stored stage text into a workflow and back, finds where an order stands in it, and
 * edits working lists. Reading passes through decode and keepsStageRules, and a failure in either
 * gives the default list as a whole. The edit functions leave their argument alone and return a
 * changed copy, or an equal one when the request is refused. Nothing reaches the database until
 * saveOrderStages, which checks the actor before it writes.
 */
#include "shell/workflow.h"

#include "database/settings_store.h"
#include "shell/json_lists.h"
#include "shell/permissions.h"

#include <algorithm>

namespace vp::shell {
namespace {

using Json = nlohmann::ordered_json;

std::optional<WorkflowStage> readStage(const Json& element)
{
    auto id = textMember(element, "id");
    auto name = textMember(element, "name");
    if (!id || !name)
        return std::nullopt;
    return WorkflowStage{std::move(*id), std::move(*name)};
}

std::optional<Workflow> decode(const std::string& text)
{
    auto stages = decodeObjectList<WorkflowStage>(text, readStage);
    if (!stages)
        return std::nullopt;
    return Workflow{std::move(*stages)};
}

// Order code relies on these: every order starts at "received" and the last two steps are
// always "ready" and "collected".
bool keepsStageRules(const Workflow& workflow)
{
    const auto& s = workflow.stages;
    const std::size_t n = s.size();
    return n >= 3 && s.front().id == "received" && s[n - 2].id == "ready" && s[n - 1].id == "collected";
}

// With the four default stages only index 1 passes: 1 + 2 is below 4, while 2 + 2 is not. A list
// of three has no middle stage.
bool isMiddleIndex(const Workflow& workflow, std::size_t index)
{
    return workflow.stages.size() >= 3 && index >= 1 && index + 2 < workflow.stages.size();
}

} // namespace

nlohmann::ordered_json WorkflowStage::toJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["name"] = name;
    return object;
}

const Workflow& defaultWorkflow()
{
    static const Workflow workflow{{
        {"received", "Received"},
        {"washing", "Washing"},
        {"ready", "Ready"},
        {"collected", "Collected"},
    }};
    return workflow;
}

Workflow parseWorkflow(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return defaultWorkflow();
    auto workflow = decode(*text);
    if (!workflow || !keepsStageRules(*workflow))
        return defaultWorkflow();
    return std::move(*workflow);
}

std::string workflowToJson(const Workflow& workflow)
{
    Json array = Json::array();
    for (const WorkflowStage& stage : workflow.stages)
        array.push_back(stage.toJson());
    // The replace handler puts U+FFFD where a name holds invalid UTF-8; the default handler would
    // throw there and the save would fail.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void saveOrderStages(sql::Connection& c, const std::optional<db::User>& actor, const Workflow& workflow)
{
    requireManager(c, actor, "change the order stages");
    db::writeSetting(c, "workflow", workflowToJson(workflow));
}

bool isFixedStage(const std::string& id)
{
    return id == "received" || id == "ready" || id == "collected";
}

std::size_t stageIndexForStatus(const Workflow& workflow, const std::string& status)
{
    // For received, washing, ready, collected and an unknown status the fallback gives 4 - 3 = 1,
    // so the order stands at washing and nextStage offers ready.
    const auto& s = workflow.stages;
    const auto it = std::find_if(s.begin(), s.end(),
                                 [&](const WorkflowStage& stage) { return stage.id == status; });
    if (it != s.end())
        return static_cast<std::size_t>(it - s.begin());
    // An order whose stage was removed has done everything but the last two steps.
    return s.size() >= 3 ? s.size() - 3 : 0;
}

std::optional<WorkflowStage> nextStage(const Workflow& workflow, const std::string& status)
{
    const std::size_t index = stageIndexForStatus(workflow, status);
    // At the last of four stages 3 + 1 reaches the size, so there is no next one; an empty list
    // also ends here.
    if (index + 1 >= workflow.stages.size())
        return std::nullopt;
    return workflow.stages[index + 1];
}

std::string newStageId(std::int64_t unixMs)
{
    return "stage_" + std::to_string(unixMs);
}

Workflow addStage(const Workflow& workflow, const std::string& name, std::int64_t unixMs)
{
    // The size check also keeps end() - 2 below inside the list.
    if (name.empty() || workflow.stages.size() < 3)
        return workflow;
    Workflow result = workflow;
    result.stages.insert(result.stages.end() - 2, WorkflowStage{newStageId(unixMs), name});
    return result;
}

Workflow renameStage(const Workflow& workflow, std::size_t index, const std::string& name)
{
    if (name.empty() || index >= workflow.stages.size())
        return workflow;
    Workflow result = workflow;
    result.stages[index].name = name;
    return result;
}

Workflow removeStage(const Workflow& workflow, std::size_t index)
{
    if (!isMiddleIndex(workflow, index) || isFixedStage(workflow.stages[index].id))
        return workflow;
    Workflow result = workflow;
    result.stages.erase(result.stages.begin() + static_cast<std::ptrdiff_t>(index));
    return result;
}

Workflow moveMiddleStage(const Workflow& workflow, std::size_t from, std::size_t to)
{
    // The range tests come first because the id test after them indexes the list with `from`.
    if (!isMiddleIndex(workflow, from) || !isMiddleIndex(workflow, to) ||
        isFixedStage(workflow.stages[from].id) || from == to)
        return workflow;
    Workflow result = workflow;
    auto& s = result.stages;
    const auto at = [&](std::size_t i) { return s.begin() + static_cast<std::ptrdiff_t>(i); };
    // Rotating shifts the stages between the two places by one and keeps their order. With a, b, c
    // at 1 to 3, moving 1 to 3 gives b, c, a, and moving 3 to 1 gives c, a, b.
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else
        std::rotate(at(to), at(from), at(from + 1));
    return result;
}

} // namespace vp::shell
