#include "pricing/price_list_import.h"

#include "pricing/item_removal.h"
#include "pricing/speed_and_discount_writes.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"

#include <algorithm>
#include <map>
#include <set>

namespace vp::pricing {
namespace {

std::string trimmed(std::string_view text)
{
    const auto blank = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v';
    };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string cellAt(const std::vector<std::string>& row, std::optional<std::size_t> column)
{
    if (!column || *column >= row.size())
        return {};
    return trimmed(row[*column]);
}

// Key to row; of several sharing a key, the last in list order wins.
template <class Row>
std::map<std::string, Row> indexByKey(const std::vector<Row>& rows)
{
    std::map<std::string, Row> out;
    for (const auto& r : rows)
        out.insert_or_assign(priceListKey(r.name), r);
    return out;
}

void putPrice(std::vector<ServicePrice>& prices, const std::string& service, std::optional<std::int64_t> amount)
{
    for (auto& p : prices)
        if (p.first == service) {
            p.second = amount;
            return;
        }
    prices.emplace_back(service, amount);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

PriceListImport planPriceListImport(std::string_view text, const std::vector<db::GarmentType>& items,
                                    const std::vector<db::Service>& services, const PriceMap& prices)
{
    const CsvRows rows = parseCsv(text);
    if (rows.empty())
        throw PriceListFormatError(std::string(kEmptyPriceListFile));

    std::vector<std::string> header;
    for (const auto& cell : rows.front())
        header.push_back(trimmed(cell));
    std::optional<std::size_t> itemColumn;
    std::optional<std::size_t> categoryColumn;
    std::optional<std::size_t> pricedByColumn;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string k = priceListKey(header[i]);
        if (!itemColumn && (k == "item" || k == "garment" || k == "name"))
            itemColumn = i;
        else if (!categoryColumn && k == "category")
            categoryColumn = i;
        else if (!pricedByColumn && k == "priced by")
            pricedByColumn = i;
    }
    if (!itemColumn)
        throw PriceListFormatError(std::string(kNoItemColumn));

    const auto servicesByKey = indexByKey(services);
    const auto itemsByKey = indexByKey(items);

    struct Column {
        std::size_t index;
        std::string name;
        std::optional<db::Service> service;
    };
    std::vector<Column> columns;
    PriceListImport plan;
    // A repeated new column goes by its first header, as a repeated known one goes by the
    // service's name: one service is added for it and a row's later cell replaces the earlier.
    std::map<std::string, std::string> newServiceNames;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i == *itemColumn || i == categoryColumn || i == pricedByColumn || header[i].empty())
            continue;
        const std::string k = priceListKey(header[i]);
        const auto found = servicesByKey.find(k);
        Column column{i, header[i], std::nullopt};
        if (found != servicesByKey.end()) {
            column.service = found->second;
            column.name = found->second.name;
        } else if (const auto [it, added] = newServiceNames.emplace(k, header[i]); added) {
            plan.newServices.push_back(column.name);
        } else {
            column.name = it->second;
        }
        plan.serviceColumns.push_back(column.name);
        columns.push_back(std::move(column));
    }
    if (columns.empty())
        throw PriceListFormatError(std::string(kNoServiceColumn));

    std::set<std::string> seen;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const std::string n = std::to_string(r + 1);
        const std::string name = cellAt(row, itemColumn);
        if (name.empty())
            continue;
        const std::string key = priceListKey(name);
        if (!seen.insert(key).second) {
            plan.skipped.push_back("Row " + n + ": " + quoted(name) + " is in the file twice; the first one is used.");
            continue;
        }
        const auto existingIt = itemsByKey.find(key);
        const db::GarmentType* existing = existingIt == itemsByKey.end() ? nullptr : &existingIt->second;

        PriceListImportRow out;
        const std::string pricedBy = priceListKey(cellAt(row, pricedByColumn));
        if (!pricedBy.empty())
            out.perKg = pricedBy.find("kg") != std::string::npos || pricedBy.find("kilo") != std::string::npos;
        else
            out.perKg = existing && existing->perKg;

