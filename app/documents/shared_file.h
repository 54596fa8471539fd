#pragma once

#include <QByteArray>

#include <memory>
#include <string>

class QTemporaryDir;

namespace vp::documents {

// A file handed to the share service, and the private folder it lies in, removed when the last
// copy of this goes.
struct SharedFile {
    std::shared_ptr<QTemporaryDir> folder;
    std::string path;
};

// Writes the bytes whole as `fileName` in a new private folder inside the temporary folder.
// Throws std::runtime_error naming what could not be made or written.
SharedFile writeSharedFile(const std::string& temporaryFolder, const std::string& fileName, const QByteArray& bytes);

} // namespace vp::documents
