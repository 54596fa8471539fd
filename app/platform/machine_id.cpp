#include "platform/machine_id.h"

#include <QFile>

namespace vp {

FileMachineId::FileMachineId() : files_{"/etc/machine-id", "/var/lib/dbus/machine-id"} {}

std::optional<std::string> FileMachineId::read() const
{
    for (const auto& name : files_) {
        QFile file(QString::fromStdString(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The file holds 32 hexadecimal digits and a line break; a little more is read so a
        // damaged, longer file is not mistaken for a short one.
        if (auto id = nonBlankIdentifier(file.read(256).toStdString()))
            return id;
    }
    return std::nullopt;
}

std::optional<std::string> nonBlankIdentifier(const std::string& text)
{
    const auto blank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blank);
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(blank);
    return text.substr(first, last - first + 1);
}

} // namespace vp
