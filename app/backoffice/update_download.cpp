/*
 * Downloads an installer to a ".part" file, checks its SHA-256 and only then gives it its final
 * name. downloadUpdate first tries a file left under that name; if it is missing or does not
 * match, fetch empties the folder and streams a new one. One shared Download carries the paths,
 * the open file, the byte count and the promise through the handlers, and ends in either succeed
 * or fail. Hashing runs on the thread pool, and its outcome is queued back to the application's
 * thread before files are renamed or the promise is answered.
 */
#include "backoffice/update_download.h"

#include "backoffice/update_https.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vp::backoffice {

namespace {

// Lets through plain ASCII only, so percent signs, spaces, separators and the bytes of accented
// letters drop out of a name.
bool allowedInFileName(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Two digits for each byte, high half first: 0xaf becomes "af", and the 32 bytes of a SHA-256
// become 64 characters. The lower case matters, as matchesFingerprint compares the strings
// exactly.
std::string hex(const unsigned char* bytes, unsigned int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xf]);
    }
    return out;
}

// The SHA-256 of the file in lower-case hexadecimal, or none when it cannot be read.
std::optional<std::string> fileSha256(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The deleter frees the context on each of the early returns below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    // Large pieces keep the reads few; the digest itself is the cost.
    constexpr qint64 kPiece = 1 << 20;
    // One mebibyte is kept on the heap, as it could be too much for a pool thread's stack.
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
        const qint64 n = file.read(buffer.get(), kPiece);
        // A negative count is a read error and must not pass for the end of the file, or the
        // digest would cover only part of it.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n)) != 1)
            return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    return hex(digest, length);
}

// Deletes the files of the folder; sub-folders stay and a file that will not go is left.
void emptyFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

} // namespace

std::string updateDownloadFolder(const std::string& temporaryFolder)
{
    // The download gets a sub-folder of its own because fetch deletes the files in it; pointing
    // this at a shared folder would delete other programs' files.
    return QDir(QString::fromStdString(temporaryFolder)).filePath(QStringLiteral("vostrapine-update")).toStdString();
}

