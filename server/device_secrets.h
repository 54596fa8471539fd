#pragma once

// Each device's own secret. The shop's bearer is shared by all of its devices, so it cannot tell
// them apart; this secret can. The server hands it out once, in the reply to create or join,
// and keeps only its hash, so a copy of the server file names no device's secret.

#include <optional>
#include <string>
#include <string_view>

namespace vp::syncserver {

// 32 bytes from the secure random source as unpadded Base64url (43 characters).
std::string newDeviceSecret();

// What the devices table stores of a secret.
std::string deviceSecretHash(std::string_view secret);

// True only when a secret was presented, a hash is stored, and the secret hashes to it. The
// comparison runs over two hashes of fixed length in constant time and runs even when either
// side is missing, so the time of a refusal tells nothing about the stored value.
bool deviceSecretMatches(const std::optional<std::string>& presented,
                         const std::optional<std::string>& storedHash);

} // namespace vp::syncserver
