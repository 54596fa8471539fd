/*
 * Turns the body of an update manifest into the update it offers, or none. parseUpdateManifestBody
 * checks the size and the JSON, then parseUpdateManifest reads the members of "windows" and
 * compares the offered version with the running one through compareVersions. A manifest with
 * nothing newer gives none, while a broken one throws UpdateManifestError. The functions share no
 * state.
 */
#include "backoffice/update_manifest.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace vp::backoffice {

namespace {

// A piece of a version: its decimal digits as a number; anything else, or a number too large
// to hold, is 0 so a strange version never stops the check.
std::int64_t versionPiece(std::string_view piece)
{
    if (piece.empty())
        return 0;
    // from_chars alone would take a leading minus and stop quietly at other text, reading "3-beta"
    // as 3; here it counts as 0.
    for (char c : piece)
        if (c < '0' || c > '9')
            return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size())
        return 0;
    return value;
}

std::vector<std::int64_t> versionPieces(std::string_view text)
{
    text = text.substr(0, text.find('+'));
    std::vector<std::int64_t> pieces;
    while (pieces.size() < 3) {
        const auto dot = text.find('.');
        pieces.push_back(versionPiece(text.substr(0, dot)));
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return pieces;
}

// The result points into object and must not outlive it.
const nlohmann::json* member(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* name)
{
    const auto* m = member(object, name);
    if (!m)
        return std::nullopt;
    if (!m->is_string())
        throw UpdateManifestError(std::string("The update manifest's \"") + name + "\" is not a text");
    return m->get<std::string>();
}

std::optional<std::int64_t> optionalSize(const nlohmann::json& object)
{
    const auto* m = member(object, "size");
    if (!m)
        return std::nullopt;
    if (!m->is_number())
        throw UpdateManifestError("The update manifest's \"size\" is not a number");
    if (m->is_number_unsigned() || m->is_number_integer()) {
        if (m->is_number_integer() && m->get<std::int64_t>() < 0)
            throw UpdateManifestError("The update manifest's \"size\" is below zero");
        if (m->is_number_unsigned() && m->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw UpdateManifestError("The update manifest's \"size\" is too large");
        return m->get<std::int64_t>();
    }
    // A fraction is truncated; a value no file can have is no size at all.
    const double d = m->get<double>();
    // The bound lies just under the largest int64, about 9.22e18, because casting a larger double
    // is undefined. 1500.7 gives 1500.
    if (!std::isfinite(d) || d < 0 || d >= 9.2e18)
        throw UpdateManifestError("The update manifest's \"size\" is not a file size");
    return static_cast<std::int64_t>(d);
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    const auto pa = versionPieces(a);
    const auto pb = versionPieces(b);
    for (std::size_t i = 0; i < 3; ++i) {
        // Pieces compare as numbers: for "1.10" against "1.9.9" the second pair, 10 and 9, decides
        // and gives 1.
        const std::int64_t x = i < pa.size() ? pa[i] : 0;
        const std::int64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateInfo> parseUpdateManifest(const nlohmann::json& manifest, std::string_view runningVersion)
{
    if (!manifest.is_object())
        throw UpdateManifestError("The update manifest is not a JSON object");
    const auto windowsIt = manifest.find("windows");
    // A "windows" that is not an object means no offer, unlike a wrong type inside it, which
    // throws.
    if (windowsIt == manifest.end() || !windowsIt->is_object())
        return std::nullopt;
    const nlohmann::json& windows = *windowsIt;
    const std::string version = optionalText(windows, "version").value_or("");
    // Every member is read before deciding, so a manifest with a wrong type is reported as
    // broken whatever its version says.
    const auto minVersion = optionalText(windows, "minVersion");
    const auto url = optionalText(windows, "url");
    const auto notes = optionalText(windows, "notes");
    const auto sha256 = optionalText(windows, "sha256");
    const auto size = optionalSize(windows);
    // The same version is no update: "2.1.0+5" over a running "2.1.0" compares as 0.
    if (version.empty() || compareVersions(version, runningVersion) <= 0)
        return std::nullopt;
    UpdateInfo info;
    info.version = version;
    info.url = url.value_or("");
    info.notes = notes.value_or("");
    // Running 1.2.0 with a minVersion of 1.3.0 makes the update mandatory; running 1.3.0 itself
    // does not, nor does a manifest without a minVersion.
    info.mandatory = minVersion && compareVersions(runningVersion, *minVersion) < 0;
    if (sha256)
        info.sha256 = lowerCase(*sha256);
    info.size = size;
    return info;
}

std::optional<UpdateInfo> parseUpdateManifestBody(std::string_view body, std::string_view runningVersion)
{
    // Checked before parsing, so an oversized body never reaches the parser; exactly 1048576 bytes
    // still pass.
    if (static_cast<std::int64_t>(body.size()) > kMaxManifestBytes)
        throw UpdateManifestError("The update manifest is larger than 1 MB");
    // The false turns parse exceptions off, so bad JSON comes back as a discarded value and is
    // reported as UpdateManifestError.
    const auto manifest = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (manifest.is_discarded())
        throw UpdateManifestError("The update manifest is not JSON");
    return parseUpdateManifest(manifest, runningVersion);
}

} // namespace vp::backoffice
