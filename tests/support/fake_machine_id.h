#pragma once

// A computer identifier that says what the test sets: an id, a blank one, none, or a failure.

#include "platform/machine_id.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace vp::test {

class FakeMachineId final : public MachineId {
public:
    explicit FakeMachineId(std::optional<std::string> id = std::nullopt) : id(std::move(id)) {}
    std::optional<std::string> read() const override
    {
        ++reads;
        if (fails)
            throw std::runtime_error("reg could not be run");
        return id;
    }

    std::optional<std::string> id;
    bool fails = false;
    mutable int reads = 0;
};

} // namespace vp::test
