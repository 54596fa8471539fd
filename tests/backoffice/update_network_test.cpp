// The update check and the download against a local https server that only the test's client
// trusts.

#include "backoffice/update_check.h"
#include "backoffice/update_download.h"
#include "backoffice/update_https.h"
#include "backoffice/update_test_server.h"
#include "platform/crypto.h"
#include "platform/platform_services.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

using namespace vp;
using namespace vp::backoffice;
using test::await;
using test::TempDir;
using test::TestHttpsServer;
using test::TestResponse;

// Waits for the download and returns its error text, or "no error" when it succeeds. An exception
// of another type gets a prefix, so it fails the comparisons with an expected message even if its
// own text would match.
std::string errorOf(QFuture<std::string> future)
{
    try {
        await(future);
    } catch (const UpdateError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not an UpdateError: ") + e.what();
    }
    return "no error";
}

// Like errorOf, but for a future of any type and without regard to the exception's class, since
// the manifest checks compare only the text.
template <class T>
std::string anyErrorOf(QFuture<T> future)
{
    try {
        await(future);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// Hidden files are listed too, so a leftover partial file cannot go unnoticed behind its
// attributes. Subfolders are left out, and a folder that does not exist gives an empty list.
QStringList filesIn(const std::string& folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden);
}

TEST(UpdateCheckFetch, ReadsTheManifestFromTheSite)
{
    TestHttpsServer server;
    server.answer(kManifestPath, {.body = R"({"windows":{"version":"1.7.0","url":"https://x/v.exe","minVersion":"1.7.0"}})"});
    const auto info = await(fetchUpdateInfo(server.network(), "1.6.14+39"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->version, "1.7.0");
    EXPECT_TRUE(info->mandatory);
    // The same answer read by a program already at 1.7.0 is a successful check without an update,
    // not a failure.
    EXPECT_FALSE(await(fetchUpdateInfo(server.network(), "1.7.0")).has_value());
}

// Only the start of the message is given, so details that follow it may vary.
struct FetchFailure {
    const char* name;
    TestResponse response;
    const char* messageStart;
};

TEST(UpdateCheckFetch, EveryBrokenAnswerFailsTheCheck)
{
    TestHttpsServer server;
    // Valid JSON with a newer version, so nothing but its length can make the check fail.
    const std::string big = R"({"windows":{"version":"2.0.0","notes":")" + std::string(kMaxManifestBytes, 'a') + "\"}}";
    // An announced length can be judged from the header, whereas the unannounced body has to be
    // counted as it arrives. The silent row promises 2 bytes and sends none, so only the response
    // timeout ends it.
    const FetchFailure cases[] = {
        {"status 500", {.status = 500, .body = "{}"}, "HTTP 500"},
        {"status 404", {.status = 404, .body = "{}"}, "HTTP 404"},
        {"not JSON", {.body = "<html>"}, "The update manifest is not JSON"},
        {"not an object", {.body = "[1]"}, "The update manifest is not a JSON object"},
        {"wrong type", {.body = R"({"windows":{"version":2}})"}, "The update manifest's \"version\""},
        {"over 1 MB, announced", {.body = QByteArray::fromStdString(big)}, "The update manifest is larger"},
        {"over 1 MB, unannounced", {.body = QByteArray::fromStdString(big), .announceLength = false},
         "The update manifest is larger"},
        {"silent after the headers", {.body = "{}", .stallAfter = 0}, kResponseTimedOut},
        {"redirect to http",
         {.status = 302, .location = "http://127.0.0.1:" + std::to_string(server.port()) + kManifestPath},
         "the server sent the download on to an address that is not secure"},
    };
    auto network = server.network();
    // Lets the silent row end after 400 ms instead of the 3 seconds that the server's network()
    // sets.
    network.checkResponseTimeout = std::chrono::milliseconds(400);
    for (const auto& c : cases) {
        // Replaces the previous row's answer on the same path, so one server serves the whole
        // table.
        server.answer(kManifestPath, c.response);
        const std::string message = anyErrorOf(fetchUpdateInfo(network, "1.0.0"));
        // With a start position of 0, rfind looks only at the beginning of the text. The result 0
        // therefore means "starts with", and anything else gives npos.
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << c.name << ": " << message;
    }
}

TEST(UpdateCheckFetch, ASiteWithACertificateNobodyVouchedForIsRefused)
{
    TestHttpsServer server;
    server.answer(kManifestPath, {.body = R"({"windows":{"version":"9.0.0"}})"});
    auto network = server.network();
    // Without this entry the server's self-signed certificate leads to no authority that the
    // client trusts.
    network.extraAuthorities.clear();
    EXPECT_NE(anyErrorOf(fetchUpdateInfo(network, "1.0.0")), "no error");
    // The server counts a request only once its header has arrived over the encrypted connection,
    // so 0 shows that the client gave up before sending it.
    EXPECT_EQ(server.requests(kManifestPath), 0) << "nothing is asked over an unchecked connection";
    // The port is real and listening, so the exact message shows that the scheme was refused
    // rather than a connection failing.
    network.site = "http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(anyErrorOf(fetchUpdateInfo(network, "1.0.0")), kInsecureAddress);
}

TEST(UpdateCheckProvider, FetchesOnceAndAgainWhenAsked)
{
    TestHttpsServer server;
    server.answer(kManifestPath, {.body = R"({"windows":{"version":"99.0.0"}})"});
    state::Container container;
    container.overrideWithValue(updateNetworkProvider, server.network());
    // The installer override matters as much as the network: the next test leaves it out and no
    // request is made.
    container.overrideWithValue(installerProvider, systemInstaller());
    std::vector<UpdateCheckValue> seen;
    // The callback holds a reference to seen, which is declared before sub and so is destroyed
    // after it.
    auto sub = container.listen<UpdateCheckValue>(updateInfoProvider, [&](const UpdateCheckValue& v) { seen.push_back(v); });
    // The answer needs the event loop, which has not run since the listener was added, so the
    // first state must be loading.
    EXPECT_TRUE(container.read(updateInfoProvider).isLoading());
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(updateInfoProvider).hasValue(); }));
    ASSERT_TRUE(container.read(updateInfoProvider).value().has_value());
    EXPECT_EQ(container.read(updateInfoProvider).value()->version, "99.0.0");
    // Gives an unwanted second request time to arrive before the count is checked.
    test::pumpEvents(50);
    EXPECT_EQ(server.requests(kManifestPath), 1);

    // A failed check holds none: nothing to show.
    server.answer(kManifestPath, {.status = 503});
    checkAgain(container);
    // Waits for the count as well as the value, because the first result could satisfy hasValue
    // before the second request has reached the server.
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests(kManifestPath) == 2 && container.read(updateInfoProvider).hasValue(); }));
    EXPECT_FALSE(container.read(updateInfoProvider).value().has_value());
}

