#pragma once

// The price-list spreadsheet as a CSV text: writing the shop's list and the template, reading a
// file back into rows of cells, and the key by which names in a file find the shop's items and
// services.
//
// The written form: UTF-8 beginning with a byte-order mark, lines ended by CR LF (the last one
// too), cells separated by commas and quoted only when they hold a quote, a comma, a CR or an LF.

#include "database/tables/garment_types.h"
#include "database/tables/services.h"
#include "platform/clock.h"
#include "pricing/price_list_key.h"
#include "pricing/price_list_queries.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vp::pricing {

// A file the import refuses; the message is for the person who chose it.
class PriceListFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kUnreadablePriceListFile =
    "That file couldn't be read. Save it as CSV (comma separated) and try again.";
inline constexpr std::string_view kNotUtf8PriceListFile =
    "That file isn't UTF-8 text: save it as CSV UTF-8 (comma separated) and try again.";

// The cell as written: between double quotes with inner quotes doubled when it holds a double
// quote, a comma, a CR or an LF, or when it starts like a formula, then with an apostrophe
// first inside the quotes (formulaGuarded); otherwise unchanged.
std::string csvField(std::string_view cell);

// A template price: base × 1.6 for a dry-cleaning service, × 0.5 for ironing or washing only,
// else the base, rounded to the nearest multiple of 50 (halves away from zero).
std::int64_t samplePrice(std::string_view serviceName, std::int64_t base);

// The shop's list: live items (hidden ones included) in their order, one column per live
// service with the item's normal price, or an empty cell when the pair is not offered.
std::string priceListCsv(const std::vector<db::GarmentType>& items, const std::vector<db::Service>& services,
                         const PriceMap& prices);

// priceListCsv of what the connection holds now.
std::string currentPriceListCsv(sql::Connection& c);

// The same header with seventeen example items priced by samplePrice for every service.
std::string priceListTemplateCsv(const std::vector<db::Service>& services);

// Local date "yyyy-MM-dd" of the clock's now, for the suggested file names.
std::string fileDateStamp(const Clock& clock);
std::string priceListFileName(const Clock& clock);
std::string priceListTemplateFileName(const Clock& clock);
inline constexpr std::string_view kTemplateHint = "Replace the example rows with your items, then Import.";
// "Saved x.csv. Open it in Excel or Google Sheets." and the hint, when there is one.
std::string csvSavedMessage(const std::string& fileName, std::string_view hint = {});

// Writes the text to a temporary file beside the path and renames it into place, so a failed
// save leaves an older file whole. Throws std::runtime_error when the file cannot be written.
void writeCsvFile(const std::string& path, const std::string& text);

using CsvRows = std::vector<std::vector<std::string>>;

// Reads a CSV text as spreadsheet programs save it: with or without the byte-order mark; rows
// ended by CR LF, LF or CR; ";" as separator when the first line (up to its first CR or LF)
// holds more semicolons than commas, else ","; a cell that begins with a double quote is quoted (separators, line ends and
// doubled quotes inside it); a quote anywhere else is text. Rows whose cells are all blank are
// left out; cells are not trimmed. A quoted cell never closed throws PriceListFormatError.
CsvRows parseCsv(std::string_view text);

// The file's bytes as text when they are UTF-8; otherwise throws PriceListFormatError.
std::string decodeCsvFile(std::string_view bytes);

} // namespace vp::pricing
