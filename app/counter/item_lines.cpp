/*
 * Finds, adds, edits and displays the lines of clothes on an order being built. For picking,
 * candidates are filtered, grouped and shown as tiles, and a chosen item is then added by pieces
 * or by weight. Everything meets in state.lines, whose entries are addressed by index, so an index
 * is good only until a line is removed. A line stores the price and speed it was added with, and
 * its basePrice is set only when it has a speed. The display functions read those stored values
 * and change nothing.
 */
#include "counter/item_lines.h"

#include "orders/order_details.h"
#include "shell/formatters.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace vp::counter {

using orders::DraftLine;
using shell::formatMoney;
using shell::formatWeight;

namespace {

// A line without a garment type matches no item.
bool sameItem(const DraftLine& line, const std::string& garmentTypeId)
{
    return line.garmentTypeId && *line.garmentTypeId == garmentTypeId;
}

// A weighed line is one piece whatever its weight, so kilograms never mix with piece counts.
std::int64_t piecesOf(const DraftLine& line)
{
    return line.weightKg ? 1 : line.qty;
}

// Lowercases through QString because names are UTF-8: a bytewise conversion would miss accented
// letters.
QString folded(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// None when either id is missing or the pair is not in the current price list; callers use this to
// tell whether a service is offered for an item.
std::optional<db::Price> livePrice(const CounterInputs& inputs, const std::optional<std::string>& garmentTypeId,
                                   const std::optional<std::string>& serviceId)
{
    if (!garmentTypeId || !serviceId)
        return std::nullopt;
    const auto it = inputs.prices.find({*garmentTypeId, *serviceId});
    if (it == inputs.prices.end())
        return std::nullopt;
    return it->second;
}

// A new line of the item at the chosen speed; qty and weight are the caller's.
DraftLine newLine(const NewOrderScreenState& state, const CounterInputs& inputs, const db::GarmentType& item,
                  const db::Service& service, const db::Price& price)
{
    DraftLine line;
    line.garmentTypeId = item.id;
    line.itemName = item.name;
    line.serviceId = service.id;
    line.serviceName = service.name;
    line.unitPrice = priceAtCurrentSpeed(state, inputs, price);
    line.speed = state.speed;
    // The normal price is kept beside the speed price so that a package can pay the normal part
    // and leave the surcharge to the customer, as lineTiles works it out.
    if (state.speed)
        line.basePrice = price.normal;
    return line;
}

} // namespace

// Falls back to the first service when nothing is chosen or the chosen id is gone, so the result
// is empty only when there are no services. The state keeps the stale id.
std::optional<db::Service> chosenService(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    if (inputs.services.empty())
        return std::nullopt;
    if (state.serviceId) {
        for (const auto& s : inputs.services)
            if (s.id == *state.serviceId)
                return s;
    }
    return inputs.services.front();
}

// Walks the full list rather than the id set, so the result keeps the order of allGarmentTypes.
std::vector<db::GarmentType> orderableGarmentTypes(const CounterInputs& inputs)
{
    std::vector<db::GarmentType> out;
    for (const auto& type : inputs.allGarmentTypes)
        if (inputs.orderableGarmentTypeIds.count(type.id))
            out.push_back(type);
    return out;
}

// Package-only items come first, then the orderable ones. The search text matches anywhere in the
// name or the category, ignoring case and outer blanks, so "shi" finds "Shirt"; a blank search
// keeps everything.
std::vector<db::GarmentType> itemCandidates(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    std::vector<db::GarmentType> all = packageOnlyItems(state, inputs);
    const auto orderable = orderableGarmentTypes(inputs);
    all.insert(all.end(), orderable.begin(), orderable.end());
    const QString query = folded(trimmed(state.itemSearch));
    if (query.isEmpty())
        return all;
    std::vector<db::GarmentType> kept;
    for (auto& g : all)
        if (folded(g.name).contains(query) || folded(g.category).contains(query))
            kept.push_back(std::move(g));
    return kept;
}

// Splits items into package-only, by-weight and category groups, in that order, leaving out empty
// ones. The package-only test comes first, so such an item lands there even if it is sold by
// weight. Categories follow the order in which they first appear in the input, and items keep
// their order within a group.
std::vector<ItemGroup> groupItems(const std::vector<db::GarmentType>& items,
                                  const std::vector<db::GarmentType>& packageOnlyItems)
{
    std::set<std::string> packageOnly;
    for (const auto& g : packageOnlyItems)
        packageOnly.insert(g.id);

    ItemGroup fromPackages{kFromPackagesOnly, false, {}};
    ItemGroup byWeight{kByWeight, true, {}};
    std::vector<ItemGroup> categories;
    for (const auto& g : items) {
        if (packageOnly.count(g.id)) {
            fromPackages.items.push_back(g);
        } else if (g.perKg) {
            byWeight.items.push_back(g);
        } else {
            auto it = std::find_if(categories.begin(), categories.end(),
                                   [&](const ItemGroup& c) { return c.title == g.category; });
            // Inserting may move the vector's storage, so the iterator is taken from insert()
            // rather than reused.
            if (it == categories.end())
                it = categories.insert(categories.end(), ItemGroup{g.category, false, {}});
            it->items.push_back(g);
        }
    }

    std::vector<ItemGroup> groups;
    if (!fromPackages.items.empty())
        groups.push_back(std::move(fromPackages));
    if (!byWeight.items.empty())
        groups.push_back(std::move(byWeight));
    for (auto& c : categories)
        groups.push_back(std::move(c));
    // A lone group needs no heading to set it apart.
    if (groups.size() == 1)
        groups.front().title.reset();
    return groups;
}

// The live price wins; the deleted one serves only pairs no longer on the list, so an item kept
// for its package can still show a price.
std::optional<db::Price> tilePrice(const pricing::PriceMap& livePrices, const pricing::PriceMap& deletedPrices,
                                   const std::string& garmentTypeId, const std::string& serviceId)
{
    const pricing::PriceKey key{garmentTypeId, serviceId};
    if (const auto it = livePrices.find(key); it != livePrices.end())
        return it->second;
    if (const auto it = deletedPrices.find(key); it != deletedPrices.end())
        return it->second;
    return std::nullopt;
}

std::int64_t priceAtCurrentSpeed(const NewOrderScreenState& state, const CounterInputs& inputs,
                                 const db::Price& price)
{
    return shell::priceForSpeed(inputs.speeds, price.normal, state.speed);
}

// Counts pieces of this item already on the order. Lines with the tile's service and current speed
// make up the count; the others go into the summary, labelled only by what differs. With 3 Wash
// and 2 Iron lines at the current speed, a Wash tile shows count 3 and "+2 Iron".
ItemTileView itemTile(const NewOrderScreenState& state, const CounterInputs& inputs, const db::GarmentType& item,
                      const std::string& serviceId, const std::optional<db::Price>& price)
{
    ItemTileView view;
    std::vector<std::pair<std::string, std::int64_t>> others; // label, pieces; in order of first use
    for (const auto& line : state.lines) {
        if (!sameItem(line, item.id))
            continue;
        const bool sameService = line.serviceId == serviceId;
        const bool sameSpeed = line.speed == state.speed;
        if (sameService && sameSpeed) {
            view.count += piecesOf(line);
            continue;
        }
        std::vector<std::string> parts;
        if (!sameService)
            parts.push_back(line.serviceName);
        if (!sameSpeed)
            parts.push_back(shell::speedName(inputs.speeds, line.speed));
        const std::string label = shell::joinTexts(parts, " · ");
        // Lines with equal labels are added together, and the list keeps the order in which labels
        // first occur.
        auto it = std::find_if(others.begin(), others.end(), [&](const auto& o) { return o.first == label; });
        if (it == others.end())
            others.emplace_back(label, piecesOf(line));
        else
            it->second += piecesOf(line);
    }
    std::vector<std::string> entries;
    for (const auto& [label, pieces] : others)
        entries.push_back("+" + std::to_string(pieces) + " " + label);
    view.summary = shell::joinTexts(entries, ", ");

    view.offered = price.has_value();
    if (!price) {
        view.priceLabel = kNotOffered;
    } else {
        view.priceLabel = formatMoney(priceAtCurrentSpeed(state, inputs, *price));
        if (item.perKg)
            view.priceLabel += " / kg";
    }
    return view;
}

// Adds pieces to a matching unweighed line, or appends a new one. Item, service and speed must all
// agree, since a line holds one price. A joined line keeps its stored unitPrice; the price passed
// in is used only for a new line. A refusal leaves the state unchanged.
bool addItem(NewOrderScreenState& state, const CounterInputs& inputs, const db::GarmentType& item,
             const db::Service& service, const db::Price& price, std::int64_t qty)
{
    if (qty < 1 || qty > kMaxLineQuantity)
        return false;
    for (auto& line : state.lines) {
        if (sameItem(line, item.id) && line.serviceId == service.id && line.speed == state.speed && !line.weightKg) {
            if (line.qty > kMaxLineQuantity - qty)
                return false;
            line.qty += qty;
            return true;
        }
    }
    DraftLine line = newLine(state, inputs, item, service, price);
    line.qty = qty;
    state.lines.push_back(std::move(line));
    return true;
}

// Each weighing becomes its own line and never joins an earlier one. The weight is stored as
// given, so the caller must have checked it, as parseWeight does.
void addWeighedLine(NewOrderScreenState& state, const CounterInputs& inputs, const db::GarmentType& item,
                    const db::Service& service, const db::Price& price, double weightKg)
{
    DraftLine line = newLine(state, inputs, item, service, price);
    line.qty = 1;
    line.weightKg = weightKg;
    state.lines.push_back(std::move(line));
}

// Accepts digits only, after outer blanks and one leading plus: "+3" gives 3, while "1.5", "-2",
// "++3" and "+ 3" give none.
std::optional<std::int64_t> parseQuantity(std::string_view text)
{
    std::string t = trimmed(text);
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Digits alone can still be too large for 64 bits; from_chars reports that here instead of
    // wrapping.
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    if (value < 1 || value > kMaxLineQuantity)
        return std::nullopt;
    return value;
}

// Reads a weight in kilograms with a comma or a dot as the decimal mark, skipping units and
// blanks: "2,5 kg" becomes "2.5". The result has at most two decimals and does not exceed 1000.
std::optional<double> parseWeight(std::string_view text)
{
    std::string t;
    for (char c : text) {
        if (c == ',')
            c = '.';
        if ((c >= '0' && c <= '9') || c == '.')
            t.push_back(c);
    }
    if (t.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // A second decimal mark stops the parse early, so "1.2.3" is refused instead of being read as
    // 1.2.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    if (value <= 0 || value > 1000)
        return std::nullopt;
    // A weight that rounds to nothing would make a line of 0 kg.
    const double rounded = std::round(value * 100) / 100;
    // For example 0.004 rounds to 0 and is refused, while 0.006 becomes 0.01.
    if (rounded <= 0)
        return std::nullopt;
    return rounded;
}

// Shows only the rate until the text reads as a weight. The amount comes from the same
// orders::lineAmount that lineTiles uses, on the rounded weight, so both agree.
std::string weightPreview(std::string_view text, std::int64_t unitPricePerKg)
{
    const auto weight = parseWeight(text);
    if (!weight)
        return formatMoney(unitPricePerKg) + " per kg";
    return formatWeight(*weight) + " x " + formatMoney(unitPricePerKg) + " = " +
           formatMoney(orders::lineAmount(unitPricePerKg, 1, weight));
}

std::string lineTitle(const DraftLine& line)
{
    if (line.weightKg)
        return formatWeight(*line.weightKg) + " " + line.itemName;
    return std::to_string(line.qty) + " x " + line.itemName;
}

std::string lineSubtitle(const DraftLine& line, const shell::SpeedOptions& speeds)
{
    std::string text = line.serviceName;
    if (line.speed)
        text += " · " + shell::speedName(speeds, line.speed);
    if (line.weightKg)
        text += " · " + formatMoney(line.unitPrice) + "/kg";
    if (line.notes && !line.notes->empty())
        text += " · " + *line.notes;
    return text;
}

std::vector<LineTileView> lineTiles(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    const auto packages = usablePackages(state, inputs);
    // All lines are allocated together because they draw on the same packages; the result is read
    // by line index, so the lines must not change before the loop ends.
    const auto allocations = allocatePackagePieces(state.lines, packages, *inputs.clock);
    std::vector<LineTileView> views;
    views.reserve(state.lines.size());
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
        const DraftLine& line = state.lines[i];
        const PackageAllocation& allocation = allocations[i];
        LineTileView view;
        view.title = lineTitle(line);
        view.subtitle = lineSubtitle(line, inputs.speeds);
        view.coverage = packageCoverageText(packages, line, allocation, *inputs.clock);
        view.weighed = line.weightKg.has_value();
        std::int64_t covered = 0;
        for (const auto& take : allocation)
            covered += take.pieces;
        // Covered pieces are taken off at the normal price only. With 3 pieces at 150, a basePrice
        // of 100 and 2 covered, 450 - 200 leaves 250: one full piece and two surcharges of 50.
        // Without a basePrice a covered piece costs nothing.
        const std::int64_t amount =
            orders::lineAmount(line.unitPrice, line.qty, line.weightKg) - covered * line.basePrice.value_or(line.unitPrice);
        // Needs covered pieces as well as a zero amount, so a line that is simply priced at 0
        // still shows money.
        view.amount = amount == 0 && covered > 0 ? std::string("Package") : formatMoney(amount);
        views.push_back(std::move(view));
    }
    return views;
}

// Holds to the same limit as addItem; at the limit or past the last line it returns false and
// changes nothing.
bool increaseLine(NewOrderScreenState& state, std::size_t index)
{
    if (index >= state.lines.size() || state.lines[index].qty >= kMaxLineQuantity)
        return false;
    ++state.lines[index].qty;
    return true;
}

// Taking the last piece removes the line, so later lines move down one index and the caller must
// not reuse old indexes.
bool decreaseLine(NewOrderScreenState& state, std::size_t index)
{
    if (index >= state.lines.size())
        return false;
    if (--state.lines[index].qty <= 0)
        state.lines.erase(state.lines.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool removeLine(NewOrderScreenState& state, std::size_t index)
{
    if (index >= state.lines.size())
        return false;
    state.lines.erase(state.lines.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Only a line that already has a weight can be changed, so a counted line never turns into a
// weighed one here.
bool setLineWeight(NewOrderScreenState& state, std::size_t index, double weightKg)
{
    if (index >= state.lines.size() || !state.lines[index].weightKg)
        return false;
    state.lines[index].weightKg = weightKg;
    return true;
}

// A missing note becomes empty text for editing; applyLineChoices turns blank text back into none.
LineChoices lineChoicesOf(const DraftLine& line)
{
    return {line.serviceId, line.speed, line.notes.value_or("")};
}

// Keeps the order of inputs.services. A line without a garment type gets an empty list, because no
// price can be found for it.
std::vector<db::Service> servicesForLine(const CounterInputs& inputs, const DraftLine& line)
{
    std::vector<db::Service> offered;
    for (const auto& s : inputs.services)
        if (livePrice(inputs, line.garmentTypeId, s.id))
            offered.push_back(s);
    return offered;
}

std::string lineDialogTitle(const DraftLine& line)
{
    return line.weightKg ? line.itemName : std::to_string(line.qty) + " x " + line.itemName;
}

// None when the chosen service has no live price for the item. The speed is the one being chosen,
// not the line's stored speed.
std::optional<std::string> lineDialogPrice(const CounterInputs& inputs, const DraftLine& line,
                                           const LineChoices& choices)
{
    const auto price = livePrice(inputs, line.garmentTypeId, choices.serviceId);
    if (!price)
        return std::nullopt;
    return formatMoney(shell::priceForSpeed(inputs.speeds, price->normal, choices.speed)) +
           (line.weightKg ? " per kg" : " each");
}

// Replaces a line with the choices made in its dialog. `original` is the line as the caller last
// knew it, used to find the line again if the list has changed since. False, with nothing changed,
// when the service is not among the current ones or the line is gone.
bool applyLineChoices(NewOrderScreenState& state, const CounterInputs& inputs, std::size_t index,
                      const DraftLine& original, const LineChoices& choices)
{
    std::optional<db::Service> service;
    for (const auto& s : inputs.services)
        if (choices.serviceId && s.id == *choices.serviceId)
            service = s;
    if (!service)
        return false;
    // The range check must come before the comparison. If the index now holds something else, the
    // first line equal to `original` is taken; equal lines are interchangeable, so it does not
    // matter which one.
    if (index >= state.lines.size() || !(state.lines[index] == original)) {
        const auto it = std::find(state.lines.begin(), state.lines.end(), original);
        if (it == state.lines.end())
            return false;
        index = static_cast<std::size_t>(it - state.lines.begin());
    }
    // Starts from an empty line so that no old value survives by accident: going back to no speed
    // also drops the old basePrice. A field not copied below is reset to its default.
    DraftLine line;
    line.garmentTypeId = original.garmentTypeId;
    line.itemName = original.itemName;
    line.qty = original.qty;
    line.weightKg = original.weightKg;
    line.serviceId = service->id;
    line.serviceName = service->name;
    const auto price = livePrice(inputs, original.garmentTypeId, service->id);
    // Without a live price the line keeps the unit price it had, whatever speed was chosen.
    line.unitPrice = price ? shell::priceForSpeed(inputs.speeds, price->normal, choices.speed) : original.unitPrice;
    line.notes = shell::blankToNull(choices.note);
    line.speed = choices.speed;
    if (choices.speed && price)
        line.basePrice = price->normal;
    // Written back in place, so the order of lines holds; it is not joined with another line that
    // now has the same item, service and speed.
    state.lines[index] = std::move(line);
    return true;
}

} // namespace vp::counter
