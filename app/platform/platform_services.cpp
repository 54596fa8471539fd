/*
 * Joins the services the host registers to the providers through which other code asks for them.
 * The host fills the one struct behind platformServices(), and a provider's function looks up its
 * field only when it runs, so registration has to come first. An empty field makes the function
 * throw with a message naming what is missing; the clock alone falls back to a default.
 */
#include "platform/platform_services.h"

#include <stdexcept>

namespace vp {

namespace {

template <class T>
std::shared_ptr<T> registered(std::shared_ptr<T> service, const char* missing)
{
    // Stopping here means a provider built on this helper yields a non-null service, so its
    // readers need no null test.
    if (!service)
        throw std::runtime_error(missing);
    return service;
}

} // namespace

PlatformServices& platformServices()
{
    // A local static is built on the first call, so it is ready even for a static initialiser in
    // another source file.
    static PlatformServices services;
    return services;
}

const state::Provider<std::shared_ptr<const Paths>> pathsProvider([](auto&) {
    return registered(platformServices().paths, "The program's folders are not available");
});

// The return type is deduced from both returns, so they must have exactly the same pointer type.
const state::Provider<std::shared_ptr<const Clock>> clockProvider([](auto&) {
    if (auto clock = platformServices().clock)
        return clock;
    // The system clock lives for the whole process; the empty deleter keeps it that way.
    return std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
});

const state::Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider([](auto&) {
    return registered(platformServices().fileDialogs, "File dialogs are not available on this computer");
});

const state::Provider<std::shared_ptr<Share>> shareProvider([](auto&) {
    return registered(platformServices().share, "Sharing files is not available on this computer");
});

const state::Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider([](auto&) {
    return registered(platformServices().urlOpener, "Opening links is not available on this computer");
});

const state::Provider<std::shared_ptr<Printing>> printingProvider([](auto&) {
    return registered(platformServices().printing, "Printing is not available on this computer");
});

const state::Provider<std::shared_ptr<const MachineId>> machineIdProvider([](auto&) {
    return registered(platformServices().machineId, "This computer's identifier is not available");
});

const state::Provider<std::shared_ptr<Notifications>> notificationsProvider([](auto&) {
    return registered(platformServices().notifications, "Desktop notifications are not available on this computer");
});

const state::Provider<std::shared_ptr<Installer>> installerProvider([](auto&) {
    return registered(platformServices().installer, "Installing updates is not available on this computer");
});

} // namespace vp
