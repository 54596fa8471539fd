/*
 * Turns the text of a price-list spreadsheet into a plan of changes, words that plan for a
 * preview, and writes it to the database once accepted. readPriceListFile checks the size, decodes
 * the bytes and calls planPriceListImport, turning exceptions into one refusal text. The plan
 * carries names and amounts but no ids, so applyPriceListImport looks items and services up again,
 * by priceListKey, in what the database holds when it runs. The import lines format the plan's
 * counts and lists without reading the database. Planning must come first, as the apply relies on
 * the plan's distinct item keys and ready-made totals.
 */
#include "pricing/price_list_import.h"

#include "pricing/item_removal.h"
#include "pricing/price_list_cells.h"
#include "pricing/speed_and_discount_writes.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"

#include <algorithm>
#include <map>
#include <set>

namespace vp::pricing {
namespace {

// Strips ASCII blanks at both ends and keeps those inside. The bytes compared are all ASCII, so a
// multi-byte UTF-8 character is never split. Text of blanks alone gives an empty string, because b
// stops at e.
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

// An absent column and a row shorter than the header both read as an empty cell. For a service
// column that means "not offered", so a short row takes prices off just as typed blanks do.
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

// Keeps one entry per service name: a repeat replaces the amount but keeps the first one's place.
// Wash 100, Iron 50, Wash 120 ends as Wash 120, Iron 50. An empty later cell replaces too, leaving
// none as the amount.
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

// 50000 as "50,000": counts in messages read like the numbers on the shop's screens.
std::string grouped(std::size_t count)
{
    std::string digits = std::to_string(count);
    // The position is signed so that it can pass below zero and end the loop. For 1234567 commas
    // go in at 4 and then at 1, giving "1,234,567"; the next position, -2, stops it. Working from
    // the right keeps the positions still to come valid.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// A name, category or service header as the shop will hold it: without the apostrophe the
// export put before a formula-like text, without control characters, at most the name limit.
CleanedName nameCell(std::string_view cell) { return cleanedName(formulaUnguarded(trimmed(cell))); }

// A refused cell as the note quotes it: readable and short, whatever the file held.
std::string shownCell(std::string_view cell)
{
    constexpr std::size_t kShownChars = 40;
    const CleanedName shown = cleanedName(cell, kShownChars);
    return shown.cut ? shown.text + "…" : shown.text;
}

// "control characters in the name are left out; the category is cut to its first 200
// characters." for what cleaning changed; empty when nothing changed.
std::string changedNote(const std::vector<std::pair<std::string_view, CleanedName>>& fields)
{
    // A field can give two parts, the control characters before the cut, and fields keep the order
    // the caller passed. The final full stop is added here, so callers put only the row or column
    // in front.
    std::vector<std::string> parts;
    for (const auto& [what, cleaned] : fields) {
        if (cleaned.controlsLeftOut)
            parts.push_back("control characters in " + std::string(what) + " are left out");
        if (cleaned.cut)
            parts.push_back(std::string(what) + " is cut to its first " + std::to_string(kMaxPriceListNameChars) +
                            " characters");
    }
    if (parts.empty())
        return {};
    return shell::joinTexts(parts, "; ") + ".";
}

// Takes zero-based indexes and shows them as one-based columns. Both headers are quoted because
// they may differ: "Garment" and "Name" each count as an item column.
std::string repeatedHeaderMessage(std::string_view kind, const std::string& first, std::size_t firstIndex,
                                  const std::string& second, std::size_t secondIndex)
{
    return "The first row has two " + std::string(kind) + ": " + quoted(first) + " (column " +
           std::to_string(firstIndex + 1) + ") and " + quoted(second) + " (column " + std::to_string(secondIndex + 1) +
           "). Keep one and try again.";
}

} // namespace

// The advice to repeat the Item column matters because planPriceListImport refuses a file without
// one. Splitting by service works because a service with no column in a file gets no entry in its
// plan, so its prices are left alone.
std::string tooManyServiceColumnsMessage(std::size_t columns)
{
    return "That file has " + grouped(columns) + " service columns; a price list can have at most " +
           grouped(kMaxPriceListServiceColumns) +
           ". Split it into files of fewer services, each with the Item column, and import them one after another.";
}

std::string tooManyItemRowsMessage(std::size_t rows)
{
    return "That file has " + grouped(rows) + " item rows; a price list can have at most " +
           grouped(kMaxPriceListItemRows) +
           ". Split it into smaller files and import them one after another.";
}

// Works in three passes: find the fixed columns, resolve the remaining headers to services, then
// turn each row into an item with prices. The caller passes live items and services, as no
// deletion mark is checked on them here; deleted prices may be in the map, since those are
// checked.
PriceListImport planPriceListImport(std::string_view text, const std::vector<db::GarmentType>& items,
                                    const std::vector<db::Service>& services, const PriceMap& prices)
{
    const CsvRows rows = parseCsv(text);
    if (rows.empty())
        throw PriceListFormatError(std::string(kEmptyPriceListFile));

    PriceListImport plan;
    // Headers are cleaned once, so the matching, the messages and the names of new services all
    // use the same text.
    std::vector<CleanedName> header;
    for (const auto& cell : rows.front())
        header.push_back(nameCell(cell));
    std::optional<std::size_t> itemColumn;
    std::optional<std::size_t> categoryColumn;
    std::optional<std::size_t> pricedByColumn;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string k = priceListKey(header[i].text);
        // Points at the optional this header should fill, and stays null for a header that isn't a
        // fixed column. "Item" in column 1 and "Name" in column 3 both lead to itemColumn, so the
        // second is refused with both columns named.
        std::optional<std::size_t>* fixed = nullptr;
        std::string_view kind;
        if (k == "item" || k == "garment" || k == "name")
            fixed = &itemColumn, kind = "item columns";
        else if (k == "category")
            fixed = &categoryColumn, kind = "\"Category\" columns";
        else if (k == "priced by")
            fixed = &pricedByColumn, kind = "\"Priced by\" columns";
        if (!fixed)
            continue;
        // A second one would otherwise become a service of that name.
        if (*fixed)
            throw PriceListFormatError(repeatedHeaderMessage(kind, header[**fixed].text, **fixed, header[i].text, i));
        *fixed = i;
    }
    if (!itemColumn)
        throw PriceListFormatError(std::string(kNoItemColumn));

