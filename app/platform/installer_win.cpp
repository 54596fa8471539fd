/*
 * Starts the installer on Windows as a separate process, passing the arguments as a list so that
 * Qt does the quoting. A launch that fails becomes an exception; how the installer fares after a
 * successful launch is not observed.
 */
#include "platform/installer.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vp {

namespace {

class WindowsInstaller final : public Installer {
public:
    bool canRun() const override { return true; }
    void start(const std::string& file, const std::vector<std::string>& arguments) override
    {
        QStringList args;
        for (const auto& a : arguments)
            args << QString::fromStdString(a);
        // Detached: the installer closes this program and must outlive it.
        if (!QProcess::startDetached(QString::fromStdString(file), args))
            throw std::runtime_error("The installer " + file + " could not be started");
    }
};

} // namespace

std::shared_ptr<Installer> systemInstaller() { return std::make_shared<WindowsInstaller>(); }

} // namespace vp
