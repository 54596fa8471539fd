#pragma once

#include "platform/machine_id.h"

namespace vp {

// Windows: MachineGuid under HKLM\SOFTWARE\Microsoft\Cryptography (machine_id_win.cpp).
class RegistryMachineId final : public MachineId {
public:
    std::optional<std::string> read() const override;
};

} // namespace vp
