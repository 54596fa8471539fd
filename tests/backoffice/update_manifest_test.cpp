// The update check's rules on plain data: versions, manifests, which updates install in place,
// the installer's file name and the progress line.

#include "backoffice/update_download.h"
#include "backoffice/update_manifest.h"
#include "backoffice/update_site.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vp::backoffice;

// The expected value is the sign of comparing a with b: 1 when a is newer, -1 when it is older and
// 0 when both count as the same release.
struct VersionCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(UpdateVersions, CompareTheFirstThreeNumbers)
{
    // Parts compare as numbers: 1.10.0 beats 1.9.9 because 10 > 9, although text order would say
    // the opposite. A missing part counts as 0, so "1.2" equals "1.2.0", and so does a part that
    // is not plain digits, such as "x", "-1" or " 1". A fourth number and the build after "+" have
    // no weight.
    const VersionCase cases[] = {
        {"1.10.0", "1.9.9", 1},
        {"1.9.9", "1.10.0", -1},
        {"1.2", "1.2.0", 0},
        {"1.2.3+45", "1.2.3", 0},
        {"1.2.3+45", "1.2.3+46", 0},
        {"1.2.3.9", "1.2.3", 0},
        {"1.x.0", "1.0.0", 0},
        {"1.2.3", "1.3", -1},
        {"2", "1.99.99", 1},
        {"", "0.0.0", 0},
        {"1.6.14+39", "1.6.15", -1},
        // Too large for any whole number: counts as 0, never an error.
        {"1.99999999999999999999999.0", "1.0.0", 0},
        {"1.99999999999999999999999.0", "1.1.0", -1},
        {"-1.0.0", "0.0.0", 0},
        {" 1.0.0", "0.0.0", 0},
        {"1.0.0", "1.0.0-beta", 0},
    };
    // EXPECT keeps going after a mismatch, so one run reports every wrong row by its two versions.
    for (const auto& c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// An expected nullopt means the manifest was read and offers nothing. That differs from a broken
// manifest, which throws and has its own test below.
struct ManifestCase {
    const char* name;
    const char* body;
    std::optional<UpdateInfo> expected;
};

// Fills UpdateInfo by position, so the arguments must follow the order of its members. The digest
// is given here in the lower case that the parser is expected to produce.
UpdateInfo info(std::string version, std::string url, std::string notes, bool mandatory,
                std::optional<std::string> sha, std::optional<std::int64_t> size)
{
    return UpdateInfo{std::move(version), std::move(url), std::move(notes), mandatory, std::move(sha), size};
}

TEST(UpdateManifest, ReadsTheWindowsUpdateAgainstTheRunningVersion)
{
    // The build number is there on purpose: 1.6.14 and 1.6.14+40 must both count as the running
    // version and offer no update.
    const std::string running = "1.6.14+39";
    // An update appears only when its version is above the running one. It is mandatory when
    // minVersion is above the running version too: 1.7.0 > 1.6.14 gives true, while an equal
    // 1.6.14 gives false. The digest "ABCdef" comes out as "abcdef", 1234.9 is cut to 1234, and a
    // null optional member reads like an absent one.
    const ManifestCase cases[] = {
        {"newer", R"({"windows":{"version":"1.7.0","url":"https://x/a.exe","notes":"New","sha256":"ABCdef","size":42}})",
         info("1.7.0", "https://x/a.exe", "New", false, "abcdef", 42)},
        {"same version", R"({"windows":{"version":"1.6.14"}})", std::nullopt},
        {"same version, other build", R"({"windows":{"version":"1.6.14+40"}})", std::nullopt},
        {"older", R"({"windows":{"version":"1.5.99"}})", std::nullopt},
        {"no windows", R"({"linux":{"version":"9.0.0"}})", std::nullopt},
        {"windows not an object", R"({"windows":"9.0.0"})", std::nullopt},
        {"empty version", R"({"windows":{"version":""}})", std::nullopt},
        {"no version", R"({"windows":{"url":"https://x/a.exe"}})", std::nullopt},
        {"minimal", R"({"windows":{"version":"2.0.0"}})", info("2.0.0", "", "", false, std::nullopt, std::nullopt)},
        {"min version newer: mandatory", R"({"windows":{"version":"2.0.0","minVersion":"1.7.0"}})",
         info("2.0.0", "", "", true, std::nullopt, std::nullopt)},
        {"min version equal: not mandatory", R"({"windows":{"version":"2.0.0","minVersion":"1.6.14"}})",
         info("2.0.0", "", "", false, std::nullopt, std::nullopt)},
        {"fractional size truncated", R"({"windows":{"version":"2.0.0","size":1234.9}})",
         info("2.0.0", "", "", false, std::nullopt, 1234)},
        {"null optional members", R"({"windows":{"version":"2.0.0","sha256":null,"size":null,"url":null}})",
         info("2.0.0", "", "", false, std::nullopt, std::nullopt)},
        {"other members ignored", R"({"x":1,"windows":{"version":"2.0.0","extra":[1,2]}})",
         info("2.0.0", "", "", false, std::nullopt, std::nullopt)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseUpdateManifestBody(c.body, running), c.expected) << c.name;
}

TEST(UpdateManifest, BrokenManifestsFailWithAManifestError)
{
    // Each body either does not parse, has a root that is not an object, or holds a member of the
    // wrong type or range. The size 1e300 must be refused before conversion, as it does not fit a
    // 64-bit integer. A "windows" that is not an object is no error; the test above expects
    // nullopt for it.
    const char* cases[] = {
        "not json",
        "",
        "[1,2,3]",
        "\"text\"",
        R"({"windows":{"version":170}})",
        R"({"windows":{"version":"2.0.0","size":"12"}})",
        R"({"windows":{"version":"2.0.0","url":5}})",
        R"({"windows":{"version":"2.0.0","notes":["a"]}})",
        R"({"windows":{"version":"2.0.0","sha256":{}}})",
        R"({"windows":{"version":"2.0.0","minVersion":1}})",
        R"({"windows":{"version":"2.0.0","size":-1}})",
        R"({"windows":{"version":"2.0.0","size":1e300}})",
    };
    // The running version 1.0.0 is below the 2.0.0 in the rows, so none of them can pass merely by
    // being too old to matter.
    for (const char* body : cases)
        EXPECT_THROW(parseUpdateManifestBody(body, "1.0.0"), UpdateManifestError) << body;
}

TEST(UpdateManifest, ABodyOverOneMegabyteIsRefusedUnread)
{
    std::string body = R"({"windows":{"version":"2.0.0","notes":")";
    // The notes alone fill the limit, and the 39 characters before them plus the 3 closing ones
    // push the body 42 bytes over. The JSON is otherwise valid, so only its size can cause the
    // refusal.
    body += std::string(kMaxManifestBytes, 'a');
    body += "\"}}";
    EXPECT_THROW(parseUpdateManifestBody(body, "1.0.0"), UpdateManifestError);
    // Just under the limit is still read.
    std::string fits = R"({"windows":{"version":"2.0.0","notes":")";
    // The 3 is the length of the closing quote and two braces added next. With the 39 characters
    // already there, the filler is the limit minus 42.
    fits += std::string(kMaxManifestBytes - fits.size() - 3, 'a');
    fits += "\"}}";
    // Pins the body to exactly the limit, which shows that the limit itself is still accepted. If
    // the prefix changes and the sum goes wrong, the test stops here.
    ASSERT_EQ(static_cast<std::int64_t>(fits.size()), kMaxManifestBytes);
    EXPECT_TRUE(parseUpdateManifestBody(fits, "1.0.0").has_value());
}

struct InPlaceCase {
    const char* name;
    std::string url;
    std::optional<std::string> sha;
    bool installerCanRun;
    bool expected;
};

TEST(UpdateInPlace, OnlyACheckedExeFromTheMakersDownloadsOnASystemThatRunsIt)
{
    UpdateNetwork network;
    network.site = "https://maker.example";
    // A SHA-256 digest written in hex has 64 characters; the 63 and 65 character rows probe both
    // sides of that length.
    const std::string sha64(64, 'a');
    const InPlaceCase cases[] = {
        {"all good", "https://maker.example/downloads/Vostrapine-1.7.0.exe", sha64, true, true},
        {"installer says no", "https://maker.example/downloads/Vostrapine-1.7.0.exe", sha64, false, false},
        {"63 characters", "https://maker.example/downloads/v.exe", std::string(63, 'a'), true, false},
        {"65 characters", "https://maker.example/downloads/v.exe", std::string(65, 'a'), true, false},
        {"no digest", "https://maker.example/downloads/v.exe", std::nullopt, true, false},
        {"another site", "https://other.example/downloads/v.exe", sha64, true, false},
        {"site as a prefix of another host", "https://maker.example.evil/downloads/v.exe", sha64, true, false},
        {"outside downloads", "https://maker.example/files/v.exe", sha64, true, false},
        {"plain http", "http://maker.example/downloads/v.exe", sha64, true, false},
        {".msi", "https://maker.example/downloads/v.msi", sha64, true, false},
        {".EXE", "https://maker.example/downloads/v.EXE", sha64, true, false},
    };
    for (const auto& c : cases) {
        UpdateInfo u;
        u.version = "1.7.0";
        u.url = c.url;
        u.sha256 = c.sha;
        EXPECT_EQ(canInstallInPlace(u, network, c.installerCanRun), c.expected) << c.name;
    }
}

struct BrowserCase {
    const char* name;
    std::string url;
    bool installerCanRun;
    std::string expected;
};

TEST(UpdateInPlace, TheBrowserGetsOnlyASecureAddressElseTheDownloadPage)
{
    UpdateNetwork network;
    network.site = "https://maker.example";
    // The browser rule is looser than the one for installing in place: another host and an .msi
    // are fine, and no digest is needed. It still wants https without a user name in the address,
    // and an installer that can run. Otherwise the answer is the site followed by "/downloads/".
    const BrowserCase cases[] = {
        {"https on Windows", "https://cdn.example/v.msi", true, "https://cdn.example/v.msi"},
        {"https where the installer cannot run", "https://cdn.example/v.exe", false, "https://maker.example/downloads/"},
        {"http", "http://cdn.example/v.exe", true, "https://maker.example/downloads/"},
        {"file", "file:///C:/Windows/system32/cmd.exe", true, "https://maker.example/downloads/"},
        {"javascript", "javascript:alert(1)", true, "https://maker.example/downloads/"},
        {"none", "", true, "https://maker.example/downloads/"},
        {"user in the address", "https://me:pw@cdn.example/v.exe", true, "https://maker.example/downloads/"},
    };
    for (const auto& c : cases) {
        UpdateInfo u;
        u.url = c.url;
        EXPECT_EQ(browserDownloadUrl(u, network, c.installerCanRun), c.expected) << c.name;
    }
}

TEST(UpdateDownloadNames, TheLastSegmentKeepsOnlySafeCharacters)
{
    // Query and fragment go before the last slash is looked for, so the "/" in "?token=a/b" does
    // not split the name. Percent escapes are not decoded; only the "%" is dropped, so "%5C"
    // leaves "5C" and never becomes a backslash. When nothing usable remains, as with ".." or a
    // trailing slash, the fixed name is used.
    const std::pair<const char*, const char*> cases[] = {
        {"https://m.example/downloads/Vostrapine-Setup-1.7.0.exe", "Vostrapine-Setup-1.7.0.exe"},
        {"https://m.example/downloads/Setup[1].exe", "Setup1.exe"},
        {"https://m.example/downloads/My%20Setup.exe", "My20Setup.exe"},
        {"https://m.example/downloads/v_1.exe?token=a/b#frag", "v_1.exe"},
        {"https://m.example/downloads/", "vostrapine-update"},
        {"https://m.example", "vostrapine-update"},
        {"https://m.example/downloads/%2e%2e", "2e2e"},
        {"https://m.example/downloads/..", "vostrapine-update"},
        {"https://m.example/a/b/..%5C..%5Cevil.exe", "..5C..5Cevil.exe"},
        {"https://m.example/downloads/ünï.exe", "n.exe"},
        {"", "vostrapine-update"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(installerFileName(url), name) << url;
}

TEST(UpdateProgressText, ShowsWholePercentsBetweenTheStartAndTheCheck)
{
    // The percentage is rounded to the nearest whole: 0.494 gives 49 and 0.495 gives 50. So 0.999
    // already reads 100% while still downloading, and the text changes only from 1.0 upwards. No
    // fraction means no progress is known yet.
    const std::pair<std::optional<double>, const char*> cases[] = {
        {std::nullopt, "Starting the download…"},
        {0.0, "Downloading… 0%"},
        {0.004, "Downloading… 0%"},
        {0.005, "Downloading… 1%"},
        {0.495, "Downloading… 50%"},
        {0.494, "Downloading… 49%"},
        {0.999, "Downloading… 100%"},
        {1.0, "Checking the download…"},
        {1.5, "Checking the download…"},
    };
    // The -1 only marks the missing fraction in a failure message; it is never passed to the
    // function.
    for (const auto& [fraction, text] : cases)
        EXPECT_EQ(downloadProgressText(fraction), text) << (fraction ? *fraction : -1);
}

} // namespace
