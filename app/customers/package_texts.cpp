/*
 * Turns the ids stored in a package definition into the texts shown for it, by looking them up in
 * lists the caller passes in. Nothing is kept between calls, and an id without a match is handled
 * by a fallback text rather than an error.
 */
#include "customers/package_texts.h"

#include "shell/formatters.h"

#include <algorithm>

namespace vp::customers {
namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::string itemName(const GarmentTypeNames& names, const std::string& id)
{
    const auto it = names.find(id);
    return it == names.end() ? "Item" : it->second;
}

std::string servicesCoveredText(const std::vector<std::string>& serviceIds, const std::vector<db::Service>& services)
{
    std::vector<std::string> covered;
    if (!serviceIds.empty()) {
        // Looping over the services, not the ids, gives the list's order and names a service once
        // even if its id is repeated.
        for (const auto& service : services) {
            if (contains(serviceIds, service.id))
                covered.push_back(service.name);
        }
    }
    // Ids of services removed since read as nothing, so a list of only those covers every one.
    return covered.empty() ? "all services" : shell::joinTexts(covered, ", ");
}

std::vector<std::string> leftOutItemIds(const std::vector<std::string>& leftOut,
                                        const std::vector<db::GarmentType>& orderable)
{
    std::vector<std::string> ids;
    for (const auto& item : orderable) {
        if (contains(leftOut, item.id) && !contains(ids, item.id))
            ids.push_back(item.id);
    }
    // Keeps ids that are not orderable, and skips those already placed. Left out c, a, x, a with
    // a, b, c orderable gives a, c from the first loop and then x.
    for (const auto& id : leftOut) {
        if (!contains(ids, id))
            ids.push_back(id);
    }
    return ids;
}

std::string buildCoverageSummary(bool anyItem, std::int64_t pieces, const std::vector<std::string>& leftOutIds,
                                 const PackageContents& groups, const GarmentTypeNames& names)
{
    // The two modes read different arguments: any item uses the pieces and left-out ids and
    // ignores the groups, listed items use the groups alone.
    if (anyItem) {
        std::string text = pieces < 1 ? std::string("Any item") : std::to_string(pieces) + " pieces of any item";
        if (!leftOutIds.empty()) {
            std::vector<std::string> leftOutNames;
            for (const auto& id : leftOutIds)
                leftOutNames.push_back(itemName(names, id));
            text += ", except " + shell::joinTexts(leftOutNames, ", ");
        }
        return text;
    }
    if (groups.empty())
        return "Add the items it covers below";
    return "Includes " + describePackageContents(groups, names);
}

} // namespace vp::customers