        for (const auto& column : columns) {
            const std::string cell = cellAt(row, column.index);
            std::optional<std::int64_t> amount;
            if (!cell.empty()) {
                amount = shell::parseAmountInput(cell);
                if (!amount || *amount <= 0) {
                    plan.skipped.push_back("Row " + n + ", " + column.name + ": " + quoted(cell) +
                                           " is not a price; that cell is skipped.");
                    continue;
                }
            }
            putPrice(out.servicePrices, column.name, amount);
            std::optional<db::Price> current;
            if (existing && column.service) {
                const auto it = prices.find({existing->id, column.service->id});
                if (it != prices.end() && !it->second.deletedAt)
                    current = it->second;
            }
            if (amount && (!current || current->normal != *amount))
                ++plan.changedPrices;
            else if (!amount && current)
                ++plan.removedPrices;
        }

        const std::string category = cellAt(row, categoryColumn);
        out.category = !category.empty() ? category : existing ? existing->category : std::string("Clothes");
        out.name = existing ? existing->name : name;
        if (!existing)
            plan.newItems.push_back(out.name);
        plan.rows.push_back(std::move(out));
    }
    if (plan.rows.empty())
        throw PriceListFormatError(std::string(kNoItemRows));
    return plan;
}

PriceListFileReading readPriceListFile(std::string_view bytes, const std::vector<db::GarmentType>& items,
                                       const std::vector<db::Service>& services, const PriceMap& prices)
{
    PriceListFileReading out;
    if (static_cast<std::int64_t>(bytes.size()) > kMaxPriceListFileBytes) {
        out.refusal = std::string(kPriceListFileTooBig);
        return out;
    }
    try {
        out.plan = planPriceListImport(decodeCsvFile(bytes), items, services, prices);
        out.notInFile = garmentTypesNotInFile(*out.plan, items);
    } catch (const PriceListFormatError& e) {
        out.plan.reset();
        out.refusal = e.what();
    } catch (const std::exception&) {
        out.plan.reset();
        out.refusal = std::string(kUnreadablePriceListFile);
    }
    return out;
}

std::vector<db::GarmentType> garmentTypesNotInFile(const PriceListImport& plan,
                                                   const std::vector<db::GarmentType>& items)
{
    std::set<std::string> keys;
    for (const auto& row : plan.rows)
        keys.insert(priceListKey(row.name));
    std::vector<db::GarmentType> out;
    for (const auto& item : items)
        if (!keys.contains(priceListKey(item.name)))
            out.push_back(item);
    return out;
}

std::optional<std::string> applyPriceListImport(sql::Connection& c, const PriceListImport& plan,
                                                const shell::SpeedOptions& speeds, const Actor& actor,
                                                bool removeMissing)
{
    return writeAsPriceListManager(c, actor, [&](const db::User& user) -> std::optional<std::string> {
        const std::string userId = user.id;

        for (const auto& name : plan.newServices)
            insertService(c, name, 48, 24, "");

        const auto services = readServices(c);
        const auto items = readGarmentTypes(c, GarmentTypeFilter{false, false});
        auto prices = priceMapOf(readActivePrices(c));
        const auto servicesByKey = indexByKey(services);
        auto itemsByKey = indexByKey(items);
        // New items go after every stored row in file order; one read serves them all.
        std::int64_t nextSort = largestGarmentTypeSort(c) + 1;

        for (const auto& row : plan.rows) {
            const std::string key = priceListKey(row.name);
            std::string itemId;
            if (const auto it = itemsByKey.find(key); it != itemsByKey.end()) {
                itemId = it->second.id;
                if (it->second.category != row.category || it->second.perKg != row.perKg)
                    {
                    GarmentTypeChange change;
                    change.category = row.category;
                    change.perKg = row.perKg;
                    changeGarmentType(c, itemId, change);
                }
            } else {
                const auto created = insertGarmentType(c, row.name, row.category, row.perKg, nextSort++);
                itemId = created.id;
                itemsByKey.insert_or_assign(key, created);
            }
            for (const auto& [serviceName, amount] : row.servicePrices) {
                const auto service = servicesByKey.find(priceListKey(serviceName));
                if (service == servicesByKey.end())
                    continue;
                const auto current = prices.find({itemId, service->second.id});
                const bool live = current != prices.end() && !current->second.deletedAt;
                if (amount) {
                    if (live && current->second.normal == *amount)
                        continue;
                    storePrice(c, itemId, service->second.id, *amount, expressPriceFor(speeds, *amount));
                } else if (live) {
                    takePriceOff(c, itemId, service->second.id);
                }
            }
        }

        std::int64_t deleted = 0;
        if (removeMissing)
            for (const auto& item : garmentTypesNotInFile(plan, items))
                deleted += writeGarmentTypeDeletion(c, item.id, userId) ? 1 : 0;

        std::string details = "Imported the price list: " + std::to_string(plan.rows.size()) + " items (" +
                              std::to_string(plan.newItems.size()) + " new";
        if (deleted >= 1)
            details += ", " + std::to_string(deleted) + " not in the file deleted";
        details += "), " + std::to_string(plan.changedPrices) + (plan.changedPrices == 1 ? " price set" : " prices set");
        if (plan.removedPrices >= 1)
            details += ", " + std::to_string(plan.removedPrices) + " removed";
        if (!plan.newServices.empty())
            details += ", new services " + shell::joinTexts(plan.newServices, ", ");
        shell::logActivity(c, shell::action::kPrice, details, std::nullopt, userId);
        return std::nullopt;
    });
}

