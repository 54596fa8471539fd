/*
 * Writes price-list items and works out the category choices, copy names and short messages that
 * go with them. A write has the actor checked inside its transaction; a failed check comes back as
 * a refusal text, while an item that cannot be found throws. saveGarmentType and
 * duplicateGarmentType open the transaction themselves, since their result carries the stored
 * item; the other writes go through shared helpers that give back just a refusal. Category choices
 * live in one setting as lines, which itemCategories splits and joinLines puts together.
 */
#include "pricing/item_writes.h"

#include "database/tables/prices.h"
#include "shell/activity_log.h"

#include <QString>

#include <algorithm>
#include <stdexcept>

namespace vp::pricing {
namespace {


std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Qt lowers letters beyond ASCII too, so É and é count as the same. Names in the taken set and the
// candidates tested against it must both pass through here.
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// No line break follows the last entry, so splitting the text again gives no extra blank one. An
// empty list becomes an empty text, for which itemCategories gives the built-in list.
std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

constexpr std::string_view kByWeight = "By weight";

} // namespace

std::vector<std::string> itemCategories(const db::SettingsMap& settings, const std::vector<db::GarmentType>& items)
{
    std::vector<std::string> list;
    const auto it = settings.find("item_categories");
    if (it != settings.end() && !it->second.empty()) {
        std::size_t start = 0;
        for (;;) {
            // For "Shoes", a line break and "Bags", the first pass takes 5 characters from 0; the
            // second starts at 6, finds no further break, takes the rest and stops.
            const auto end = it->second.find('\n', start);
            list.push_back(it->second.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    } else {
        list = {"Clothes", "Native wear", "Kids", "Household", "Accessories"};
    }
    // The comparison is exact and the list grows as it goes, so a category shared by several items
    // is added once.
    for (const auto& item : items)
        if (std::find(list.begin(), list.end(), item.category) == list.end())
            list.push_back(item.category);
    // Runs last so that blank and "By weight" categories brought in by items go too.
    std::erase_if(list, [](const std::string& s) { return trimmed(s).empty() || s == kByWeight; });
    return list;
}

std::string initialCategory(const std::optional<db::GarmentType>& item)
{
    if (!item || item->category == kByWeight)
        return "Clothes";
    return item->category;
}

bool itemDialogCanSave(const std::string& name, const std::string& category)
{
    return !trimmed(name).empty() && !trimmed(category).empty();
}

std::string itemAddedMessage(const std::string& name, bool perKg)
{
    return trimmed(name) + " added. Now set its prices" + (perKg ? " per kg" : "") + ".";
}

std::string itemUnitChangedMessage(bool perKg)
{
    return std::string("Check its prices: they are now ") + (perKg ? "per kg" : "per piece") + ".";
}

GarmentTypeSaved saveGarmentType(sql::Connection& c, const Actor& actor, const std::optional<std::string>& garmentTypeId,
                                 const std::string& name, const std::string& category, bool perKg,
                                 const std::vector<std::string>& choices)
{
    return c.transaction([&]() -> GarmentTypeSaved {
        const auto checked = checkPriceListManager(c, actor);
        if (checked.refusal)
            return {std::nullopt, checked.refusal};
        if (!itemDialogCanSave(name, category))
            return {std::nullopt, std::string(kItemNeedsNameAndCategory)};
        const std::string cat = trimmed(category);
        // An exact match, so "kids" beside "Kids" counts as new. The setting is replaced by the
        // caller's list plus the new category, so a partial list would drop the rest of the stored
        // choices.
        if (std::find(choices.begin(), choices.end(), cat) == choices.end()) {
            auto stored = choices;
            stored.push_back(cat);
            db::writeSetting(c, "item_categories", joinLines(stored));
        }
        if (!garmentTypeId)
            return {insertGarmentType(c, name, cat, perKg), std::nullopt};
        GarmentTypeChange change;
        change.name = name;
        change.category = cat;
        change.perKg = perKg;
        // The category setting written above shares this transaction, so it stands or falls with
        // the item.
        if (changeGarmentType(c, *garmentTypeId, change) != 1)
            throw std::runtime_error("This item is no longer on this device.");
        return {c.selectOne<db::GarmentType>("WHERE id = ?", {*garmentTypeId}), std::nullopt};
    });
}

std::optional<std::string> storeItemCategories(sql::Connection& c, const Actor& actor,
                                               const std::vector<std::string>& choices)
{
    return writeAsPriceListManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        db::writeSetting(c, "item_categories", joinLines(choices));
        return std::nullopt;
    });
}

std::optional<std::string> setGarmentTypeShown(sql::Connection& c, const Actor& actor,
                                               const std::string& garmentTypeId, bool shown)
{
    return writeAsPriceListManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        GarmentTypeChange change;
        change.active = shown;
        if (changeGarmentType(c, garmentTypeId, change) != 1)
            throw std::runtime_error("This item is no longer on this device.");
        return std::nullopt;
    });
}

std::string copyName(const std::string& sourceName, const std::set<std::string>& lowerCaseNamesTaken)
{
    std::string candidate = sourceName + " (copy)";
    // With "shirt (copy)" taken, n = 2 gives "Shirt (copy 2)". A copy of a copy builds on the full
    // name: "Shirt (copy)" becomes "Shirt (copy) (copy)".
    for (int n = 2; lowerCaseNamesTaken.contains(lower(candidate)); ++n)
        candidate = sourceName + " (copy " + std::to_string(n) + ")";
    return candidate;
}

GarmentTypeSaved duplicateGarmentType(sql::Connection& c, const Actor& actor, const std::string& garmentTypeId)
{
    return c.transaction([&]() -> GarmentTypeSaved {
        const auto checked = checkPriceListManager(c, actor);
        if (checked.refusal)
            return {std::nullopt, checked.refusal};
        const auto source = c.selectOne<db::GarmentType>("WHERE id = ?", {garmentTypeId});
        if (!source)
            throw std::runtime_error("This item is no longer on this device.");
        std::set<std::string> taken;
        // Names of hidden items count as taken; those of deleted items are free again.
        for (const auto& row : c.query("SELECT name FROM garment_types WHERE deleted_at IS NULL"))
            taken.insert(lower(row.text(0)));
        const std::string name = copyName(source->name, taken);
        const auto copy = insertGarmentType(c, name, source->category, source->perKg);
        for (const auto& p : c.select<db::Price>("WHERE garment_type_id = ? AND deleted_at IS NULL ORDER BY rowid ASC",
                                                 {garmentTypeId}))
            storePrice(c, copy.id, p.serviceId, p.normal, p.express);
        shell::logActivity(c, shell::action::kPrice,
                           "Duplicated " + source->name + " as " + name + " (with its prices)", std::nullopt,
                           checked.user->id);
        return {copy, std::nullopt};
    });
}

std::vector<std::string> completeGarmentTypeOrder(const std::vector<std::string>& tabOrder,
                                                  const std::vector<db::GarmentType>& priceListItems)
{
    // With tab order c, a and items a, b, c, d the result is c, a, b, d. Positions become sort
    // values on saving, so items left out would keep old values that mix with the new ones.
    std::vector<std::string> out = tabOrder;
    const std::set<std::string> given(tabOrder.begin(), tabOrder.end());
    for (const auto& item : priceListItems)
        if (!given.contains(item.id))
            out.push_back(item.id);
    return out;
}

std::optional<std::string> saveGarmentTypeOrder(sql::Connection& c, const Actor& actor,
                                                const std::vector<std::string>& ids)
{
    return saveSortOrder<db::GarmentTypesCompanion>(c, actor, ids);
}

} // namespace vp::pricing
