/*
 * Makes and removes a test's folder tree, and runs the Qt event loop for a set time.
 */
#include "support/temp_dir.h"

#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vp::test {

namespace {

std::string makeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vp-test-XXXXXX").string();
    // Replaces the X's in place, so pattern then names the new folder.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Could not make a temporary folder");
    std::filesystem::create_directories(pattern + "/support");
    std::filesystem::create_directories(pattern + "/tmp");
    return pattern;
}

} // namespace

// paths_ is built from path_, so path_ must stay declared first.
TempDir::TempDir() : path_(makeTempFolder()), paths_(path_ + "/support", path_ + "/tmp") {}

TempDir::~TempDir()
{
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void pumpEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // With ms at 0, no events run.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace vp::test
