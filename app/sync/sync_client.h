#pragma once

// The device's side of the sync server's protocol: one JSON request per call under
// "/api/sync/", the errors a user is shown, and the identity a device presents.

#include <nlohmann/json.hpp>

#include <QFuture>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace vp::sync {

using Json = nlohmann::ordered_json;

// A failed sync operation. The message is meant for the user as it is; status is the HTTP
// status of the reply, 0 when there was none.
class SyncError : public std::runtime_error {
public:
    SyncError(std::string message, int status) : std::runtime_error(message), message_(std::move(message)), status_(status) {}
    const std::string& message() const { return message_; }
    int status() const { return status_; }

private:
    std::string message_;
    int status_;
};

// The server did not answer within the client's time: not a SyncError, so a sync run treats it
// as an unexpected failure.
class SyncTimeoutError : public std::runtime_error {
public:
    SyncTimeoutError() : std::runtime_error("The sync server did not answer in time") {}
};

inline constexpr const char* kNoInternetMessage = "No internet. Sync will try again later.";

// The header that carries a device's own secret, and the member of the create and join replies
// that hands it out. The shop's secret is shared by all of its devices; this one is the device's
// alone, so the server can tell that a request comes from the device it names.
inline constexpr const char* kDeviceSecretHeader = "x-vp-device-secret";
inline constexpr const char* kDeviceSecretMember = "device_secret";

// This device's sync identity.
struct SyncCredentials {
    std::string shop;
    std::string secret; // sent only inside the bearer token
    std::string device;
    std::string key; // the 32-byte shop data key; never sent
    int index = 1;
    // This device's own secret from the reply to create or join (kDeviceSecretMember); sent
    // only in its header, never in an address, a body or a log line. Empty for credentials
    // stored before devices had one: the server then refuses the device until it joins again.
    std::string deviceSecret;
};

// "B" for index 2, "C" for 3, ...; empty for 1 and below.
std::string orderPrefixForIndex(const SyncCredentials& credentials);

// The sync service's address this program was built with.
QString defaultSyncBaseUrl();

// Talks to one sync service. Every call makes its own network client, dropped when the call
// ends, so calls in flight share nothing. Calls are made and finish on the calling thread's
// event loop.
// How long a request may take: opening the connection (past that: "no internet"), then, once
// the request is sent, waiting for the whole reply (past that: SyncTimeoutError).
struct SyncTimeouts {
    std::chrono::milliseconds connect{20000};
    std::chrono::milliseconds response{60000};
};

class SyncClient {
public:
    using Timeouts = SyncTimeouts;

    // The base address has no trailing "/". Only https is accepted, and plain http to a
    // loopback address (a local server under test). Throws std::invalid_argument otherwise.
    explicit SyncClient(QString baseUrl = defaultSyncBaseUrl(), SyncTimeouts timeouts = SyncTimeouts());

    const QString& baseUrl() const { return baseUrl_; }

    // One request. With credentials it carries the bearer, their device id and, when they hold
    // one, their device secret; without, `deviceId` alone names the device (create, and claim,
    // which ties the code to the device that will join with it). The future holds the reply's
    // JSON object, or fails with SyncError (no connection, a failed TLS handshake, a reply that
    // is not a JSON object, an error status) or SyncTimeoutError.
    QFuture<Json> callSyncApi(const std::string& method, const std::string& operation,
                              const std::optional<SyncCredentials>& credentials = std::nullopt,
                              const std::optional<Json>& body = std::nullopt,
                              const std::optional<std::string>& deviceId = std::nullopt,
                              const std::map<std::string, std::string>& query = {}) const;

private:
    QString baseUrl_;
    SyncTimeouts timeouts_;
};

} // namespace vp::sync
