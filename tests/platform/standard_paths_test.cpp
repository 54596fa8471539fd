/*
 * Checks where the program's data and temporary folders are placed and that they end up open to
 * their owner alone. The fixture points the environment variables at a fresh temporary directory,
 * so the real user's folders are not touched, and sets the application name that the data path is
 * built from. Tests then put something in the way, such as loose permissions, a link, a file or a
 * foreign owner, and check whether the folder is narrowed or refused with a telling message.
 */
#include "platform/standard_paths.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vp {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    // Keeps the name as a bare pointer for use in the destructor, so it must outlive this object;
    // string literals do.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. An
        // optional keeps a variable that was unset apart from one that was set but empty.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Uses lstat, so a link is described itself and not followed. The mask keeps the setuid, setgid
// and sticky bits as well, so a leftover 02000 would make a comparison with 0700 fail.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("no such path: " + path);
    return info.st_mode & 07777;
}

// Gives an empty string when nothing was thrown. The callers search the result for a phrase, so a
// missing error fails their check too.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

class StandardPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldName_ = QCoreApplication::applicationName();
        oldOrganisation_ = QCoreApplication::organizationName();
        // The names the program itself sets at start.
        QCoreApplication::setApplicationName(QStringLiteral("Vostrapine"));
        QCoreApplication::setOrganizationName(QString());
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationName(oldName_);
        QCoreApplication::setOrganizationName(oldOrganisation_);
    }

    // Declared first because the members below build their paths from it. Destruction runs in
    // reverse, so the environment is restored before the folder goes.
    test::TempDir dir_;
    ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.path() + "/data-home"};
    ScopedEnv tmpdir_{"TMPDIR", dir_.path() + "/tmp"};
    std::string expectedTemp_ = dir_.path() + "/tmp/vostrapine-" + std::to_string(::geteuid());

private:
    QString oldName_;
    QString oldOrganisation_;
};

