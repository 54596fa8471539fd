#pragma once

#include "sync/sync_timers.h"

#include <functional>

namespace vp::test {

// A controller timer that never fires: the test starts every run itself and only asks whether
// a timer is set.
class IdleSyncTimer final : public sync::SyncTimer {
public:
    void start(int, bool, std::function<void()>) override { pending_ = true; }
    void cancel() override { pending_ = false; }
    bool isPending() const override { return pending_; }

private:
    bool pending_ = false;
};

} // namespace vp::test