std::string installerFileName(const std::string& url)
{
    // Takes the last part of the path. For a path of /files/Setup%201.exe?x=1 the query is cut
    // first, then everything up to the last slash, and dropping the percent sign leaves
    // Setup201.exe.
    std::string_view rest = url;
    const auto scheme = rest.find("://");
    if (scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        // An address with a host but no path leaves nothing here, so the host is not taken for a
        // file name.
        const auto pathStart = rest.find_first_of("/?#");
        rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.rfind('/');
    if (slash != std::string_view::npos)
        rest.remove_prefix(slash + 1);
    // Stays empty when the path ends in a slash or has no allowed character. all_of is true for an
    // empty range, so that case gets the fallback name below as well.
    std::string name;
    for (char c : rest)
        if (allowedInFileName(c))
            name.push_back(c);
    // "." and ".." name folders, not a file in the download folder.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; }))
        return "vostrapine-update";
    return name;
}

std::string downloadProgressText(std::optional<double> fraction)
{
    if (!fraction)
        return "Starting the download…";
    if (*fraction >= 1.0)
        return "Checking the download…";
    // Rounds to the nearest whole number, so 0.374 reads 37% and 0.996 already reads 100% while
    // bytes are still coming.
    return "Downloading… " + std::to_string(std::lround(std::max(0.0, *fraction) * 100.0)) + "%";
}

std::string incompleteDownloadMessage(std::int64_t received, std::int64_t expected)
{
    return "incomplete download (" + std::to_string(received) + " of " + std::to_string(expected) + " bytes)";
}

bool matchesFingerprint(const std::string& file, const UpdateInfo& info)
{
    // An update without a sha256 matches no file, so downloadUpdate cannot succeed for it.
    if (!info.sha256 || !QFileInfo(QString::fromStdString(file)).isFile())
        return false;
    const auto digest = fileSha256(file);
    return digest && *digest == *info.sha256;
}

QFuture<bool> matchesFingerprintAsync(const std::string& file, const UpdateInfo& info)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    // Hashing a large file would hold up the event loop, so it runs on the pool with its own
    // copies of the path and the update.
    QThreadPool::globalInstance()->start([promise, file, info] {
        try {
            promise->addResult(matchesFingerprint(file, info));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

namespace {

// The handlers and continuations share it through DownloadPtr, so it lives until the last of them
// is gone. The part file is open only from head until done or fail, and the promise is answered
// once, by succeed or by fail.
struct Download {
    UpdateInfo info;
    UpdateNetwork network;
    QString folder;
    QString finalPath;
    QString partPath;
    std::function<void(double)> progress;
    QPromise<std::string> promise;
    std::unique_ptr<QFile> part;
    std::int64_t received = 0;
    std::optional<std::int64_t> expected;

    void fail(std::exception_ptr error)
    {
        // Closed before the removal, since Windows does not delete a file that is still open.
        if (part) {
            part->close();
            part.reset();
        }
        QFile::remove(partPath);
        // Rethrown only to sort it by type: an UpdateError passes unchanged and anything else is
        // wrapped in one, so callers of downloadUpdate have a single type to expect.
        try {
            std::rethrow_exception(error);
        } catch (const UpdateError&) {
            promise.setException(error);
        } catch (const std::exception& e) {
            promise.setException(std::make_exception_ptr(UpdateError(e.what())));
        } catch (...) {
            promise.setException(std::make_exception_ptr(UpdateError("the download failed")));
        }
        promise.finish();
    }

    void succeed(std::string path)
    {
        promise.addResult(std::move(path));
        promise.finish();
    }
};

using DownloadPtr = std::shared_ptr<Download>;

// Expects the part file to be complete and closed. This is the step that puts a file at finalPath,
// and it does so only after the fingerprint matched.
void verifyAndKeep(const DownloadPtr& d)
{
    matchesFingerprintAsync(d->partPath.toStdString(), d->info)
        .then(QtFuture::Launch::Sync, [d](QFuture<bool> checked) {
            // The thread pool finished the check; the rename and the answer belong to the
            // caller's thread, as every other step.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [d, checked]() mutable {
                    try {
                        if (!checked.result())
                            throw UpdateError(kFingerprintMismatch);
                        // QFile::rename refuses to replace an existing file, so an older one has
                        // to go first.
                        QFile::remove(d->finalPath);
                        if (!QFile::rename(d->partPath, d->finalPath))
                            throw UpdateError("the download could not be moved to " + d->finalPath.toStdString());
                        d->succeed(d->finalPath.toStdString());
                    } catch (...) {
                        d->fail(std::current_exception());
                    }
                },
                Qt::QueuedConnection);
        });
}

void fetch(const DownloadPtr& d)
{
    // Clears what earlier attempts left: part files, other installers and a file at finalPath that
    // did not match.
    emptyFolder(d->folder);
    if (!isHttpsUrl(d->info.url)) {
        d->fail(std::make_exception_ptr(UpdateError(kInsecureAddress)));
        return;
    }
    SecureGetHandlers handlers;
    handlers.head = [d](int status, std::optional<std::int64_t> length) {
        if (status != 200)
            throw UpdateError("HTTP " + std::to_string(status));
        // The size in the update's own data wins; the length the server declares is used only when
        // that is missing.
        d->expected = d->info.size ? d->info.size : length;
        d->part = std::make_unique<QFile>(d->partPath);
        if (!d->part->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw UpdateError("the download could not be written to " + d->partPath.toStdString() + ": " +
                              d->part->errorString().toStdString());
    };
    handlers.chunk = [d](const QByteArray& bytes) {
        // Counted before writing. With 1000 expected and 900 received, a piece of 200 gives 1100
        // and is refused, so none of it reaches the file.
        const std::int64_t now = d->received + bytes.size();
        // A server that sends more than it should is stopped here, before it fills the disk.
        if (d->expected && now > *d->expected)
            throw UpdateError(incompleteDownloadMessage(now, *d->expected));
        // A short write, as on a full disk, counts as a failure; otherwise it would only show up
        // as a wrong fingerprint.
        if (d->part->write(bytes) != bytes.size())
            throw UpdateError("the download could not be written to " + d->partPath.toStdString() + ": " +
                              d->part->errorString().toStdString());
        d->received = now;
        // The test for at least 1 avoids dividing by zero. With no size known no progress is told,
        // and the progress dialog keeps its starting text.
        if (d->expected && *d->expected >= 1 && d->progress)
            d->progress(std::clamp(static_cast<double>(d->received) / static_cast<double>(*d->expected), 0.0, 1.0));
    };
    handlers.done = [d](std::exception_ptr error) {
        if (error) {
            d->fail(error);
            return;
        }
        try {
            // QFile buffers its writes, so an error may appear only at the flush. A finish without
            // an error relies on head having opened the part file.
            if (!d->part->flush())
                throw UpdateError("the download could not be written to " + d->partPath.toStdString());
            d->part->close();
            d->part.reset();
            // Catches a download that ended early with a message that gives both counts. Without a
            // size in the update, the fingerprint check has to find a short file.
            if (d->info.size && d->received != *d->info.size)
                throw UpdateError(incompleteDownloadMessage(d->received, *d->info.size));
        } catch (...) {
            d->fail(std::current_exception());
            return;
        }
        verifyAndKeep(d);
    };
    secureGet(QUrl(QString::fromStdString(d->info.url), QUrl::StrictMode), d->network,
              {.connectTimeout = d->network.downloadConnectTimeout, .stallTimeout = d->network.downloadStallTimeout},
              std::move(handlers));
}

} // namespace

QFuture<std::string> downloadUpdate(const UpdateInfo& info, const UpdateNetwork& network, const std::string& folder,
                                    std::function<void(double)> progress)
{
    auto d = std::make_shared<Download>();
    d->info = info;
    d->network = network;
    d->folder = QString::fromStdString(folder);
    d->progress = std::move(progress);
    // Started, with the future taken, before any step can fail, so an early failure also reaches
    // the caller through the future instead of as an exception.
    d->promise.start();
    QFuture<std::string> future = d->promise.future();
    const QString name = QString::fromStdString(installerFileName(info.url));
    d->finalPath = QDir(d->folder).filePath(name);
    d->partPath = d->finalPath + QStringLiteral(".part");
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(d->folder)) {
        d->fail(std::make_exception_ptr(UpdateError("the folder " + folder + " could not be made")));
        return future;
    }
    if (!QFileInfo(d->finalPath).isFile()) {
        fetch(d);
        return future;
    }
    // An installer checked on an earlier attempt is used again without the network.
    matchesFingerprintAsync(d->finalPath.toStdString(), info).then(QtFuture::Launch::Sync, [d](QFuture<bool> checked) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [d, checked]() mutable {
                // A check that throws counts as no match. fetch then deletes the old file and
                // downloads it again, so a damaged leftover costs time but does not stop the
                // update.
                bool ok = false;
                try {
                    ok = checked.result();
                } catch (...) {
                }
                if (ok)
                    d->succeed(d->finalPath.toStdString());
                else
                    fetch(d);
            },
            Qt::QueuedConnection);
    });
    return future;
}

} // namespace vp::backoffice
