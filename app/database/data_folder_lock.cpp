#include "database/data_folder_lock.h"

#include <QtGlobal>

#include <filesystem>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#else
#include <QLockFile>
#include <QString>
#endif

namespace vp::db {

namespace {

std::string lockFilePath(const std::string& folder)
{
    return (std::filesystem::path(folder) / kLockFileName).string();
}

[[noreturn]] void cannotUse(const std::string& file, const std::string& reason)
{
    throw std::runtime_error("The lock file " + file + " cannot be used: " + reason);
}

} // namespace

#if defined(Q_OS_UNIX)

// flock() locks belong to one open file description: a second open of the same file, even in
// this process, is refused, and closing the descriptor (or ending the process) lets go.
struct DataFolderLock::Impl {
    int fd = -1;
    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::unique_ptr<DataFolderLock> DataFolderLock::acquire(const std::string& folder)
{
    const std::string file = lockFilePath(folder);
    auto impl = std::make_unique<Impl>();
    impl->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl->fd < 0)
        cannotUse(file, std::strerror(errno));
    if (::flock(impl->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw AlreadyRunningError();
        cannotUse(file, std::strerror(errno));
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(std::move(impl)));
}

#else

// Elsewhere Qt's lock file: it records the holder's process and takes over a file whose holder
// has ended.
struct DataFolderLock::Impl {
    explicit Impl(const QString& file) : lock(file) {}
    QLockFile lock;
};

std::unique_ptr<DataFolderLock> DataFolderLock::acquire(const std::string& folder)
{
    const std::string file = lockFilePath(folder);
    auto impl = std::make_unique<Impl>(QString::fromStdString(file));
    impl->lock.setStaleLockTime(0);
    if (!impl->lock.tryLock(0)) {
        if (impl->lock.error() == QLockFile::LockFailedError)
            throw AlreadyRunningError();
        cannotUse(file, "it cannot be created");
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(std::move(impl)));
}

#endif

DataFolderLock::DataFolderLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DataFolderLock::~DataFolderLock() = default;

} // namespace vp::db
