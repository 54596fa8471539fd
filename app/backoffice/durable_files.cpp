/*
 * Puts text on disk in an order where each step relies on the one before. The writer fills a
 * sibling file, flushes its bytes, closes it, renames it over the real one and then flushes the
 * folder holding the new name. Failures surface as exceptions carrying the file name, except in
 * the folder flush, which stays silent.
 */
#include "backoffice/durable_files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vp::backoffice {

namespace fs = std::filesystem;

void flushToDisk(QFile& file)
{
    // QFile keeps its own buffer, and the system call below only covers bytes already handed to
    // the system, so this flush has to come first.
    if (!file.flush())
        throw std::runtime_error("Could not write " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
#if defined(_WIN32)
    const int failed = ::_commit(file.handle());
#else
    const int failed = ::fsync(file.handle());
#endif
    if (failed != 0)
        throw std::runtime_error("Could not write " + file.fileName().toStdString() + " to the disk: " +
                                 std::strerror(errno));
}

void flushFolder(const std::string& folder)
{
#if !defined(_WIN32)
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is not an error, as replaceFile has already renamed by then.
    if (fd < 0)
        return;
    // Some file systems refuse to flush a folder; the rename itself is still done.
    ::fsync(fd);
    ::close(fd);
#else
    (void)folder;
#endif
}

void replaceFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        throw std::runtime_error("Could not move " + from + " to " + to + ": " + ec.message());
    flushFolder(fs::path(to).parent_path().string());
}

void writeFileAtomically(const std::string& path, const std::string& text)
{
    // The same folder keeps both names on one file system, which a rename needs.
    const std::string temporary = path + ".tmp";
    try {
        // Declared inside the try so that unwinding closes it before the handler removes the file;
        // Windows refuses to delete an open one.
        QFile file(QString::fromStdString(temporary));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Could not write " + temporary + ": " + file.errorString().toStdString());
        if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
            throw std::runtime_error("Could not write " + temporary + ": " + file.errorString().toStdString());
        // Must precede the rename, or a power cut could leave the final name pointing at data that
        // never reached the disk.
        flushToDisk(file);
        file.close();
        replaceFile(temporary, path);
    } catch (...) {
        // The error-code overload keeps a failed clean-up from replacing the exception being
        // passed on.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void removeIfPresent(const std::string& path)
{
    std::error_code ec;
    // A file that is already absent leaves `ec` clear, so only a real failure throws.
    fs::remove(path, ec);
    if (ec)
        throw std::runtime_error("Could not remove " + path + ": " + ec.message());
}

} // namespace vp::backoffice
