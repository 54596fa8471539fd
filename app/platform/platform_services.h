#pragma once

#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/installer.h"
#include "platform/machine_id.h"
#include "platform/notifications.h"
#include "platform/paths.h"
#include "platform/printing.h"
#include "platform/share.h"
#include "platform/state/container.h"
#include "platform/url_opener.h"

#include <memory>

namespace vp {

// The platform services the host registers at start. Tests leave them empty and override the
// providers below instead.
struct PlatformServices {
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<Printing> printing;
    std::shared_ptr<const Paths> paths;
    std::shared_ptr<Share> share;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<const MachineId> machineId;
    std::shared_ptr<Notifications> notifications;
    std::shared_ptr<Installer> installer;
};
PlatformServices& platformServices();

// The per-user folders; fails until the host has registered them.
extern const state::Provider<std::shared_ptr<const Paths>> pathsProvider;
// The clock of all logic; the system's unless a test puts its own.
extern const state::Provider<std::shared_ptr<const Clock>> clockProvider;
// The system's file dialogs, sharing and link opening; each fails until the host has
// registered it, so a test that forgot its fake never opens a real dialog or browser.
extern const state::Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider;
extern const state::Provider<std::shared_ptr<Share>> shareProvider;
extern const state::Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider;
// The printers; fails until the host has registered them, so a test never prints for real.
extern const state::Provider<std::shared_ptr<Printing>> printingProvider;
// This computer's identifier; fails until the host has registered it.
extern const state::Provider<std::shared_ptr<const MachineId>> machineIdProvider;
// The desktop's notifications; fails until the host has registered them, so a test never
// shows a real notice.
extern const state::Provider<std::shared_ptr<Notifications>> notificationsProvider;

} // namespace vp