TEST(UpdateCheckProvider, ARunWithoutPlatformServicesAsksNothing)
{
    TestHttpsServer server;
    server.answer(kManifestPath, {.body = R"({"windows":{"version":"99.0.0"}})"});
    state::Container container;
    container.overrideWithValue(updateNetworkProvider, server.network());
    // The value must be there at once, without pumping events: this run settles on "no update"
    // instead of passing through loading.
    ASSERT_TRUE(container.read(updateInfoProvider).hasValue());
    EXPECT_FALSE(container.read(updateInfoProvider).value().has_value());
    test::pumpEvents(100);
    EXPECT_EQ(server.requests(kManifestPath), 0);
}

// The download's cases.

constexpr const char* kInstallerPath = "/downloads/Vostrapine-Setup-1.7.0.exe";
// Must stay equal to the last segment of kInstallerPath, as the tests expect the saved file to
// carry this name.
constexpr const char* kInstallerName = "Vostrapine-Setup-1.7.0.exe";

// The pattern starts 7, 38, 69 and repeats every 251 bytes. That length shares no factor with
// power-of-two block sizes, so a lost, repeated or swapped block shows up in the comparison.
QByteArray installerBytes()
{
    QByteArray bytes(300 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) % 251);
    return bytes;
}

// Describes exactly these bytes at this server's current port. Tests that want a bad download keep
// this description and serve different bytes.
UpdateInfo installerInfo(const TestHttpsServer& server, const QByteArray& bytes)
{
    UpdateInfo info;
    info.version = "1.7.0";
    info.url = server.site() + kInstallerPath;
    info.sha256 = crypto::sha256Hex(std::string_view(bytes.constData(), bytes.size()));
    info.size = bytes.size();
    return info;
}

