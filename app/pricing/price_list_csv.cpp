#include "pricing/price_list_csv.h"

#include "pricing/price_list_cells.h"

#include "shell/formatters.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QSaveFile>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <stdexcept>

namespace vp::pricing {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

struct TemplateRow {
    std::string_view name;
    std::string_view category;
    bool perKg;
    std::int64_t base;
};

constexpr std::array<TemplateRow, 17> kTemplateRows{{
    {"Shirt", "Men", false, 700},
    {"Trousers", "Men", false, 700},
    {"Native up & down", "Men", false, 1500},
    {"Agbada (3-piece)", "Men", false, 3000},
    {"Suit (2-piece)", "Men", false, 3500},
    {"Gown", "Women", false, 1200},
    {"Blouse", "Women", false, 600},
    {"Skirt", "Women", false, 600},
    {"Abaya", "Women", false, 1000},
    {"Kids' top", "Children", false, 400},
    {"School uniform (set)", "Children", false, 600},
    {"Bedsheet", "Household", false, 1000},
    {"Duvet", "Household", false, 3500},
    {"Wash & fold", "Household", true, 800},
    {"Sneakers (pair)", "Shoes", false, 2500},
    {"Cap / Fila", "Accessories", false, 500},
    {"Tie", "Accessories", false, 400},
}};

void appendField(std::string& out, std::string_view cell)
{
    const bool formula = startsLikeFormula(cell);
    if (!formula && cell.find_first_of("\",\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += formula ? "\"'" : "\"";
    for (char ch : cell) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

void appendLine(std::string& out, const std::vector<std::string>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        appendField(out, cells[i]);
    }
    out += kLineEnd;
}

std::vector<std::string> headerCells(const std::vector<db::Service>& services)
{
    std::vector<std::string> cells{"Item", "Category", "Priced by"};
    for (const auto& s : services)
        cells.push_back(s.name);
    return cells;
}

bool isBlankChar(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }

bool isBlank(std::string_view cell)
{
    for (char ch : cell)
        if (!isBlankChar(ch))
            return false;
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The list's text; priceOf(item index, service index) is the normal price, or none when the
// pair is not offered.
template <class PriceOf>
std::string writePriceList(const std::vector<db::GarmentType>& items, const std::vector<db::Service>& services,
                           PriceOf priceOf)
{
    std::string out(kBom);
    appendLine(out, headerCells(services));
    // A big list repeats a few hundred amounts over a hundred thousand cells: each is written
    // out once and copied after, and every cell goes straight into the text.
    std::unordered_map<std::int64_t, std::string> amountCells;
    out.reserve(out.size() + items.size() * (32 + services.size() * 6));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        appendField(out, item.name);
        out += ',';
        appendField(out, item.category);
        out += item.perKg ? ",kg" : ",piece";
        for (std::size_t s = 0; s < services.size(); ++s) {
            out += ',';
            const std::optional<std::int64_t> normal = priceOf(i, s);
            if (!normal)
                continue;
            auto cell = amountCells.find(*normal);
            if (cell == amountCells.end())
                cell = amountCells.emplace(*normal, csvField(shell::amountInputText(*normal))).first;
            out += cell->second;
        }
        out += kLineEnd;
    }
    return out;
}

// Every live price as (garment type id, service id, normal), in the order stored. The texts are
// valid only during the call.
template <class Fn>
void forEachPriceCell(sql::Connection& c, Fn&& fn)
{
    sqlite3* db = c.handle();
    constexpr std::string_view sql =
        "SELECT garment_type_id, service_id, normal FROM prices WHERE deleted_at IS NULL ORDER BY rowid ASC";
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    const sql::StatementHandle statement(raw);
    if (rc != SQLITE_OK)
        throw sql::SqlError(rc, sqlite3_errmsg(db));
    const auto textAt = [&](int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
        return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(raw, column)))
                    : std::string_view();
    };
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // A price that is not a whole amount (a damaged file) stops the export rather than
        // being written as some other number.
        if (sqlite3_column_type(raw, 2) != SQLITE_INTEGER)
            throw std::runtime_error("The price list holds a price that is not a whole amount");
        fn(textAt(0), textAt(1), sqlite3_column_int64(raw, 2));
    }
    if (rc != SQLITE_DONE)
        throw sql::SqlError(rc, sqlite3_errmsg(db));
}

} // namespace

std::string csvField(std::string_view cell)
{
    // A name such as =HYPERLINK(...) would run in the spreadsheet that opens the file; the
    // apostrophe makes it text there, and the quotes keep the apostrophe part of the cell.
    std::string out;
    appendField(out, cell);
    return out;
}

std::int64_t samplePrice(std::string_view serviceName, std::int64_t base)
{
    const std::string k = priceListKey(serviceName);
    // The factor in tenths, so the rounding works on whole numbers.
    std::int64_t tenths = 10;
    if (k.find("dry") != std::string::npos)
        tenths = 16;
    else if (k.find("iron only") != std::string::npos || k.find("wash only") != std::string::npos || k == "iron" ||
             k == "wash")
        tenths = 5;
    const std::int64_t scaled = base * tenths; // base × factor × 10
    const std::int64_t step = 500;             // 50 × 10
    std::int64_t q = scaled / step;
    const std::int64_t r = scaled % step;
    if (r * 2 >= step)
        ++q;
    else if (r * 2 <= -step)
        --q;
    return q * 50;
}

