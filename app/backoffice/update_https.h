#pragma once

// One GET over https for the update check and the download: the address and every redirect
// must be https, the server's certificate is checked, and time limits guard the connection and
// the silences while the body arrives.

#include "backoffice/update_site.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace vp::backoffice {

struct SecureGetRules {
    std::chrono::milliseconds connectTimeout{0};
    // From the connection on, the whole response must arrive within this; 0 for no limit.
    std::chrono::milliseconds responseTimeout{0};
    // The longest silence between the connection and the first bytes or between two chunks;
    // 0 for no limit.
    std::chrono::milliseconds stallTimeout{0};
};

// What the caller hears. `head` (the status and the announced length, or none) comes once
// before any chunk; `chunk` for each piece of the body; `done` exactly once, with the error
// that ended the request or null. An exception thrown from `head` or `chunk` ends the request
// and reaches `done`. `done` may come before secureGet returns (an address that is not https).
struct SecureGetHandlers {
    std::function<void(int status, std::optional<std::int64_t> announcedLength)> head;
    std::function<void(const QByteArray& bytes)> chunk;
    std::function<void(std::exception_ptr error)> done;
};

// The texts of the failures below HTTP, for the log and the messages.
inline constexpr const char* kConnectTimedOut = "the server did not answer in time";
inline constexpr const char* kStalled = "the download stopped: nothing arrived for too long";
inline constexpr const char* kResponseTimedOut = "the server took too long to send its answer";
inline constexpr const char* kInsecureAddress = "the address is not a secure (https) address";

// Starts the GET on the calling thread's event loop.
void secureGet(const QUrl& url, const UpdateNetwork& network, SecureGetRules rules, SecureGetHandlers handlers);

} // namespace vp::backoffice