TEST_F(StandardPathsTest, SupportFolderIsTheProgramsDataFolderMadeForThisUserOnly)
{
    const std::string folder = StandardPaths().applicationSupportFolder();
    EXPECT_EQ(folder, dir_.path() + "/data-home/Vostrapine");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(StandardPathsTest, AnExistingSupportFolderIsKeptWithItsFiles)
{
    const std::string folder = dir_.path() + "/data-home/Vostrapine";
    fs::create_directories(folder);
    std::ofstream(folder + "/vostrapine.sqlite") << "data";
    EXPECT_EQ(StandardPaths().applicationSupportFolder(), folder);
    EXPECT_TRUE(fs::exists(folder + "/vostrapine.sqlite"));
}

TEST_F(StandardPathsTest, AnExistingSupportFolderOpenToOthersIsClosedAtEveryStart)
{
    const std::string folder = dir_.path() + "/data-home/Vostrapine";
    fs::create_directories(folder);
    std::ofstream(folder + "/vostrapine.sqlite") << "data";
    // The list includes 02700, where only the setgid bit is too much, and 0700, which must stay as
    // it is. The file written above has to survive all of these passes.
    for (const mode_t loose : {0755u, 0777u, 0750u, 0701u, 02700u, 0700u}) {
        SCOPED_TRACE(loose);
        ASSERT_EQ(::chmod(folder.c_str(), loose), 0);
        EXPECT_EQ(StandardPaths().applicationSupportFolder(), folder);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    EXPECT_TRUE(fs::exists(folder + "/vostrapine.sqlite"));
}

TEST_F(StandardPathsTest, ASupportFolderMovedElsewhereAndLinkedBackIsClosedWhereItLies)
{
    const std::string moved = dir_.path() + "/other-disk/Vostrapine";
    fs::create_directories(moved);
    ASSERT_EQ(::chmod(moved.c_str(), 0755), 0);
    fs::create_directories(dir_.path() + "/data-home");
    // A link is accepted for the support folder, unlike for the temporary one. The path handed
    // back is still that of the link, while the permissions change on the folder it leads to.
    fs::create_directory_symlink(moved, dir_.path() + "/data-home/Vostrapine");

    EXPECT_EQ(StandardPaths().applicationSupportFolder(), dir_.path() + "/data-home/Vostrapine");
    EXPECT_EQ(modeOf(moved), 0700u);
}

TEST_F(StandardPathsTest, AFileInPlaceOfTheSupportFolderIsRefused)
{
    fs::create_directories(dir_.path() + "/data-home");
    std::ofstream(dir_.path() + "/data-home/Vostrapine") << "not a folder";
    const std::string error = errorOf([] { StandardPaths().applicationSupportFolder(); });
    EXPECT_NE(error.find("data-home/Vostrapine"), std::string::npos) << error;
}

TEST_F(StandardPathsTest, TemporaryFolderIsNamedForTheUserAndClosedToOthers)
{
    const std::string folder = StandardPaths().temporaryFolder();
    EXPECT_EQ(folder, expectedTemp_);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
    // Asked again, the same folder answers.
    EXPECT_EQ(StandardPaths().temporaryFolder(), folder);
}

TEST_F(StandardPathsTest, TemporaryFolderIsMadePrivateWhateverTheUmask)
{
    // With no umask, the mode requested at creation takes effect in full, so a folder made with
    // loose permissions would show. The old value is put back before the check because it applies
    // to the whole process.
    const mode_t old = ::umask(0);
    const std::string folder = StandardPaths().temporaryFolder();
    ::umask(old);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(StandardPathsTest, OurFolderThatOthersCouldEnterIsNarrowed)
{
    for (const mode_t loose : {0755u, 0777u, 0701u, 0710u, 01700u}) {
        SCOPED_TRACE(loose);
        // Creates the folder on the first pass and does nothing later, when the chmod below
        // loosens the same folder again.
        fs::create_directories(expectedTemp_);
        ASSERT_EQ(::chmod(expectedTemp_.c_str(), loose), 0);
        EXPECT_EQ(StandardPaths().temporaryFolder(), expectedTemp_);
        EXPECT_EQ(modeOf(expectedTemp_), 0700u);
    }
}

TEST_F(StandardPathsTest, ALinkInPlaceOfTheFolderIsRefusedAndItsTargetLeftAlone)
{
    const std::string target = dir_.path() + "/elsewhere";
    fs::create_directories(target);
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    fs::create_directories(dir_.path() + "/tmp");
    fs::create_directory_symlink(target, expectedTemp_);

    const std::string error = errorOf([] { StandardPaths().temporaryFolder(); });
    EXPECT_NE(error.find(expectedTemp_), std::string::npos) << error;
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // The target keeps 0755, which shows that the permissions were not changed through the link
    // before it was refused.
    EXPECT_EQ(modeOf(target), 0755u);
}

TEST_F(StandardPathsTest, AFileInPlaceOfTheFolderIsRefused)
{
    fs::create_directories(dir_.path() + "/tmp");
    std::ofstream(expectedTemp_) << "not a folder";
    const std::string error = errorOf([] { StandardPaths().temporaryFolder(); });
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

TEST_F(StandardPathsTest, AFolderOfAnotherUserIsRefused)
{
    std::string folder;
    // Only root can give a folder away, so root makes one and hands it to another user id. Its
    // mode of 0777 would let anyone in, which leaves ownership as the reason for the refusal.
    if (::geteuid() == 0) {
        folder = dir_.path() + "/someone-elses";
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    } else {
        // The root folder belongs to root, never to an ordinary user.
        folder = "/";
    }
    const mode_t before = modeOf(folder);
    const std::string error = errorOf([&] { ensurePrivateFolder(folder); });
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    EXPECT_EQ(modeOf(folder), before);
}

TEST_F(StandardPathsTest, AFolderThatCannotBeMadeIsReportedByName)
{
    // The parent does not exist and is not made along the way, so creating the last level fails
    // and the message has to carry the full path.
    const std::string folder = dir_.path() + "/missing-parent/child";
    const std::string error = errorOf([&] { ensurePrivateFolder(folder); });
    EXPECT_NE(error.find(folder), std::string::npos) << error;
}

} // namespace
} // namespace vp
