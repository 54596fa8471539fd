#pragma once

// The sync server's operations, independent of HTTP: a request goes in as plain values and a
// JSON reply with its status comes out. The shop's records arrive sealed by the devices; the
// server stores and forwards them without ever being able to open them.
//
// Operations under /api/sync/ (bearer = "authorization: Bearer <shop>.<secret>", the shop's
// secret shared by all its devices; device = "x-vp-device: <id>"; own = "x-vp-device-secret:
// <the device secret that create or join gave this device>"; every reply, errors too, is a JSON
// object, errors as {"error": text}):
//   POST create  device, {name?}                 -> {shop, secret, index: 1, device_secret}
//   POST claim   device, {lookup}                -> {blob}   (once; 404 when unknown or expired)
//   POST join    bearer, device, {name?}         -> {index, device_secret}
//   POST pair    bearer, device, own, {lookup, blob} -> {}   (kept 15 minutes)
//   POST leave   bearer, device, own, {device}   -> {}
//   POST rename  bearer, device, own, {device, name} -> {}
//   GET  devices bearer, device, own             -> {devices: [{device, name?, idx, last_seen?}]}
//   GET  counts  bearer, device, own             -> {counts: {t: number}}
//   GET  pull    bearer, device, own, ?since=&limit= -> {rows: [{t, id, u, d, s, by}], more}
//   POST push    bearer, device, own, {rows: [{t, id, u, b, d}]}
//                -> {conflicts: [{t, id, theirs, kept: "yours"|"theirs", by}]}
// A missing or wrong bearer is 401. Every operation but create, claim and join is a member's: a
// device that is unknown to the shop, was removed, sends no device secret or another device's,
// or has none stored (a row from before device secrets) is refused with 403 and nothing is done.
// So no device acts in another's name, and a removed device's old credentials stay dead.
// Both come from the headers alone and are checked before the body is read; so is the body's
// declared length (over 32 MB is 413, none declared but chunks sent is 411).
//
// Texts: device ids, names, `t` and `id` are 1 to their limit of characters of valid UTF-8
// without control characters (C0, DEL, C1), else 400 and nothing is stored. A stored text that
// is not valid UTF-8 (written before this check) goes out with each stray byte as "\xHH".
//
// Push: every row is checked before anything is written, and one bad row refuses the whole push
// with a 400 naming the row. A row whose `u` lies more than 24 hours ahead of the server's clock
// is such a row ("The device's clock is ahead of the server's; fix the date and time and sync
// again."). The other versions in `conflicts` are capped as a pull page's records are (500, and
// 32 MB with at least one): past the cap a conflict carries `theirs` as "", which a device
// skips; it still pulls that version, since every pushed row gets a new position.
//
// Per client address, shop creates, code claims and requests refused for their bearer are
// limited in windows of 10 minutes (Limits); past a limit the address gets 429 with an error.
// The HTTP side adds 408 for a request head that does not arrive within a few seconds and 431
// for one with too many or too large headers.
//
// Joining takes a code: claim ties the pairing it opens to the claiming device for 15 minutes,
// and join of that shop by that device uses the tie up; without one join is 403. A device that
// joins again (removed, or lost its credentials) keeps its index and gets a fresh device secret,
// which ends the old one.

#include "address_counter.h"
#include "clock.h"
#include "storage.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vp::syncserver {

inline constexpr const char* kDeviceHeader = "x-vp-device";
inline constexpr const char* kDeviceSecretHeader = "x-vp-device-secret";

struct ApiRequest {
    std::string method;        // "GET" or "POST"
    std::string operation;     // the last segment of /api/sync/<operation>
    std::string authorization; // the authorization header, empty when absent
    std::optional<std::string> device; // the x-vp-device header
    std::optional<std::string> deviceSecret; // the x-vp-device-secret header
    std::map<std::string, std::string> query;
    std::string body;
    // The address the request came from. Requests per address are limited only when it is
    // known; calls made in-process leave it empty.
    std::string client;
};

struct ApiReply {
    int status = 200;
    std::string body; // always a JSON object
    // For the log line only: never the token, a secret, a blob or record data.
    std::string shop;
    std::string device;
    std::int64_t rows = 0;
    std::string note; // an internal reason for a server-side failure
};

