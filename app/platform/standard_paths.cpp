#include "platform/standard_paths.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vp {

namespace {

[[noreturn]] void refuse(const std::string& folder, const std::string& reason)
{
    throw std::runtime_error("The folder " + folder + " cannot be used: " + reason);
}

#if defined(Q_OS_UNIX)
std::string systemError(int error)
{
    return std::strerror(error);
}

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};
#endif

} // namespace

void ensurePrivateFolder(const std::string& folder)
{
#if defined(Q_OS_UNIX)
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        refuse(folder, systemError(errno));
    // Everything below works on the opened folder, not on its name, so nobody can swap the
    // name for a link between the checks and the change of mode.
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            refuse(folder, "it is a symbolic link; remove it and start the program again");
        if (error == ENOTDIR)
            refuse(folder, "it is not a folder; remove it and start the program again");
        refuse(folder, systemError(error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        refuse(folder, systemError(errno));
    if (!S_ISDIR(info.st_mode))
        refuse(folder, "it is not a folder; remove it and start the program again");
    if (info.st_uid != ::geteuid())
        refuse(folder, "it belongs to another user; remove it and start the program again");
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        refuse(folder, "its permissions cannot be limited to this user: " + systemError(errno));
#else
    // Elsewhere the per-user temporary folder is private already (its access list is the
    // user's), so making the folder is all there is to do.
    if (!QDir().mkpath(QString::fromStdString(folder)))
        refuse(folder, "it cannot be created");
#endif
}

void limitToOwner(const std::string& folder)
{
#if defined(Q_OS_UNIX)
    // The name is followed on purpose: a data folder moved elsewhere and linked back is the
    // user's own choice, and it is the folder behind the link that must be closed.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        refuse(folder, systemError(errno));
    if (!S_ISDIR(info.st_mode))
        refuse(folder, "it is not a folder; remove it and start the program again");
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        refuse(folder, "its permissions cannot be limited to this user: " + systemError(errno));
#else
    // Elsewhere the per-user data folder is private already through its access list.
    (void)folder;
#endif
}

std::string StandardPaths::applicationSupportFolder() const
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty())
        throw std::runtime_error("The system gives no folder for the program's data");
    const std::string folder = QDir::cleanPath(location).toStdString();
    if (!QDir().mkpath(location))
        refuse(folder, "it cannot be created");
    // The shop's customers and takings are inside: other users of the computer have no
    // business there. Checked at every start, so a folder made by an older version or opened up
    // by hand is closed again.
    limitToOwner(folder);
    return folder;
}

std::string StandardPaths::temporaryFolder() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        throw std::runtime_error("The system gives no temporary folder");
#if defined(Q_OS_UNIX)
    // Named by the user's number because the system's temporary folder is shared by all users.
    const QString name = QStringLiteral("vostrapine-%1").arg(::geteuid());
#else
    const QString name = QStringLiteral("Vostrapine");
#endif
    const std::string folder = QDir::cleanPath(base + QLatin1Char('/') + name).toStdString();
    ensurePrivateFolder(folder);
    return folder;
}

} // namespace vp
