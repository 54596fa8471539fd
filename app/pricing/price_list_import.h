#pragma once

// Reading a price-list spreadsheet back in: the plan of what the file changes (nothing is
// written while it is made), the preview's texts, and the apply, which writes the whole file in
// one transaction. Items and services of the file find the shop's by priceListKey.

#include "database/tables/garment_types.h"
#include "database/tables/services.h"
#include "pricing/price_list_csv.h"
#include "pricing/price_list_queries.h"
#include "pricing/price_list_writes.h"
#include "shell/speeds.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::pricing {

// The largest file read as a price list.
inline constexpr std::int64_t kMaxPriceListFileBytes = 1'048'576;
inline constexpr std::string_view kPriceListFileTooBig = "That file is too big for a price list.";

inline constexpr std::string_view kEmptyPriceListFile = "The file is empty.";
inline constexpr std::string_view kNoItemColumn =
    "The first row needs an \"Item\" column. Download the price list for the layout to use.";
inline constexpr std::string_view kNoServiceColumn = "Add a column for each service, e.g. \"Wash & Iron\".";
inline constexpr std::string_view kNoItemRows = "No items found under the first row.";

// The most a file may hold, so that one import keeps the shop's saves waiting seconds at most.
inline constexpr std::size_t kMaxPriceListServiceColumns = 100;
inline constexpr std::size_t kMaxPriceListItemRows = 20'000;
std::string tooManyServiceColumnsMessage(std::size_t columns);
std::string tooManyItemRowsMessage(std::size_t rows);

// A service column's price: an amount, or none for an empty cell (the price is removed).
using ServicePrice = std::pair<std::string, std::optional<std::int64_t>>;

struct PriceListImportRow {
    std::string name;     // the shop's name when the key matches a live item, else the file's
    std::string category; // the file's, else the item's, else "Clothes"
    bool perKg = false;
    std::vector<ServicePrice> servicePrices; // by service name, in column order, one per name

    friend bool operator==(const PriceListImportRow&, const PriceListImportRow&) = default;
};

struct PriceListImport {
    std::vector<PriceListImportRow> rows; // one per distinct key, in file order
    std::vector<std::string> newItems;
    // Service columns matching no live service, each name once: a repeated column adds one
    // service.
    std::vector<std::string> newServices;
    std::vector<std::string> skipped;        // notes on rows, cells and characters left out, in file order
    std::vector<std::string> serviceColumns; // every service column's name, in column order
    std::int64_t changedPrices = 0;
    std::int64_t removedPrices = 0;
};

// The plan of a file against the live items (hidden included), live services and live prices.
// Refuses a file by throwing PriceListFormatError with one of the texts above, a repeated
// Item, Category or Priced by header, or the unreadable-file text. Names, categories and service
// headers lose control characters and are cut to kMaxPriceListNameChars, each changed row with a
// note in skipped; a price cell is read by priceCellAmount.
PriceListImport planPriceListImport(std::string_view text, const std::vector<db::GarmentType>& items,
                                    const std::vector<db::Service>& services, const PriceMap& prices);

// What reading a chosen file gives: the plan with the live items not in the file, or the
// message to show (too big, not UTF-8, one of the plan's refusals, or the unreadable-file text
// for anything else). Nothing is written.
struct PriceListFileReading {
    std::optional<PriceListImport> plan;
    std::vector<db::GarmentType> notInFile;
    std::string refusal;
};
PriceListFileReading readPriceListFile(std::string_view bytes, const std::vector<db::GarmentType>& items,
                                       const std::vector<db::Service>& services, const PriceMap& prices);

// The live items whose key is no row's key, in the items' order.
std::vector<db::GarmentType> garmentTypesNotInFile(const PriceListImport& plan,
                                                   const std::vector<db::GarmentType>& items);

// In one transaction: adds the new services, creates and updates items, sets and removes prices
// (express from the first visible option), deletes the items not in the file when asked, and
// writes one "price" entry. The refusal with nothing written, or none when imported.
std::optional<std::string> applyPriceListImport(sql::Connection& c, const PriceListImport& plan,
                                                const shell::SpeedOptions& speeds, const Actor& actor,
                                                bool removeMissing);

// The preview's texts.
inline constexpr std::string_view kImportDialogTitle = "Import this price list?";
std::string importItemsLine(const PriceListImport& plan);
std::string importPricesLine(const PriceListImport& plan);
std::string importServicesLine(const PriceListImport& plan);
// Empty when there is nothing of the kind.
std::string importNewServicesLine(const PriceListImport& plan);
std::string importNewItemsLine(const PriceListImport& plan);
// "• " + each of the first 8 notes, then "and n more"; empty without notes.
std::vector<std::string> importSkippedLines(const PriceListImport& plan);
std::string removeMissingTitle(std::size_t count);
std::string removeMissingSubtitle(const std::vector<db::GarmentType>& missing);
std::string importClosingNote(bool removeMissing);
std::string priceListImportedMessage(const PriceListImport& plan);

} // namespace vp::pricing