struct Limits {
    std::size_t maxBodyBytes = 32u * 1024 * 1024;
    std::size_t maxRowsPerPush = 500;
    std::size_t maxRowsPerPull = 500;
    // A pull reply stops adding rows once their records pass this size (at least one row goes).
    std::size_t maxPullRecordBytes = 32u * 1024 * 1024;
    std::size_t maxTableNameChars = 64;
    std::size_t maxRowIdChars = 200;
    std::size_t maxRecordBytes = 8u * 1024 * 1024;
    std::size_t maxDeviceIdChars = 200;
    std::size_t maxDeviceNameChars = 100;
    std::size_t maxLookupChars = 200;
    std::size_t maxBlobBytes = 64u * 1024;
    // How far a pushed version time may lie ahead of the server's clock.
    std::int64_t maxClockAheadMs = 24 * 60 * 60 * 1000;
    // How long a code waits to be claimed, and then how long the claim waits for its join.
    std::int64_t pairingLifetimeMs = 15 * 60 * 1000;
    // last_seen is written at most this often per device, so a pull stays a read.
    std::int64_t lastSeenResolutionMs = 60 * 1000;
    // Per client address and window: shops created, codes claimed, and requests refused for
    // their bearer. Past a limit the address gets 429 until the window ends.
    std::int64_t addressWindowMs = 10 * 60 * 1000;
    std::size_t createsPerAddress = 10;
    std::size_t claimsPerAddress = 30;
    std::size_t refusedBearersPerAddress = 30;
    // How long a request waits for another writer (of the same file, or of the same rows in
    // PostgreSQL) before it fails.
    int busyTimeoutMs = 10000;
};

class SyncService {
public:
    // Opens the storage (storage.h: an SQLite file, created when missing, or a PostgreSQL URL).
    // Throws std::runtime_error when it cannot be opened or set up.
    SyncService(const std::string& database, const Clock& clock, Limits limits = {});
    SyncService(std::unique_ptr<Storage> storage, const Clock& clock, Limits limits = {});
    ~SyncService();
    SyncService(const SyncService&) = delete;
    SyncService& operator=(const SyncService&) = delete;

    // Safe to call from several threads at once.
    ApiReply handle(const ApiRequest& request);

    // The checks that need only the headers (operation, method, bearer, device and its
    // secret, the address's refused bearers): the refusal, or none when the body may be read.
    // The request's body is not looked at. handle() checks all of it again.
    std::optional<ApiReply> admit(const ApiRequest& request);

    const Limits& limits() const { return limits_; }

private:
    struct Context;
    ApiReply run(const ApiRequest& request, bool headersOnly);
    ApiReply dispatch(Context& context);
    ApiReply create(Context& context);
    ApiReply join(Context& context);
    ApiReply claim(Context& context);
    ApiReply pair(Context& context);
    ApiReply leave(Context& context);
    ApiReply rename(Context& context);
    ApiReply devices(Context& context);
    ApiReply counts(Context& context);
    ApiReply pull(Context& context);
    ApiReply push(Context& context);

    // Each returns the refusal, or none after setting the context's shop (and device). The
    // caller holds a storage session for the request: dispatch() takes it for every operation
    // but create and claim, which take it themselves after the work that needs no storage.
    std::optional<ApiReply> authenticate(Context& context);
    std::optional<ApiReply> checkBearer(Context& context);
    std::optional<ApiReply> requireMember(Context& context);
    std::optional<ApiReply> authenticateMember(Context& context);
    // Checks the device header and takes it as the context's device.
    std::optional<ApiReply> readDevice(Context& context);
    // For create and join: the device header and the optional name in the body.
    std::optional<ApiReply> readNewDevice(Context& context, std::optional<std::string>& name);

    const Clock& clock_;
    Limits limits_;
    AddressCounter creates_;
    AddressCounter claims_;
    AddressCounter refusedBearers_;
    std::unique_ptr<Storage> storage_;
};

// "2026-12-17T09:30:05Z" for a time in milliseconds since the epoch.
std::string isoUtc(std::int64_t ms);

} // namespace vp::syncserver
