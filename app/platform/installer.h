#pragma once

#include "platform/state/container.h"

#include <memory>
#include <string>
#include <vector>

namespace vp {

// Starts a downloaded installer of the program on its own, so it can replace the program
// after the program has ended.
class Installer {
public:
    virtual ~Installer() = default;
    // Whether this system can run the program's installer at all.
    virtual bool canRun() const = 0;
    // Starts the file as a detached process with the arguments: it keeps running after the
    // program ends and nothing waits for it. Throws std::runtime_error, with the reason, when
    // it cannot be started.
    virtual void start(const std::string& file, const std::vector<std::string>& arguments) = 0;
};

// The arguments the installer is started with: no questions, no message boxes, no restart of
// the computer.
std::vector<std::string> silentInstallerArguments();

// The system's installer service: on Windows it starts the file; elsewhere the installer (a
// Windows program) cannot run, so it says no.
std::shared_ptr<Installer> systemInstaller();

// The installer service; fails until the host has registered it (platform_services.h), so a
// test that forgot its fake never starts a program.
extern const state::Provider<std::shared_ptr<Installer>> installerProvider;

} // namespace vp
