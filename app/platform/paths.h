#pragma once

#include <string>

namespace vp {

// The per-user folders of the program. Each call may throw when the folder cannot be had.
class Paths {
public:
    virtual ~Paths() = default;
    virtual std::string applicationSupportFolder() const = 0;
    // A folder only this user can read, for temporary files.
    virtual std::string temporaryFolder() const = 0;
};

// Folders chosen by the caller: tests, tools and benchmarks.
class FixedPaths final : public Paths {
public:
    FixedPaths(std::string support, std::string temporary)
        : support_(std::move(support)), temporary_(std::move(temporary))
    {
    }
    std::string applicationSupportFolder() const override { return support_; }
    std::string temporaryFolder() const override { return temporary_; }

private:
    std::string support_;
    std::string temporary_;
};

} // namespace vp
