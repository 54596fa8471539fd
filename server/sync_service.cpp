#include "sync_service.h"

#include "device_secrets.h"
#include "server_crypto.h"
#include "text_checks.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vp::syncserver {

using json = nlohmann::json;

namespace {

// Invalid UTF-8 that got past every check still never turns a reply into a failure.
std::string dumped(const json& body)
{
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

json errorBody(const std::string& message)
{
    return json{{"error", message}};
}

ApiReply replyWith(int status, const json& body)
{
    ApiReply reply;
    reply.status = status;
    reply.body = dumped(body);
    return reply;
}

ApiReply refusal(int status, const std::string& message)
{
    return replyWith(status, errorBody(message));
}

// A device id without that device's own secret. Devices read a 403 as their removal from the
// shop, which is what such a device is to the shop.
ApiReply notAMember()
{
    return refusal(403, "This device is not part of the shop's sync. Join again with a new code "
                        "from a device of the shop.");
}

ApiReply tooManyRequests()
{
    return refusal(429, "Too many requests from this network. Wait a few minutes and try again.");
}

// Never 403: devices read a 403 as their removal from the shop.
ApiReply notAccepted()
{
    return refusal(401, "The shop's sync key was not accepted. Join the shop again with a code "
                        "from another device.");
}

bool isBlank(std::string_view text)
{
    for (const char c : text)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// A short identifier sent by a device: 1 to `limit` characters of valid UTF-8, no control
// characters. Headers arrive as raw bytes, and a stored text is sent back in JSON replies.
bool isShortText(std::string_view text, std::size_t limit)
{
    return !text.empty() && isValidUtf8(text) && characterCount(text) <= limit
        && !hasControlCharacter(text);
}

// A stored text for a reply. Rows written before the checks above may hold bytes that JSON
// cannot carry; they go out escaped rather than failing every reply that holds them.
std::string sendable(std::string text)
{
    return isValidUtf8(text) ? text : escapeInvalidUtf8(text);
}


std::optional<std::int64_t> parseWholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// A JSON integer that fits a signed 64-bit number and is not negative.
std::optional<std::int64_t> wholeNumberMember(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v < 0)
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

const std::string* textMember(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return it->get_ptr<const std::string*>();
}

// The device's name from a body: absent or null gives none; otherwise 1 to `limit` characters.
std::optional<std::optional<std::string>> deviceNameMember(const json& body, std::size_t limit)
{
    const auto it = body.find("name");
    if (it == body.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return std::nullopt;
    const auto& name = it->get_ref<const std::string&>();
    if (!isShortText(name, limit) || isBlank(name))
        return std::nullopt;
    return std::optional<std::string>(name);
}

} // namespace

std::string isoUtc(std::int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

struct SyncService::Context {
    const ApiRequest& request;
    json body;
    std::int64_t now = 0;
    std::string shop;   // set once the bearer was accepted
    std::string device; // the x-vp-device header, once checked
    bool headersOnly = false; // admit(): stop before the body
    // The storage's connection for this request, once taken.
    std::unique_ptr<StorageSession> session;

    StorageSession& store() { return *session; }
};

SyncService::SyncService(const std::string& database, const Clock& clock, Limits limits)
    : SyncService(openStorage(database, StorageOptions{limits.busyTimeoutMs}), clock, limits)
{
}

SyncService::SyncService(std::unique_ptr<Storage> storage, const Clock& clock, Limits limits)
    : clock_(clock),
      limits_(limits),
      creates_(limits.createsPerAddress, limits.addressWindowMs),
      claims_(limits.claimsPerAddress, limits.addressWindowMs),
      refusedBearers_(limits.refusedBearersPerAddress, limits.addressWindowMs),
      storage_(std::move(storage))
{
}

SyncService::~SyncService() = default;

ApiReply SyncService::handle(const ApiRequest& request)
{
    return run(request, false);
}

std::optional<ApiReply> SyncService::admit(const ApiRequest& request)
{
    ApiReply reply = run(request, true);
    if (reply.status == 0)
        return std::nullopt;
    return reply;
}

ApiReply SyncService::run(const ApiRequest& request, bool headersOnly)
{
    Context context{request, json(), clock_.nowMs(), {}, {}, headersOnly, nullptr};
    ApiReply reply;
    try {
        reply = dispatch(context);
    } catch (const StorageError& e) {
        reply = refusal(500, "The sync server could not store the data. Sync will try again later.");
        reply.note = std::string("storage: ") + e.what();
    } catch (const std::exception& e) {
        reply = refusal(500, "The sync server failed. Sync will try again later.");
        reply.note = e.what();
    }
    if (reply.shop.empty())
        reply.shop = context.shop;
    if (reply.device.empty())
        reply.device = context.device;
    return reply;
}

ApiReply SyncService::dispatch(Context& context)
{
    using Handler = ApiReply (SyncService::*)(Context&);
    // Who may call an operation: anyone, a holder of the shop's bearer, or one of its devices.
    enum class Access { open, shop, member };
    struct Operation {
        const char* name;
        const char* method;
        Access access;
        Handler handler;
    };
    static const Operation operations[] = {
        {"pull", "GET", Access::member, &SyncService::pull},
        {"push", "POST", Access::member, &SyncService::push},
        {"counts", "GET", Access::member, &SyncService::counts},
        {"devices", "GET", Access::member, &SyncService::devices},
        {"create", "POST", Access::open, &SyncService::create},
        {"pair", "POST", Access::member, &SyncService::pair},
        {"claim", "POST", Access::open, &SyncService::claim},
        {"join", "POST", Access::shop, &SyncService::join},
        {"leave", "POST", Access::member, &SyncService::leave},
        {"rename", "POST", Access::member, &SyncService::rename},
    };
    const auto& request = context.request;
    const Operation* operation = nullptr;
    for (const auto& candidate : operations)
        if (request.operation == candidate.name)
            operation = &candidate;
    if (!operation)
        return refusal(404, "There is no such sync operation.");
    if (request.method != operation->method)
        return refusal(405, std::string("This sync operation takes ") + operation->method + ".");

    // The bearer and the device come from the headers and are checked before the body is
    // even read: a stranger's upload costs neither memory nor parsing.
    // An open operation does its work without the storage first and takes a session itself.
    if (operation->access != Access::open) {
        context.session = storage_->session();
        auto refused = operation->access == Access::member ? authenticateMember(context)
                                                           : authenticate(context);
        if (refused)
            return *refused;
    }
    if (context.headersOnly) {
        ApiReply admitted;
        admitted.status = 0;
        return admitted;
    }
    if (request.body.size() > limits_.maxBodyBytes)
        return refusal(413, "The request is too large for the sync server.");
    if (request.method == "POST")
        context.body = json::parse(request.body, nullptr, false);
    // Checked after the bearer, so that a stranger learns nothing more.
    if (request.method == "POST" && !context.body.is_object())
        return refusal(400, "The request body is not a JSON object.");
    return (this->*(operation->handler))(context);
}

std::optional<ApiReply> SyncService::authenticate(Context& context)
{
    const auto& client = context.request.client;
    // An address that keeps presenting wrong bearers is not even checked any more.
    if (!client.empty() && refusedBearers_.exhausted(client, context.now))
        return tooManyRequests();
    auto refused = checkBearer(context);
    if (refused && !client.empty())
        refusedBearers_.add(client, context.now);
    return refused;
}

std::optional<ApiReply> SyncService::checkBearer(Context& context)
{
    const auto& request = context.request;
    static const std::string prefix = "Bearer ";
    const auto& header = request.authorization;
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return notAccepted();
    const std::string token = header.substr(prefix.size());
    const auto dot = token.find('.');
    if (dot == std::string::npos || dot == 0 || token.size() > 1024)
        return notAccepted();
    const std::string shop = token.substr(0, dot);
    const std::string presented = sha256(std::string_view(token).substr(dot + 1));

    std::string stored = context.store().shopSecretHash(shop).value_or(std::string());
    // An unknown shop costs the same comparison as a known one.
    const bool known = !stored.empty();
    if (!known)
        stored = std::string(presented.size(), '\0');
    const bool matches = constantTimeEqual(presented, stored);
    if (!known || !matches)
        return notAccepted();
    context.shop = shop;
    return std::nullopt;
}

std::optional<ApiReply> SyncService::authenticateMember(Context& context)
{
    if (auto refused = authenticate(context))
        return refused;
    return requireMember(context);
}

std::optional<ApiReply> SyncService::readDevice(Context& context)
{
    const auto& device = context.request.device;
    if (!device || !isShortText(*device, limits_.maxDeviceIdChars))
        return refusal(400, "The request does not name this device.");
    context.device = *device;
    return std::nullopt;
}

std::optional<ApiReply> SyncService::readNewDevice(Context& context,
                                                   std::optional<std::string>& name)
{
    if (auto refused = readDevice(context))
        return refused;
    auto given = deviceNameMember(context.body, limits_.maxDeviceNameChars);
    if (!given)
        return refusal(400, "A device name has 1 to 100 characters.");
    name = std::move(*given);
    return std::nullopt;
}

std::optional<ApiReply> SyncService::requireMember(Context& context)
{
    if (auto refused = readDevice(context))
        return refused;
    const auto member = context.store().member(context.shop, context.device);
    const std::optional<std::string> storedHash = member ? member->secretHash : std::nullopt;
    // Compared before any refusal, so an unknown device costs what a wrong secret does.
    const bool ownSecret = deviceSecretMatches(context.request.deviceSecret, storedHash);
    if (!member)
        return notAMember();
    if (member->removed)
        return refusal(403, "This device was removed from the shop's sync.");
    if (!ownSecret)
        return notAMember();
    const bool stale = !member->lastSeen
        || context.now - *member->lastSeen >= limits_.lastSeenResolutionMs
        || context.now < *member->lastSeen;
    if (stale)
        context.store().setLastSeen(context.shop, context.device, context.now);
    return std::nullopt;
}

ApiReply SyncService::create(Context& context)
{
    std::optional<std::string> name;
    if (auto refused = readNewDevice(context, name))
        return *refused;

    if (!context.request.client.empty() && !creates_.take(context.request.client, context.now))
        return tooManyRequests();

    const std::string shop = hexEncode(secureRandomBytes(16));
    const std::string secret = base64UrlNoPad(secureRandomBytes(32));
    const std::string deviceSecret = newDeviceSecret();

    context.session = storage_->session();
    context.store().createShop(NewShop{shop, sha256(secret), context.now, context.device, name,
                                       deviceSecretHash(deviceSecret)});

    context.shop = shop;
    return replyWith(200, json{{"shop", shop},
                               {"secret", secret},
                               {"index", 1},
                               {"device_secret", deviceSecret}});
}

ApiReply SyncService::join(Context& context)
{
    std::optional<std::string> name;
    if (auto refused = readNewDevice(context, name))
        return *refused;

    // The shop's bearer alone does not let a device in: it must have opened a code of this
    // shop lately. The tie is used up by the join, so each code lets in one device once. A
    // device that joins again keeps its number, so its order numbers never clash; a name given
    // to it meanwhile stays. Its new secret ends the old one.
    const std::string deviceSecret = newDeviceSecret();
    const auto index = context.store().join(context.shop, context.device, name,
                                            deviceSecretHash(deviceSecret), context.now);
    if (!index)
        return refusal(403, "Join with a new code from a device of the shop.");
    return replyWith(200, json{{"index", *index}, {"device_secret", deviceSecret}});
}

ApiReply SyncService::pair(Context& context)
{
    const auto* lookup = textMember(context.body, "lookup");
    const auto* blob = textMember(context.body, "blob");
    if (!lookup || !isShortText(*lookup, limits_.maxLookupChars))
        return refusal(400, "The pairing request has no valid lookup.");
    if (!blob || blob->empty() || blob->size() > limits_.maxBlobBytes)
        return refusal(400, "The pairing request has no valid blob.");
    const std::string key = sha256(*lookup);

    if (!context.store().pair(context.shop, key, *blob, context.now,
                              context.now + limits_.pairingLifetimeMs))
        return refusal(409, "This pairing code is in use. Make a new one.");
    return replyWith(200, json::object());
}

ApiReply SyncService::claim(Context& context)
{
    // Every try counts, found or not: codes are short enough to be worth guessing.
    if (!context.request.client.empty() && !claims_.take(context.request.client, context.now))
        return tooManyRequests();
    const auto* lookup = textMember(context.body, "lookup");
    if (!lookup || !isShortText(*lookup, limits_.maxLookupChars))
        return refusal(400, "The claim has no valid lookup.");
    // Checked before the code is used up: a claim that names no device could never join.
    if (auto refused = readDevice(context))
        return *refused;
    const std::string key = sha256(*lookup);

    context.session = storage_->session();
    const auto code = context.store().claim(key, context.device, context.now,
                                            context.now + limits_.pairingLifetimeMs);
    if (!code)
        return refusal(404, "That code did not work. Make a new one on the other device.");
    context.shop = code->shop;
    const std::string blob = sendable(code->blob);
    return replyWith(200, json{{"blob", blob}});
}

ApiReply SyncService::leave(Context& context)
{
    const auto* target = textMember(context.body, "device");
    if (!target || !isShortText(*target, limits_.maxDeviceIdChars))
        return refusal(400, "The request does not name the device that leaves.");
    // Its secret goes too: only a new code lets it back in.
    if (!context.store().leave(context.shop, *target))
        return refusal(404, "That device is not part of the shop's sync.");
    return replyWith(200, json::object());
}

ApiReply SyncService::rename(Context& context)
{
    const auto* target = textMember(context.body, "device");
    if (!target || !isShortText(*target, limits_.maxDeviceIdChars))
        return refusal(400, "The request does not name the device to rename.");
    const auto* name = textMember(context.body, "name");
    if (!name || !isShortText(*name, limits_.maxDeviceNameChars) || isBlank(*name))
        return refusal(400, "A device name has 1 to 100 characters.");
    if (!context.store().rename(context.shop, *target, *name))
        return refusal(404, "That device is not part of the shop's sync.");
    return replyWith(200, json::object());
}

ApiReply SyncService::devices(Context& context)
{
    json list = json::array();
    for (auto& device : context.store().devices(context.shop)) {
        json entry{{"device", sendable(std::move(device.device))}};
        if (device.name)
            entry["name"] = sendable(std::move(*device.name));
        entry["idx"] = device.index;
        if (device.lastSeen)
            entry["last_seen"] = isoUtc(*device.lastSeen);
        list.push_back(std::move(entry));
    }
    ApiReply reply = replyWith(200, json{{"devices", list}});
    reply.rows = static_cast<std::int64_t>(list.size());
    return reply;
}

ApiReply SyncService::counts(Context& context)
{
    json counts = json::object();
    for (auto& [t, count] : context.store().counts(context.shop))
        counts[sendable(std::move(t))] = count;
    return replyWith(200, json{{"counts", counts}});
}

ApiReply SyncService::pull(Context& context)
{
    const auto& query = context.request.query;
    std::int64_t since = 0;
    std::int64_t limit = static_cast<std::int64_t>(limits_.maxRowsPerPull);
    if (const auto it = query.find("since"); it != query.end() && !it->second.empty()) {
        const auto parsed = parseWholeNumber(it->second);
        if (!parsed)
            return refusal(400, "The pull position is not a whole number.");
        since = *parsed;
    }
    if (const auto it = query.find("limit"); it != query.end() && !it->second.empty()) {
        const auto parsed = parseWholeNumber(it->second);
        if (!parsed || *parsed == 0)
            return refusal(400, "The pull limit is not a whole number above 0.");
        limit = std::min(limit, *parsed);
    }

    auto page = context.store().pull(context.shop, since, limit, limits_.maxPullRecordBytes);
    json list = json::array();
    for (auto& row : page.rows)
        list.push_back(json{{"t", sendable(std::move(row.t))},
                            {"id", sendable(std::move(row.id))},
                            {"u", row.u},
                            {"d", sendable(std::move(row.d))},
                            {"s", row.s},
                            {"by", sendable(std::move(row.by))}});
    const bool more = page.more;
    ApiReply reply;
    reply.rows = static_cast<std::int64_t>(list.size());
    reply.body = dumped(json{{"rows", std::move(list)}, {"more", more}});
    return reply;
}

ApiReply SyncService::push(Context& context)
{
    // Every row is checked before anything is written: a bad row stores nothing.
    const auto rowsIt = context.body.find("rows");
    if (rowsIt == context.body.end() || !rowsIt->is_array())
        return refusal(400, "The push has no list of rows.");
    const auto& rows = *rowsIt;
    if (rows.size() > limits_.maxRowsPerPush)
        return refusal(400, "A push holds at most " + std::to_string(limits_.maxRowsPerPush)
                                + " rows.");
    std::vector<PushRow> items;
    items.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const std::string where = "Row " + std::to_string(i + 1) + " of the push ";
        if (!row.is_object())
            return refusal(400, where + "is not an object.");
        const auto* t = textMember(row, "t");
        const auto* id = textMember(row, "id");
        const auto* d = textMember(row, "d");
        const auto u = wholeNumberMember(row, "u");
        std::optional<std::int64_t> b = std::int64_t{0};
        if (row.contains("b") && !row["b"].is_null())
            b = wholeNumberMember(row, "b");
        if (!t || !isShortText(*t, limits_.maxTableNameChars))
            return refusal(400, where + "has no valid table name.");
        if (!id || !isShortText(*id, limits_.maxRowIdChars))
            return refusal(400, where + "has no valid row key.");
        if (!u)
            return refusal(400, where + "has no valid version time.");
        // A version time far ahead would win every conflict over that row until the date
        // passes, freezing it for every other device.
        if (*u > context.now + limits_.maxClockAheadMs)
            return refusal(400, where + "(" + *t + " " + *id + ") is dated ahead of the "
                                    "server. The device's clock is ahead of the server's; fix "
                                    "the date and time and sync again.");
        if (!b)
            return refusal(400, where + "has no valid base version.");
        if (!d || d->empty())
            return refusal(400, where + "has no record.");
        if (d->size() > limits_.maxRecordBytes)
            return refusal(400, where + "holds a record larger than the server takes.");
        items.push_back(PushRow{*t, *id, *u, *b, *d});
    }

    // The other versions in a reply are capped as a pull page's records are: past the cap a
    // conflict carries `theirs` empty, which a device skips; it pulls that version anyway, as
    // every row a push touches gets a new position.
    json conflicts = json::array();
    std::size_t theirsBytes = 0;
    std::size_t theirsSent = 0;
    bool capped = false;
    ConflictSink sink;
    sink.carries = [&](std::size_t bytes) {
        capped = capped
            || (theirsSent > 0
                && (theirsSent >= limits_.maxRowsPerPull || theirsBytes + bytes > limits_.maxPullRecordBytes));
        if (capped)
            return false;
        theirsBytes += bytes;
        ++theirsSent;
        return true;
    };
    sink.add = [&](std::size_t row, Kept kept, StoredVersion&& stored) {
        const auto& item = items[row];
        conflicts.push_back(json{{"t", item.t},
                                 {"id", item.id},
                                 {"theirs", sendable(std::move(stored.d))},
                                 {"kept", kept == Kept::yours ? "yours" : "theirs"},
                                 {"by", sendable(std::move(stored.by))}});
    };
    context.store().push(context.shop, context.device, items, sink);

    ApiReply reply;
    reply.rows = static_cast<std::int64_t>(items.size());
    reply.body = dumped(json{{"conflicts", std::move(conflicts)}});
    return reply;
}

} // namespace vp::syncserver