    const auto servicesByKey = indexByKey(services);
    const auto itemsByKey = indexByKey(items);

    // index is the cell's place in a file row, not in the columns list, since fixed and blank
    // headers are passed over. name is what prices are filed under, and service is set only when a
    // live one has the header's key.
    struct Column {
        std::size_t index;
        std::string name;
        std::optional<db::Service> service;
    };
    std::vector<Column> columns;
    std::vector<std::string> headerNotes;
    // A repeated new column goes by its first header, as a repeated known one goes by the
    // service's name: one service is added for it and a row's later cell replaces the earlier.
    std::map<std::string, std::string> newServiceNames;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // An empty optional equals no index, so an absent category or priced-by column excludes
        // nothing here. Cells under a blank header are ignored without a note.
        if (i == *itemColumn || i == categoryColumn || i == pricedByColumn || header[i].text.empty())
            continue;
        if (auto note = changedNote({{"the service name", header[i]}}); !note.empty())
            headerNotes.push_back("Row 1, column " + std::to_string(i + 1) + ": " + note);
        const std::string k = priceListKey(header[i].text);
        const auto found = servicesByKey.find(k);
        Column column{i, header[i].text, std::nullopt};
        // A known service gives the column its own name, whatever the file's spelling. A new key
        // is listed in newServices once: two new headers sharing a key give one new service, two
        // columns and the first header's text as the name of both.
        if (found != servicesByKey.end()) {
            column.service = found->second;
            column.name = found->second.name;
        } else if (const auto [it, added] = newServiceNames.emplace(k, header[i].text); added) {
            plan.newServices.push_back(column.name);
        } else {
            column.name = it->second;
        }
        plan.serviceColumns.push_back(column.name);
        columns.push_back(std::move(column));
    }
    if (columns.empty())
        throw PriceListFormatError(std::string(kNoServiceColumn));
    // One transaction writes the whole file while every order save waits for it, so a file is
    // refused before any planning when it could hold the shop up for long.
    if (columns.size() > kMaxPriceListServiceColumns)
        throw PriceListFormatError(tooManyServiceColumnsMessage(columns.size()));
    // The header is taken off the count, and rows can't be empty here, so the subtraction doesn't
    // wrap. Rows without a name and repeated items count towards the limit; exactly 20,000 rows
    // still pass.
    if (rows.size() - 1 > kMaxPriceListItemRows)
        throw PriceListFormatError(tooManyItemRowsMessage(rows.size() - 1));
    // Header notes go in before any row adds its own, which keeps skipped in file order.
    plan.skipped = std::move(headerNotes);

