#pragma once

// What the maker's update manifest says about the newest Windows version, read against the
// running version.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vp::backoffice {

// An available update.
struct UpdateInfo {
    std::string version;
    std::string url;   // "" when the manifest has none
    std::string notes; // "" when none
    bool mandatory = false;
    std::optional<std::string> sha256; // lower-case hexadecimal
    std::optional<std::int64_t> size;  // bytes

    bool operator==(const UpdateInfo&) const = default;
};

// A manifest the program cannot read: not JSON, not an object, too large, or a member of the
// wrong type.
class UpdateManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest manifest read: it is a few lines; anything bigger is not one.
inline constexpr std::int64_t kMaxManifestBytes = 1024 * 1024;

// −1, 0 or 1 as version a is older than, the same as or newer than b. Only the first three
// dot-separated numbers count, text after "+" is ignored, and a piece that is not a decimal
// whole number (or is too large for one) counts as 0.
int compareVersions(std::string_view a, std::string_view b);

// The update the manifest offers over the running version, or none when it has no usable
// "windows" object or its version is not newer. Throws UpdateManifestError for a member of
// the wrong type; a null optional member counts as absent.
std::optional<UpdateInfo> parseUpdateManifest(const nlohmann::json& manifest, std::string_view runningVersion);

// The same from the manifest's body, which must be a JSON object of at most kMaxManifestBytes.
std::optional<UpdateInfo> parseUpdateManifestBody(std::string_view body, std::string_view runningVersion);

} // namespace vp::backoffice