std::string importItemsLine(const PriceListImport& plan)
{
    const auto rows = plan.rows.size();
    const auto fresh = plan.newItems.size();
    return std::to_string(rows) + (rows == 1 ? " item: " : " items: ") + std::to_string(fresh) + " new, " +
           std::to_string(rows - fresh) +
           " already in your list.";
}

std::string importPricesLine(const PriceListImport& plan)
{
    std::string out =
        std::to_string(plan.changedPrices) + (plan.changedPrices == 1 ? " price set or changed" : " prices set or changed");
    if (plan.removedPrices >= 1)
        out += ", " + std::to_string(plan.removedPrices) + " removed (empty cells: not offered)";
    return out + ".";
}

std::string importServicesLine(const PriceListImport& plan)
{
    return "Services in the file: " + shell::joinTexts(plan.serviceColumns, ", ") + ".";
}

std::string importNewServicesLine(const PriceListImport& plan)
{
    if (plan.newServices.empty())
        return {};
    return "New services to add: " + shell::joinTexts(plan.newServices, ", ") + ".";
}

std::string importNewItemsLine(const PriceListImport& plan)
{
    if (plan.newItems.empty())
        return {};
    const std::size_t shown = std::min<std::size_t>(plan.newItems.size(), 12);
    std::string out = "New items: " + shell::joinTexts(std::vector<std::string>(plan.newItems.begin(), plan.newItems.begin() + shown), ", ");
    if (plan.newItems.size() > 12)
        out += " and " + std::to_string(plan.newItems.size() - 12) + " more";
    return out + ".";
}

std::vector<std::string> importSkippedLines(const PriceListImport& plan)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < plan.skipped.size() && i < 8; ++i)
        out.push_back("• " + plan.skipped[i]);
    if (plan.skipped.size() > 8)
        out.push_back("and " + std::to_string(plan.skipped.size() - 8) + " more");
    return out;
}

std::string removeMissingTitle(std::size_t count)
{
    return "Remove the " + std::to_string(count) + " items that aren't in the file";
}

std::string removeMissingSubtitle(const std::vector<db::GarmentType>& missing)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < missing.size() && i < 3; ++i)
        names.push_back(missing[i].name);
    return "Use this when the file is your whole price list, e.g. " + shell::joinTexts(names, ", ") +
           (missing.size() >= 4 ? "…" : "") + ". Old orders keep them.";
}

std::string importClosingNote(bool removeMissing)
{
    return removeMissing ? "Services not in the file stay as they are. Express prices follow your express options."
                         : "Items and services not in the file stay as they are. Express prices follow your express "
                           "options.";
}

std::string priceListImportedMessage(const PriceListImport& plan)
{
    return "Price list imported: " + std::to_string(plan.rows.size()) + " items.";
}

} // namespace vp::pricing
