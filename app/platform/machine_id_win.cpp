// Built only on Windows: the machine identifier is the registry's MachineGuid, read through the
// system's reg tool so the program needs no registry rights of its own.
#include "platform/machine_id_win.h"

#include <QProcess>
#include <QRegularExpression>

namespace vp {

std::optional<std::string> RegistryMachineId::read() const
{
    QProcess reg;
    reg.start("reg", {"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"});
    if (!reg.waitForFinished(5000) || reg.exitStatus() != QProcess::NormalExit || reg.exitCode() != 0)
        return std::nullopt;
    const QString output = QString::fromLocal8Bit(reg.readAllStandardOutput());
    static const QRegularExpression pattern(R"(MachineGuid\s+REG_SZ\s+(\S+))");
    const auto match = pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return nonBlankIdentifier(match.captured(1).toStdString());
}

} // namespace vp