    std::set<std::string> seen;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const std::string n = std::to_string(r + 1);
        const std::string typedName = cellAt(row, itemColumn);
        // A row with prices but no item name is passed over without a note. If that leaves no rows
        // at all, the check after the loop refuses the file.
        if (typedName.empty())
            continue;
        const CleanedName cleaned = nameCell(typedName);
        const std::string& name = cleaned.text;
        if (name.empty()) {
            plan.skipped.push_back("Row " + n + ": the name is only control characters; the row is skipped.");
            continue;
        }
        const std::string key = priceListKey(name);
        // The key comes from the cleaned name, so two long names that differ only beyond the
        // length limit count as the same item. A repeated row stops here: its prices are not
        // merged, and its cleaning changes get no note.
        if (!seen.insert(key).second) {
            plan.skipped.push_back("Row " + n + ": " + quoted(name) + " is in the file twice; the first one is used.");
            continue;
        }
        const auto existingIt = itemsByKey.find(key);
        const db::GarmentType* existing = existingIt == itemsByKey.end() ? nullptr : &existingIt->second;
        const CleanedName category = nameCell(cellAt(row, categoryColumn));
        if (auto note = changedNote({{"the name", cleaned}, {"the category", category}}); !note.empty())
            plan.skipped.push_back("Row " + n + ": " + note);

        PriceListImportRow out;
        const std::string pricedBy = priceListKey(cellAt(row, pricedByColumn));
        // A filled cell decides by itself: one whose key contains "kg" or "kilo" means per
        // kilogram, and other text means not. An empty cell or absent column keeps the existing
        // item's setting, and a new item gets false.
        if (!pricedBy.empty())
            out.perKg = pricedBy.find("kg") != std::string::npos || pricedBy.find("kilo") != std::string::npos;
        else
            out.perKg = existing && existing->perKg;

        for (const auto& column : columns) {
            const std::string cell = cellAt(row, column.index);
            std::optional<std::int64_t> amount;
            // An empty cell and an unreadable one differ. An empty one is stored with no amount,
            // which asks the apply to take the price off. An unreadable one adds a note and no
            // entry, so the stored price stays as it is.
            if (!cell.empty()) {
                amount = priceCellAmount(cell);
                if (!amount) {
                    plan.skipped.push_back("Row " + n + ", " + column.name + ": " + quoted(shownCell(cell)) +
                                           " is not a price; that cell is skipped.");
                    continue;
                }
            }
            putPrice(out.servicePrices, column.name, amount);
            std::optional<db::Price> current;
            // A current price exists only for a known item and a known service with a price not
            // marked deleted. Against a stored 500, a cell of 500 counts as nothing, 600 as a
            // changed price and an empty cell as a removed one. With no stored price, an amount
            // counts as changed and an empty cell as nothing.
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

        out.category = !category.text.empty() ? category.text : existing ? existing->category : std::string("Clothes");
        // A matched item keeps the shop's spelling, so an import never renames it. Its category,
        // by contrast, follows the file whenever that cell is filled.
        out.name = existing ? existing->name : name;
        if (!existing)
            plan.newItems.push_back(out.name);
        plan.rows.push_back(std::move(out));
    }
    if (plan.rows.empty())
        throw PriceListFormatError(std::string(kNoItemRows));
    return plan;
}

// On success the plan is set and refusal is empty; on failure the plan is empty and refusal holds
// the text to show. Callers need no exception handling for bad files.
PriceListFileReading readPriceListFile(std::string_view bytes, const std::vector<db::GarmentType>& items,
                                       const std::vector<db::Service>& services, const PriceMap& prices)
{
    PriceListFileReading out;
    // The size is checked before any decoding, so an oversized file costs no parsing. A file of
    // exactly the limit is still read.
    if (static_cast<std::int64_t>(bytes.size()) > kMaxPriceListFileBytes) {
        out.refusal = std::string(kPriceListFileTooBig);
        return out;
    }
    try {
        out.plan = planPriceListImport(decodeCsvFile(bytes), items, services, prices);
        out.notInFile = garmentTypesNotInFile(*out.plan, items);
    } catch (const PriceListFormatError& e) {
        // The plan may already be set if the step after it threw, so it is cleared to keep a plan
        // and a refusal from appearing together. This handler must stand before the general one,
        // which would otherwise catch the format errors and lose their specific texts.
        out.plan.reset();
        out.refusal = e.what();
    } catch (const std::exception&) {
        out.plan.reset();
        out.refusal = std::string(kUnreadablePriceListFile);
    }
    return out;
}

// Compares keys rather than names, so a difference in spelling that the key ignores doesn't make
// an item missing. A row whose price cells were all unreadable still counts as being in the file.
// It serves both the preview and the apply, each with its own list of items.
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