TEST(UpdateDownload, AGoodFileIsCheckedAndKeptUnderItsName)
{
    TestHttpsServer server;
    TempDir temp;
    const QByteArray bytes = installerBytes();
    server.answer(kInstallerPath, {.body = bytes});
    const std::string folder = updateDownloadFolder(temp.path());
    // An older download is cleared first; a folder inside stays.
    QDir().mkpath(QString::fromStdString(folder + "/keep"));
    // The mkpath call above also created the download folder itself, without which this file could
    // not be opened for writing.
    QFile old(QString::fromStdString(folder + "/Vostrapine-1.6.0.exe"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    std::vector<double> fractions;
    const std::string file =
        await(downloadUpdate(installerInfo(server, bytes), server.network(), folder, [&](double f) { fractions.push_back(f); }));
    EXPECT_EQ(file, folder + "/" + kInstallerName);
    QFile got(QString::fromStdString(file));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), bytes);
    // One listing proves two things: the older installer is gone and no partial file remains
    // beside the new one.
    EXPECT_EQ(filesIn(folder), QStringList{kInstallerName});
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder + "/keep")).isDir());
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // Progress may repeat a value but never go back, and it must end at 1.0 when the size is
    // known.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

TEST(UpdateDownload, AVerifiedFileIsUsedAgainWithoutTheNetwork)
{
    TempDir temp;
    const QByteArray bytes = installerBytes();
    const std::string folder = updateDownloadFolder(temp.path());
    // Both are declared outside the block because they are used again after the server in it has
    // been destroyed.
    UpdateInfo info;
    UpdateNetwork network;
    {
        TestHttpsServer server;
        server.answer(kInstallerPath, {.body = bytes});
        info = installerInfo(server, bytes);
        network = server.network();
        await(downloadUpdate(info, network, folder, {}));
        ASSERT_EQ(server.requests(kInstallerPath), 1);
    }
    // The server is gone.
    EXPECT_EQ(await(downloadUpdate(info, network, folder, {})), folder + "/" + kInstallerName);

    // A file of that name whose digest is wrong is not used: the download runs (and fails now).
    QFile tampered(QString::fromStdString(folder + "/" + kInstallerName));
    // Opening for writing only empties the file first, so the good installer is replaced under the
    // same name.
    ASSERT_TRUE(tampered.open(QIODevice::WriteOnly));
    tampered.write("tampered");
    tampered.close();
    EXPECT_NE(errorOf(downloadUpdate(info, network, folder, {})), "no error");
    // The file with the wrong digest must be gone as well, even though no new download could take
    // its place.
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

// The message start is an owned string, since one row builds its text from byte counts.
struct DownloadFailure {
    const char* name;
    TestResponse response;
    std::string messageStart;
};

TEST(UpdateDownload, EveryBadDownloadFailsAndLeavesNoPartialFile)
{
    TestHttpsServer server;
    TempDir temp;
    const QByteArray bytes = installerBytes();
    const UpdateInfo info = installerInfo(server, bytes);
    const std::string path = kInstallerPath;
    QByteArray wrong = bytes;
    // One changed byte keeps the length right, so only the digest can tell this body from the good
    // one.
    wrong[100] = static_cast<char>(wrong[100] + 1);
    const qint64 size = bytes.size();
    // The expected size is 307200 bytes. The short row announces and sends 1000, a complete reply
    // in itself, so only the size from the manifest exposes it. The endless row stops sending at
    // 311200 of 312200 bytes; a client that waited for the rest would report a stall instead. The
    // stall row falls silent after 2000 bytes.
    const DownloadFailure cases[] = {
        {"short", {.body = bytes.left(1000)}, incompleteDownloadMessage(1000, size)},
        {"long", {.body = bytes + QByteArray(5000, 'x')}, "incomplete download ("},
        // The server keeps sending past the size: the download stops there, not at the stall.
        {"long and endless", {.body = bytes + QByteArray(5000, 'x'), .stallAfter = size + 4000}, "incomplete download ("},
        {"wrong digest", {.body = wrong}, kFingerprintMismatch},
        {"404", {.status = 404, .body = "gone"}, "HTTP 404"},
        {"stall", {.body = bytes, .stallAfter = 2000}, kStalled},
        {"redirect to http", {.status = 302, .location = "http://127.0.0.1:" + std::to_string(server.port()) + path},
         "the server sent the download on to an address that is not secure"},
    };
    for (const auto& c : cases) {
        server.answer(path, c.response);
        const std::string folder = updateDownloadFolder(temp.path());
        const std::string message = errorOf(downloadUpdate(info, server.network(), folder, {}));
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << c.name << ": " << message;
        // All rows share one folder, so it must be empty after each failure or the next row would
        // start with leftovers.
        EXPECT_TRUE(filesIn(folder).isEmpty()) << c.name << ": " << filesIn(folder).join(",").toStdString();
    }
}

TEST(UpdateDownload, OnlyAnHttpsAddressIsFetched)
{
    TempDir temp;
    UpdateInfo info;
    info.url = "http://127.0.0.1:9/downloads/v.exe";
    // A digest of the right length is given so that the address is what the download objects to.
    info.sha256 = std::string(64, 'a');
    EXPECT_EQ(errorOf(downloadUpdate(info, UpdateNetwork{}, updateDownloadFolder(temp.path()), {})), kInsecureAddress);
}

TEST(UpdateDownload, WithoutAnySizeTheProgressIsNeverCalled)
{
    TestHttpsServer server;
    TempDir temp;
    const QByteArray bytes = installerBytes();
    UpdateInfo info = installerInfo(server, bytes);
    // The manifest's size goes here and the Content-Length goes with announceLength = false. With
    // no total from either there is no fraction to report, yet the download must still succeed.
    info.size.reset();
    server.answer(kInstallerPath, {.body = bytes, .announceLength = false});
    int calls = 0;
    await(downloadUpdate(info, server.network(), updateDownloadFolder(temp.path()), [&](double) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

TEST(UpdateFingerprint, MatchesOnlyTheWholeFileInLowerCase)
{
    TempDir temp;
    const std::string file = temp.file("f.bin");
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An odd length just above 3 MiB, so reading in blocks of any even size ends with a short last
    // block that must be hashed too.
    const QByteArray bytes(3 * 1024 * 1024 + 17, 'q');
    f.write(bytes);
    f.close();
    UpdateInfo info;
    info.sha256 = crypto::sha256Hex(std::string_view(bytes.constData(), bytes.size()));
    EXPECT_TRUE(matchesFingerprint(file, info));
    EXPECT_TRUE(await(matchesFingerprintAsync(file, info)));
    // Works on a copy, because the checks below still need the lower-case digest.
    UpdateInfo upper = info;
    for (char& c : *upper.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(matchesFingerprint(file, upper)) << "the manifest's digest is lowered when it is read";
    // A missing file, an absent digest and a folder all count as no match; none of them may throw.
    EXPECT_FALSE(matchesFingerprint(temp.file("missing"), info));
    EXPECT_FALSE(matchesFingerprint(file, UpdateInfo{}));
    EXPECT_FALSE(matchesFingerprint(temp.path(), info)) << "a folder";
}

} // namespace
