#include "platform/installer.h"

#include <stdexcept>

namespace vp {

std::vector<std::string> silentInstallerArguments() { return {"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}; }

#ifndef _WIN32

namespace {

// The update's installer is a Windows program: here the person downloads the build for their
// system from the maker's page instead.
class NoInstaller final : public Installer {
public:
    bool canRun() const override { return false; }
    void start(const std::string&, const std::vector<std::string>&) override
    {
        throw std::runtime_error("This system cannot run the Windows installer");
    }
};

} // namespace

std::shared_ptr<Installer> systemInstaller() { return std::make_shared<NoInstaller>(); }

#endif

} // namespace vp