std::string priceListCsv(const std::vector<db::GarmentType>& items, const std::vector<db::Service>& services,
                         const PriceMap& prices)
{
    return writePriceList(items, services, [&](std::size_t item, std::size_t service) -> std::optional<std::int64_t> {
        const auto it = prices.find({items[item].id, services[service].id});
        if (it == prices.end() || it->second.deletedAt)
            return std::nullopt;
        return it->second.normal;
    });
}

std::string currentPriceListCsv(sql::Connection& c)
{
    const auto items = readGarmentTypes(c, GarmentTypeFilter{false, false});
    const auto services = readServices(c);
    // A big list has a hundred thousand prices: they go straight into a grid of item by service
    // instead of a map of whole rows, which took most of the export's time.
    std::unordered_map<std::string_view, std::size_t> itemAt;
    std::unordered_map<std::string_view, std::size_t> serviceAt;
    for (std::size_t i = 0; i < items.size(); ++i)
        itemAt.emplace(items[i].id, i);
    for (std::size_t s = 0; s < services.size(); ++s)
        serviceAt.emplace(services[s].id, s);
    std::vector<std::optional<std::int64_t>> grid(items.size() * services.size());
    // The rows readActivePrices gives, in its order, so a later row of a pair wins as in priceMapOf.
    // They are stepped through in place: a result of a hundred thousand rows copied into owned
    // rows first spent more time allocating than the whole text takes to write.
    forEachPriceCell(c, [&](std::string_view itemId, std::string_view serviceId, std::int64_t normal) {
        const auto item = itemAt.find(itemId);
        const auto service = serviceAt.find(serviceId);
        if (item != itemAt.end() && service != serviceAt.end())
            grid[item->second * services.size() + service->second] = normal;
    });
    return writePriceList(items, services, [&](std::size_t item, std::size_t service) {
        return grid[item * services.size() + service];
    });
}

std::string priceListTemplateCsv(const std::vector<db::Service>& services)
{
    std::string out(kBom);
    appendLine(out, headerCells(services));
    for (const auto& row : kTemplateRows) {
        std::vector<std::string> cells{std::string(row.name), std::string(row.category), row.perKg ? "kg" : "piece"};
        for (const auto& s : services)
            cells.push_back(shell::amountInputText(samplePrice(s.name, row.base)));
        appendLine(out, cells);
    }
    return out;
}

std::string fileDateStamp(const Clock& clock)
{
    return QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toLocalTime().date().toString("yyyy-MM-dd").toStdString();
}

std::string priceListFileName(const Clock& clock) { return "Vostrapine price list " + fileDateStamp(clock) + ".csv"; }

std::string priceListTemplateFileName(const Clock& clock)
{
    return "Vostrapine price list template " + fileDateStamp(clock) + ".csv";
}

std::string csvSavedMessage(const std::string& fileName, std::string_view hint)
{
    std::string out = "Saved " + fileName + ". Open it in Excel or Google Sheets.";
    if (!hint.empty())
        out += " " + std::string(hint);
    return out;
}

void writeCsvFile(const std::string& path, const std::string& text)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Couldn't save " + path + ": " + file.errorString().toStdString());
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        throw std::runtime_error("Couldn't save " + path + ": " + file.errorString().toStdString());
}

CsvRows parseCsv(std::string_view text)
{
    if (text.starts_with(kBom))
        text.remove_prefix(kBom.size());

    // The separator is chosen on the header row as the walk below reads it, so the first line
    // ends at a CR as well as at an LF: a file saved with CR alone between rows (as older Mac
    // spreadsheets do) has no LF at all, and counting to the first LF would weigh every price
    // cell of the file instead of the headers.
    const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
    std::size_t semicolons = 0;
    std::size_t commas = 0;
    for (char ch : firstLine) {
        semicolons += ch == ';';
        commas += ch == ',';
    }
    const char separator = semicolons > commas ? ';' : ',';

    CsvRows rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoting = false;
    bool cellStarted = false; // something of the cell was read, a quoted part included

    auto endCell = [&] {
        row.push_back(std::move(cell));
        cell.clear();
        cellStarted = false;
    };
    auto endRow = [&] {
        endCell();
        bool anyText = false;
        for (const auto& c : row)
            anyText = anyText || !isBlank(c);
        if (anyText)
            rows.push_back(std::move(row));
        row.clear();
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoting) {
            if (ch != '"') {
                cell += ch;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoting = false;
            }
            continue;
        }
        if (ch == '"' && !cellStarted) {
            // Only a cell's first character opens a quoted cell, as spreadsheet programs read
            // it; a stray quote inside typed text must not swallow the rows after it.
            quoting = true;
            cellStarted = true;
        } else if (ch == separator) {
            endCell();
        } else if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endRow();
        } else {
            cell += ch;
            cellStarted = true;
        }
    }
    if (quoting)
        throw PriceListFormatError(std::string(kUnreadablePriceListFile));
    endRow();
    return rows;
}

std::string decodeCsvFile(std::string_view bytes)
{
    if (!isUtf8(bytes))
        throw PriceListFormatError(std::string(kNotUtf8PriceListFile));
    return std::string(bytes);
}

} // namespace vp::pricing
