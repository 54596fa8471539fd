#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vp {

// The identifier the operating system gives this computer, stable across reinstalls of the
// program. None when it cannot be read; a blank identifier counts as none, since every PC
// without one would otherwise share it.
class MachineId {
public:
    virtual ~MachineId() = default;
    virtual std::optional<std::string> read() const = 0;
};

// The systemd machine id: the trimmed content of the first of the files that holds one, by
// default /etc/machine-id and then the D-Bus copy in /var/lib/dbus/machine-id.
class FileMachineId final : public MachineId {
public:
    FileMachineId();
    explicit FileMachineId(std::vector<std::string> files) : files_(std::move(files)) {}
    std::optional<std::string> read() const override;

private:
    std::vector<std::string> files_;
};

// Trims blanks and line breaks; none when nothing is left.
std::optional<std::string> nonBlankIdentifier(const std::string& text);

} // namespace vp
