/*
 * Checks the wording that describes a package: the services it covers, the items it leaves out and
 * the one-line summary of its coverage. The functions under test get all they need as arguments,
 * so each table row is a complete case and the rows don't depend on each other. Ids are matched
 * against lists or a names map, and the tables fix both the resulting order and what happens to
 * ids that no longer match.
 */
#include "customers/package_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::customers;
using Ids = std::vector<std::string>;

db::Service service(std::string id, std::string name)
{
    db::Service s;
    s.id = std::move(id);
    s.name = std::move(name);
    return s;
}

// Unlike the weight flag, whether the item is active is left at its default, as no case here
// depends on it.
db::GarmentType item(std::string id, std::string name, bool perKg = false)
{
    db::GarmentType g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.perKg = perKg;
    return g;
}

// Several ids make one group that shares the count; a count for each item takes one group per
// item.
PackageAllowance listed(Ids items, std::int64_t count)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    return entry;
}

// Leaves out g-gone on purpose: an id without a name appears as "Item" in the summary.
const GarmentTypeNames names = {{"g-shirt", "Shirt"}, {"g-trousers", "Trousers"}, {"g-dress", "Dress"}, {"g-duvet", "Duvet"}};

TEST(ServicesCoveredText, NamesTheCoveredServicesInTheListsOrder)
{
    // The live services by sort.
    const std::vector<db::Service> services = {service("s-wash", "Wash & Iron"), service("s-dry", "Dry Clean"),
                                               service("s-iron", "Iron only")};
    // The service list is part of the row so that one case can pass an empty list.
    struct Case {
        const char* name;
        Ids ids;
        std::vector<db::Service> services;
        std::string text;
    };
    // The text follows the service list and picks those whose id was given, which settles order
    // and duplicates together: iron and wash give "Wash & Iron, Iron only", and dry given twice is
    // named once. If nothing matches, the text is the same as for no ids at all.
    const std::vector<Case> cases = {
        {"no ids: every service", {}, services, "all services"},
        {"one", {"s-dry"}, services, "Dry Clean"},
        {"in the services' order, not the ids'", {"s-iron", "s-wash"}, services, "Wash & Iron, Iron only"},
        {"a removed one is left out", {"s-gone", "s-dry"}, services, "Dry Clean"},
        {"only removed ones", {"s-gone", "s-old"}, services, "all services"},
        {"services not loaded yet", {"s-dry"}, {}, "all services"},
        {"an id twice names it once", {"s-dry", "s-dry"}, services, "Dry Clean"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(servicesCoveredText(tc.ids, tc.services), tc.text) << tc.name;
}

TEST(LeftOutItemIds, OrderableItemsFirstThenTheRestAsLeftOut)
{
    // The duvet is priced by weight and still belongs here: such items can be left out of a
    // package, although the picker does not offer them as group items.
    const std::vector<db::GarmentType> orderable = {item("g-shirt", "Shirt"), item("g-duvet", "Duvet", true),
                                                    item("g-dress", "Dress")};
    struct Case {
        const char* name;
        Ids leftOut;
        Ids ids;
    };
    // Ids found in the orderable list come first in that list's order, then the unknown ones in
    // the order given. So old, dress, gone becomes dress, old, gone, and no id is lost.
    const std::vector<Case> cases = {
        {"nothing left out", {}, {}},
        {"in the list's order", {"g-dress", "g-shirt"}, {"g-shirt", "g-dress"}},
        {"priced by weight included", {"g-duvet"}, {"g-duvet"}},
        {"no longer orderable ones after, as left out", {"g-old", "g-dress", "g-gone"}, {"g-dress", "g-old", "g-gone"}},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(leftOutItemIds(tc.leftOut, orderable), tc.ids) << tc.name;
}

TEST(BuildCoverageSummary, AnyItemAndListedItems)
{
    struct Case {
        const char* name;
        bool anyItem;
        std::int64_t pieces;
        Ids leftOut;
        PackageContents groups;
        std::string text;
    };
    // The anyItem flag picks which inputs count. When set, groups are ignored and pieces show only
    // above zero, so -3 reads like 0. When not set, pieces and left-out items are ignored: the "no
    // groups" row passes 30 and the duvet, and neither appears. A group of one is written as
    // "Shirt ×15", a larger one as a total joined with "or".
    const std::vector<Case> cases = {
        {"any item, no pieces", true, 0, {}, {}, "Any item"},
        {"any item, negative pieces", true, -3, {}, {}, "Any item"},
        {"any item, pieces", true, 30, {}, {}, "30 pieces of any item"},
        {"any item except", true, 30, {"g-duvet", "g-dress"}, {}, "30 pieces of any item, except Duvet, Dress"},
        {"no pieces, something left out", true, 0, {"g-gone"}, {}, "Any item, except Item"},
        {"groups are not the chosen way", true, 5, {}, {listed({"g-shirt"}, 3)}, "5 pieces of any item"},
        {"no groups", false, 30, {"g-duvet"}, {}, "Add the items it covers below"},
        {"one item", false, 0, {}, {listed({"g-shirt"}, 15)}, "Includes Shirt ×15"},
        {"two items", false, 0, {}, {listed({"g-shirt", "g-trousers"}, 20)}, "Includes Shirt or Trousers: 20 in total"},
        {"three items", false, 0, {}, {listed({"g-shirt", "g-trousers", "g-dress"}, 30)},
         "Includes Shirt, Trousers or Dress: 30 in total"},
        {"several groups, unnamed item", false, 0, {}, {listed({"g-shirt"}, 15), listed({"g-gone"}, 2)},
         "Includes Shirt ×15 · Item ×2"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(buildCoverageSummary(tc.anyItem, tc.pieces, tc.leftOut, tc.groups, names), tc.text) << tc.name;
}

} // namespace
