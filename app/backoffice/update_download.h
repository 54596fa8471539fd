#pragma once

// Downloading the installer of an update into the private temporary folder and checking it
// against the manifest.

#include "backoffice/update_manifest.h"
#include "backoffice/update_site.h"

#include <QFuture>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vp::backoffice {

// The failure of a download; the message says what went wrong, for the problem log.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "vostrapine-update" inside the temporary folder.
std::string updateDownloadFolder(const std::string& temporaryFolder);

// The installer's file name: the last segment of the url's path as written (escapes stay
// undecoded), keeping only A-Z, a-z, 0-9, ".", "_" and "-"; "vostrapine-update" when nothing
// (or nothing but dots) is left.
std::string installerFileName(const std::string& url);

// The status line of the progress dialog for the fraction done, or none before the first.
std::string downloadProgressText(std::optional<double> fraction);

// The size error: "incomplete download (received of expected bytes)".
std::string incompleteDownloadMessage(std::int64_t received, std::int64_t expected);
inline constexpr const char* kFingerprintMismatch = "the download does not match the published fingerprint";

// Whether the file exists and the SHA-256 of its whole content, in lower-case hexadecimal,
// equals the update's; always false without one. Reads the file in pieces, so it takes no
// more memory for a large installer; blocking, so callers run it off the UI thread.
bool matchesFingerprint(const std::string& file, const UpdateInfo& info);
// matchesFingerprint on the thread pool.
QFuture<bool> matchesFingerprintAsync(const std::string& file, const UpdateInfo& info);

// Downloads the update's installer into `folder` and returns the path of the checked file.
// A checked installer already there is returned without any network access; otherwise the
// folder's files are deleted, the body goes to the name followed by ".part", and that is
// renamed once its size and digest are right. Calls `progress` with the fraction received
// whenever a size is known. Fails with UpdateError for an address that is not https, a status
// other than 200, more bytes than the expected size (the moment they arrive), a short file,
// a wrong digest, no byte for the network's stall time, or a file that cannot be written; no
// ".part" file is left then. Runs on the calling thread's event loop.
QFuture<std::string> downloadUpdate(const UpdateInfo& info, const UpdateNetwork& network, const std::string& folder,
                                    std::function<void(double)> progress);

} // namespace vp::backoffice
