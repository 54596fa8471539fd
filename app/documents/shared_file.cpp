/*
 * Puts bytes into a file inside a freshly made temporary folder and returns its path with shared
 * ownership of that folder. A failed step throws, and the folder made so far goes with its local
 * owner.
 */
#include "documents/shared_file.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace vp::documents {

SharedFile writeSharedFile(const std::string& temporaryFolder, const std::string& fileName, const QByteArray& bytes)
{
    const QString parent = QString::fromStdString(temporaryFolder);
    if (!QDir().mkpath(parent))
        throw std::runtime_error("Could not make the temporary folder " + temporaryFolder);
    auto folder = std::make_shared<QTemporaryDir>(parent + "/share-XXXXXX");
    if (!folder->isValid())
        throw std::runtime_error("Could not make a temporary folder: " + folder->errorString().toStdString());
    const QString path = folder->filePath(QString::fromStdString(fileName));
    QSaveFile file(path);
    // QSaveFile writes aside and renames on commit, so a short write never appears under the final
    // name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Could not write " + fileName + ": " + file.errorString().toStdString());
    return {std::move(folder), path.toStdString()};
}

} // namespace vp::documents