// The lambda does the writing, and its result, or the refusal of writeAsPriceListManager, is
// returned. Stored rows are read afresh inside it, so an item added since the preview under a
// planned name is updated rather than added again.
std::optional<std::string> applyPriceListImport(sql::Connection& c, const PriceListImport& plan,
                                                const shell::SpeedOptions& speeds, const Actor& actor,
                                                bool removeMissing)
{
    return writeAsPriceListManager(c, actor, [&](const db::User& user) -> std::optional<std::string> {
        const std::string userId = user.id;

        // New services must go in before readServices, or their names would find no service below
        // and their prices would be passed over.
        for (const auto& name : plan.newServices)
            insertService(c, name, 48, 24, "");

        const auto services = readServices(c);
        const auto items = readGarmentTypes(c, GarmentTypeFilter{false, false});
        // A snapshot that the loop doesn't update. That is enough because the plan has one row per
        // item key and one amount per service name. An item created in the loop has no entry here,
        // so its amounts are stored and its empty cells write nothing.
        auto prices = priceMapOf(readActivePrices(c));
        const auto servicesByKey = indexByKey(services);
        auto itemsByKey = indexByKey(items);
        // Every row names the same few columns: each name's key is worked out once, not once a row.
        std::map<std::string, const db::Service*> serviceByName;
        const auto serviceNamed = [&](const std::string& name) {
            // The name goes in with null first and is filled in if a service is found, so a name
            // without one is remembered too and not searched again. The pointers lead into
            // servicesByKey, which must stay unchanged while they are used.
            const auto [it, added] = serviceByName.emplace(name, nullptr);
            if (added)
                if (const auto found = servicesByKey.find(priceListKey(name)); found != servicesByKey.end())
                    it->second = &found->second;
            return it->second;
        };
        // New items go after every stored row in file order; one read serves them all.
        std::int64_t nextSort = largestGarmentTypeSort(c) + 1;

        for (const auto& row : plan.rows) {
            const std::string key = priceListKey(row.name);
            std::string itemId;
            if (const auto it = itemsByKey.find(key); it != itemsByKey.end()) {
                itemId = it->second.id;
                // An item is written only when its category or per-kilogram setting differs, so
                // importing an unchanged list leaves item rows alone.
                if (it->second.category != row.category || it->second.perKg != row.perKg)
                    {
                    GarmentTypeChange change;
                    change.category = row.category;
                    change.perKg = row.perKg;
                    changeGarmentType(c, itemId, change);
                }
            } else {
                // With a largest stored sort of 12, the first new item gets 13 and the next 14.
                // Matched items don't use up a number.
                const auto created = insertGarmentType(c, row.name, row.category, row.perKg, nextSort++);
                itemId = created.id;
                itemsByKey.insert_or_assign(key, created);
            }
            for (const auto& [serviceName, amount] : row.servicePrices) {
                const db::Service* service = serviceNamed(serviceName);
                // A service that was live for the preview may be gone by now; its prices are
                // passed over and the rest of the row is still written.
                if (!service)
                    continue;
                const auto current = prices.find({itemId, service->id});
                const bool live = current != prices.end() && !current->second.deletedAt;
                if (amount) {
                    // An equal normal price is left entirely alone, so its express price isn't
                    // worked out again even if the express options have changed since.
                    if (live && current->second.normal == *amount)
                        continue;
                    storePrice(c, itemId, service->id, *amount, expressPriceFor(speeds, *amount));
                } else if (live) {
                    takePriceOff(c, itemId, service->id);
                }
            }
        }

        std::int64_t deleted = 0;
        if (removeMissing)
            for (const auto& item : garmentTypesNotInFile(plan, items))
                deleted += writeGarmentTypeDeletion(c, item.id, userId) ? 1 : 0;

        // Builds text such as "Imported the price list: 12 items (3 new, 2 not in the file
        // deleted), 30 prices set, 4 removed". The deleted count comes from the deletions that
        // reported success; the others are the plan's totals, not counts of the writes made above.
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

// Each new item has exactly one row, so the subtraction can't go below zero. Five rows with two
// new give "5 items: 2 new, 3 already in your list."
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
    // Capping at the list's size keeps the end of the copied range inside it. With 15 new items,
    // twelve are named and " and 3 more" follows.
    const std::size_t shown = std::min<std::size_t>(plan.newItems.size(), 12);
    std::string out = "New items: " + shell::joinTexts(std::vector<std::string>(plan.newItems.begin(), plan.newItems.begin() + shown), ", ");
    if (plan.newItems.size() > 12)
        out += " and " + std::to_string(plan.newItems.size() - 12) + " more";
    return out + ".";
}

std::vector<std::string> importSkippedLines(const PriceListImport& plan)
{
    std::vector<std::string> out;
    // With 11 notes, eight are shown and the last line reads "and 3 more". Header notes come first
    // in the list, so many of them can push row notes out of view.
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

// Names up to three items as examples, with an ellipsis from the fourth on to show that the list
// goes on.
std::string removeMissingSubtitle(const std::vector<db::GarmentType>& missing)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < missing.size() && i < 3; ++i)
        names.push_back(missing[i].name);
    return "Use this when the file is your whole price list, e.g. " + shell::joinTexts(names, ", ") +
           (missing.size() >= 4 ? "…" : "") + ". Old orders keep them.";
}

// The sentence about items staying as they are holds only when missing ones are kept, so the
// choice changes that part. Services absent from the file stay in both cases.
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
