#include "backoffice/device_id.h"

#include "backoffice/durable_files.h"
#include "database/ids.h"
#include "platform/crypto.h"
#include "platform/platform_services.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace vp::backoffice {

std::string deviceIdFrom(const std::string& identifier)
{
    std::string hex = crypto::sha256Hex("vostrapine:" + identifier);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return "VP-" + hex.substr(0, 4) + "-" + hex.substr(4, 4);
}

std::string readInstallId(const std::string& supportFolder)
{
    const std::string path = (std::filesystem::path(supportFolder) / kInstallIdFileName).string();
    QFile file(QString::fromStdString(path));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Could not read " + path + ": " + file.errorString().toStdString());
        // A blank file is what a crash during an older, non-atomic write leaves: taking it as an
        // id would give every such PC the same device id.
        if (auto id = nonBlankIdentifier(file.readAll().toStdString()))
            return *id;
        file.close();
    }
    const std::string id = db::newId();
    writeFileAtomically(path, id);
    return id;
}

std::string getDeviceId(const MachineId& machine, const std::string& supportFolder)
{
    std::optional<std::string> identifier;
    try {
        identifier = machine.read();
    } catch (const std::exception&) {
        // An unreadable machine identifier falls back to the install id like a missing one.
    }
    if (identifier)
        identifier = nonBlankIdentifier(*identifier);
    return deviceIdFrom(identifier ? *identifier : readInstallId(supportFolder));
}

const state::Provider<std::string> deviceIdProvider([](auto& ref) {
    const auto machine = ref.read(machineIdProvider);
    const auto paths = ref.read(pathsProvider);
    return getDeviceId(*machine, paths->applicationSupportFolder());
});

} // namespace vp::backoffice
