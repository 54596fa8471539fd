#include "device_secrets.h"

#include "server_crypto.h"

namespace vp::syncserver {

namespace {

constexpr std::size_t kDeviceSecretBytes = 32;
// Longer than any secret the server hands out; hashing it anyway would only cost time.
constexpr std::size_t kLongestPresentedSecret = 200;

} // namespace

std::string newDeviceSecret()
{
    return base64UrlNoPad(secureRandomBytes(kDeviceSecretBytes));
}

std::string deviceSecretHash(std::string_view secret)
{
    return sha256(secret);
}

bool deviceSecretMatches(const std::optional<std::string>& presented,
                         const std::optional<std::string>& storedHash)
{
    const bool usable = presented && !presented->empty() && presented->size() <= kLongestPresentedSecret;
    const std::string presentedHash = deviceSecretHash(usable ? std::string_view(*presented) : std::string_view());
    // A missing stored hash is compared against a stand-in of the same length.
    const bool stored = storedHash && storedHash->size() == presentedHash.size();
    const std::string against = stored ? *storedHash : std::string(presentedHash.size(), '\0');
    const bool equal = constantTimeEqual(presentedHash, against);
    return usable && stored && equal;
}

} // namespace vp::syncserver
