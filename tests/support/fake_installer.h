#pragma once

// An installer service that starts nothing and records what it was asked to start. It says
// yes or no to running installers as the test wants, so tests reach both the Windows path and
// the one of systems that cannot run the installer.

#include "platform/installer.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace vp::test {

class FakeInstaller final : public Installer {
public:
    struct Start {
        std::string file;
        std::vector<std::string> arguments;
    };

    bool runs = true;
    // Start fails with this text when it is not empty.
    std::string failure;
    std::vector<Start> started;

    bool canRun() const override { return runs; }
    void start(const std::string& file, const std::vector<std::string>& arguments) override
    {
        if (!failure.empty())
            throw std::runtime_error(failure);
        started.push_back({file, arguments});
    }
};

} // namespace vp::test
