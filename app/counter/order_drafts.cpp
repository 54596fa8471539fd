/*
 * Converts an unfinished order between the screen's state, an OrderDraft and JSON text, and keeps
 * that text in the drafts table. Saving goes through buildDraft and saveDraftRow, while reading
 * goes through readOrderDrafts, listedDrafts and restoreDraft. The JSON readers share one rule: a
 * missing or null key gives none or a default, and a value of the wrong type throws.
 * readOrderDrafts catches that for each row, so one bad draft costs only itself. The provider at
 * the end repeats the read whenever the table changes and passes the lists on.
 */
#include "counter/order_drafts.h"

#include "counter/counter_lines.h"
#include "database/database_providers.h"
#include "shell/formatters.h"
#include "shell/problem_log.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <limits>
#include <memory>
#include <stdexcept>

namespace vp::counter {
namespace {

using Json = nlohmann::ordered_json;

// Marked noreturn because the callers go on to use the value right after their check, without an
// else.
[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw std::invalid_argument(std::string("draft key \"") + key + "\" is not " + expected);
}

// Absent and null look the same to callers. The pointer leads into the given object, so it is
// valid only while that object lives.
const Json* valueOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> optionalString(const Json& object, const char* key)
{
    const Json* v = valueOf(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a string");
    return v->get<std::string>();
}

std::string stringOr(const Json& object, const char* key, const char* fallback)
{
    return optionalString(object, key).value_or(fallback);
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key)
{
    const Json* v = valueOf(object, key);
    if (!v)
        return std::nullopt;
    // The parser stores numbers without a minus sign as unsigned, so they are measured against the
    // signed limit before the cast. 9223372036854775808 is refused here, where a plain cast would
    // make it negative.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            wrongType(key, "a whole number that fits");
        return static_cast<std::int64_t>(u);
    }
    // A number written with a fraction or exponent is refused even when its value is whole: 2.0 is
    // stored as floating point.
    if (!v->is_number_integer())
        wrongType(key, "a whole number");
    return v->get<std::int64_t>();
}

std::optional<double> optionalNumber(const Json& object, const char* key)
{
    const Json* v = valueOf(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongType(key, "a number");
    return v->get<double>();
}

Json nullable(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// An amount as its field would hold it; none as an empty field.
Json amountText(std::int64_t amount)
{
    return amount == 0 ? std::string() : shell::amountInputText(amount);
}

// Amounts are kept as text, so a text that is no amount gives 0, but a bare JSON number under the
// key throws in optionalString.
std::int64_t amountOf(const Json& object, const char* key)
{
    return shell::parseAmountInput(stringOr(object, key, "")).value_or(0);
}

} // namespace

Json draftLineToJson(const orders::DraftLine& line)
{
    Json o = Json::object();
    o["garmentTypeId"] = nullable(line.garmentTypeId);
    o["serviceId"] = nullable(line.serviceId);
    o["itemName"] = line.itemName;
    o["serviceName"] = line.serviceName;
    o["unitPrice"] = line.unitPrice;
    o["qty"] = line.qty;
    o["weightKg"] = line.weightKg ? Json(*line.weightKg) : Json(nullptr);
    o["notes"] = nullable(line.notes);
    o["speed"] = nullable(line.speed);
    o["basePrice"] = line.basePrice ? Json(*line.basePrice) : Json(nullptr);
    return o;
}

orders::DraftLine draftLineFromJson(const Json& object)
{
    if (!object.is_object())
        throw std::invalid_argument("a draft line is not an object");
    orders::DraftLine line;
    line.garmentTypeId = optionalString(object, "garmentTypeId");
    line.serviceId = optionalString(object, "serviceId");
    const auto itemName = optionalString(object, "itemName");
    const auto serviceName = optionalString(object, "serviceName");
    const auto unitPrice = optionalInteger(object, "unitPrice");
    // These three keys have no default. A line without one of them throws, and with it the whole
    // draft is refused.
    if (!itemName)
        wrongType("itemName", "present");
    if (!serviceName)
        wrongType("serviceName", "present");
    if (!unitPrice)
        wrongType("unitPrice", "present");
    line.itemName = *itemName;
    line.serviceName = *serviceName;
    line.unitPrice = *unitPrice;
    line.qty = optionalInteger(object, "qty").value_or(1);
    line.weightKg = optionalNumber(object, "weightKg");
    line.notes = optionalString(object, "notes");
    line.speed = optionalString(object, "speed");
    line.basePrice = optionalInteger(object, "basePrice");
    return line;
}

// Writes local time without an offset. parseDraftDateTime takes a text without an offset as local
// time too, so the two belong together.
std::string draftDateTimeText(sql::DateTime t)
{
    return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        .toStdString();
}

std::optional<sql::DateTime> parseDraftDateTime(const std::string& text)
{
    QString s = QString::fromStdString(text).trimmed();
    // Index 10 is the place right after a yyyy-MM-dd date. A blank there becomes the T of the ISO
    // form, and the size test keeps a bare date from being indexed past its end.
    if (s.size() > 10 && s.at(10) == QLatin1Char(' '))
        s[10] = QLatin1Char('T');
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    // An unreadable time gives none instead of throwing, so the draft still opens, just without a
    // ready-by time chosen by hand.
    if (!t.isValid())
        return std::nullopt;
    return sql::DateTime::fromMs(t.toMSecsSinceEpoch());
}

// A customer, notes or a deposit alone do not count as content: listedDrafts leaves such a draft
// out.
bool OrderDraft::isEmpty() const
{
    return lines.empty() && !sellPackageId;
}

// The id and the update time are left out because they are columns of the row; fromJson gets them
// as arguments. The ordered JSON type keeps the keys in the order set here, so equal drafts give
// equal text.
Json OrderDraft::toJson() const
{
    Json o = Json::object();
    o["customerId"] = nullable(customerId);
    o["customerName"] = nullable(customerName);
    o["serviceId"] = nullable(serviceId);
    o["speed"] = nullable(speed);
    Json lineArray = Json::array();
    for (const auto& line : lines)
        lineArray.push_back(draftLineToJson(line));
    o["lines"] = std::move(lineArray);
    o["discount"] = discount;
    o["discountPreset"] = discountPreset ? *discountPreset : Json(nullptr);
    o["deposit"] = amountText(deposit);
    o["depositMethod"] = depositMethod;
    o["notes"] = notes;
    o["dueOverride"] = dueOverride ? Json(draftDateTimeText(*dueOverride)) : Json(nullptr);
    o["orderType"] = orderType;
    o["pickupFee"] = amountText(pickupFee);
    o["deliveryFee"] = amountText(deliveryFee);
    o["usePackage"] = true;
    o["skipPackages"] = skipPackages;
    o["sellPackageId"] = nullable(sellPackageId);
    return o;
}

// Builds the draft in a local object, so a throw halfway hands nothing partial to the caller. Keys
// it does not know are ignored.
OrderDraft OrderDraft::fromJson(const std::string& id, const Json& object, std::optional<sql::DateTime> updatedAt)
{
    if (!object.is_object())
        throw std::invalid_argument("the draft is not a JSON object");
    OrderDraft d;
    d.id = id;
    d.customerId = optionalString(object, "customerId");
    d.customerName = optionalString(object, "customerName");
    d.serviceId = optionalString(object, "serviceId");
    d.speed = optionalString(object, "speed");
    if (const Json* lines = valueOf(object, "lines")) {
        if (!lines->is_array())
            wrongType("lines", "a list");
        for (const Json& line : *lines)
            d.lines.push_back(draftLineFromJson(line));
    }
    d.discount = optionalInteger(object, "discount").value_or(0);
    if (const Json* preset = valueOf(object, "discountPreset")) {
        if (!preset->is_object())
            wrongType("discountPreset", "an object");
        d.discountPreset = *preset;
    }
    d.deposit = amountOf(object, "deposit");
    d.depositMethod = stringOr(object, "depositMethod", "cash");
    d.notes = stringOr(object, "notes", "");
    if (const auto due = optionalString(object, "dueOverride"))
        d.dueOverride = parseDraftDateTime(*due);
    d.orderType = stringOr(object, "orderType", "walkin");
    d.pickupFee = amountOf(object, "pickupFee");
    d.deliveryFee = amountOf(object, "deliveryFee");
    if (const Json* use = valueOf(object, "usePackage")) {
        if (!use->is_boolean())
            wrongType("usePackage", "true or false");
        d.usePackage = use->get<bool>();
    }
    if (const Json* skip = valueOf(object, "skipPackages")) {
        if (!skip->is_array())
            wrongType("skipPackages", "a list");
        for (const Json& s : *skip) {
            if (!s.is_string())
                wrongType("skipPackages", "a list of texts");
            d.skipPackages.push_back(s.get<std::string>());
        }
    }
    d.sellPackageId = optionalString(object, "sellPackageId");
    d.updatedAt = updatedAt;
    return d;
}

// An indent of -1 puts everything on one line. Bytes that are not valid UTF-8 are replaced, as the
// default handler would throw and the draft could not be saved.
std::string draftJsonText(const OrderDraft& draft)
{
    return draft.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The fields a draft keeps just as the screen holds them; buildDraft and restoreDraft copy them
// in opposite directions.
template <typename From, typename To>
void copyKeptFields(const From& from, To& to)
{
    to.serviceId = from.serviceId;
    to.speed = from.speed;
    to.dueOverride = from.dueOverride;
    to.orderType = from.orderType;
    to.depositMethod = from.depositMethod;
    to.sellPackageId = from.sellPackageId;
    to.deposit = from.deposit;
    to.notes = from.notes;
    to.pickupFee = from.pickupFee;
    to.deliveryFee = from.deliveryFee;
}

} // namespace

OrderDraft buildDraft(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    OrderDraft d;
    d.id = state.draftId.value_or("");
    if (state.customer) {
        d.customerId = state.customer->id;
        d.customerName = state.customer->name;
    }
    copyKeptFields(state, d);
    d.lines = state.lines;
    try {
        d.discount = discountAmount(state, inputs);
    } catch (const orders::MoneyOverflowError&) {
        // The amount is only shown in the list; the lines must still be kept.
        d.discount = 0;
    }
    if (state.discountPreset)
        d.discountPreset = state.discountPreset->toJson();
    d.usePackage = true;
    // The state's set is sorted, so the same unticked packages give the same text whatever order
    // they were unticked in.
    d.skipPackages.assign(state.skipPackages.begin(), state.skipPackages.end());
    return d;
}

namespace {

// More lenient than the readers above: a part that is missing or of the wrong type is left unset
// and nothing throws, so restoreDraft cannot stop halfway over a damaged preset.
pricing::DiscountPreset presetOf(const Json& object)
{
    pricing::DiscountPreset preset;
    if (const auto name = object.find("name"); name != object.end() && name->is_string())
        preset.name = name->get<std::string>();
    const auto whole = [&](const char* key) -> std::optional<std::int64_t> {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_number_integer())
            return std::nullopt;
        // is_number_integer is true for unsigned numbers as well, so one above the signed limit
        // has to be turned away before it is read as signed.
        if (it->is_number_unsigned() &&
            it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return it->get<std::int64_t>();
    };
    preset.percent = whole("percent");
    preset.amount = whole("amount");
    return preset;
}

} // namespace

// Does not set the customer, as the draft holds only an id and a name. setCustomer clears the
// package to sell and the unticked packages, so calling it after this would lose what was
// restored. The draft's lines go behind those the state already has.
void restoreDraft(NewOrderScreenState& state, const OrderDraft& draft)
{
    state.draftId = draft.id;
    copyKeptFields(draft, state);
    state.lines.insert(state.lines.end(), draft.lines.begin(), draft.lines.end());
    state.skipPackages.clear();
    state.skipPackages.insert(draft.skipPackages.begin(), draft.skipPackages.end());
    // The preset wins over the stored amount, because a percentage can follow the lines as they
    // change. With no preset, a discount of 500 comes back as a fixed one of 500, and 0 clears it.
    if (draft.discountPreset)
        state.discountPreset = presetOf(*draft.discountPreset);
    else if (draft.discount >= 1)
        state.discountPreset = pricing::DiscountPreset::other(draft.discount);
    else
        state.discountPreset.reset();
    // Made from the parsed draft and not from the stored text, so key order and filled-in defaults
    // match what saving this draft would write.
    state.lastSavedJson = draftJsonText(draft);
}

// The draft's id decides between insert and update, so repeated saves keep one row. The new time
// moves it to the front of readOrderDrafts.
void saveDraftRow(sql::Connection& c, const OrderDraft& draft)
{
    db::OrderDraftsCompanion set;
    set.id = draft.id;
    set.updatedAt = c.now();
    set.data = draftJsonText(draft);
    c.insertOnConflictUpdate(set);
}

void deleteDraftRow(sql::Connection& c, const std::string& draftId)
{
    c.deleteWhere(db::OrderDraftRow::table(), "id = ?", {draftId});
}

std::vector<OrderDraft> readOrderDrafts(sql::Connection& c)
{
    // rowid settles the order of drafts with the same update time.
    const auto rows = c.select<db::OrderDraftRow>("WHERE deleted_at IS NULL ORDER BY updated_at DESC, rowid DESC");
    std::vector<OrderDraft> drafts;
    drafts.reserve(rows.size());
    for (const auto& row : rows) {
        // The try sits inside the loop so that a draft that fails is logged with its id and the
        // rest are still listed.
        try {
            const Json object = Json::parse(row.data);
            drafts.push_back(OrderDraft::fromJson(row.id, object, row.updatedAt));
        } catch (const std::exception& e) {
            shell::writeLog("new order", "An unfinished order could not be read and is not listed (draft " + row.id +
                                             "): " + e.what());
        }
    }
    return drafts;
}

std::vector<OrderDraft> listedDrafts(const std::vector<OrderDraft>& drafts, const std::string& ownDraftId)
{
    std::vector<OrderDraft> out;
    for (const OrderDraft& d : drafts)
        if (d.id != ownDraftId && !d.isEmpty())
            out.push_back(d);
    return out;
}

// Starts as loading, then each result of the watch replaces the value, and a failed read becomes
// an error value. The dispose handler holds the watch and its context object, keeping both alive
// until then; it stops the watch before it lets go of the context.
const state::Provider<OrderDraftsValue> orderDraftsProvider([](state::Ref<OrderDraftsValue>& ref) {
    auto database = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    auto watch = database->db().watch<std::vector<OrderDraft>>(
        {std::string(db::OrderDraftRow::table().name)}, readOrderDrafts, context.get(),
        [&ref](const std::vector<OrderDraft>& drafts) { ref.set(OrderDraftsValue::data(drafts)); },
        [&ref](std::exception_ptr e) { ref.set(OrderDraftsValue::error(e)); });
    ref.onDispose([watch, context]() mutable {
        watch->stop();
        context.reset();
    });
    return OrderDraftsValue::loading();
});

} // namespace vp::counter
