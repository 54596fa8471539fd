#pragma once

// The update check: the maker's manifest fetched once per run in the background, and again on
// demand.

#include "backoffice/update_manifest.h"
#include "backoffice/update_site.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <QFuture>

#include <cstdint>
#include <optional>
#include <string>

namespace vp::backoffice {

// The manifest's path on the maker's site.
inline constexpr const char* kManifestPath = "/app/latest.json";

// GETs the manifest from the site and reads it against the running version: the update, or
// none. Fails with "HTTP " and the status for any status but 200, and with the reason for no
// connection within the connect time, no whole answer within the response time after it, a
// bad certificate, a redirect away from https, a body over 1 MB, or a manifest that cannot be
// read (UpdateManifestError). Runs on the calling thread's event loop.
QFuture<std::optional<UpdateInfo>> fetchUpdateInfo(const UpdateNetwork& network, const std::string& runningVersion);

using UpdateCheckValue = state::AsyncValue<std::optional<UpdateInfo>>;

// The running version, read once per run.
extern const state::Provider<state::AsyncValue<std::string>> appVersionProvider;

// Moves by one each time the check is asked for again; the update provider watches it.
class UpdateCheckNotifier : public state::Notifier<std::int64_t> {
public:
    UpdateCheckNotifier() : Notifier(0) {}
    void again() { setState(state() + 1); }
};
extern const state::NotifierProvider<UpdateCheckNotifier> updateCheckRoundProvider;

// fetchUpdateInfo, run when first read and again after each checkAgain; loading meanwhile,
// then the update or none. A failed check holds none, as if there were no update: the banner
// has nothing to say about it, and so does a run without an installer service (platform
// services not registered). The container keeps it for the run, across sign-ins.
extern const state::Provider<UpdateCheckValue> updateInfoProvider;

// Has updateInfoProvider fetch again (after "Check for updates" found its own answer).
void checkAgain(state::Container& container);

} // namespace vp::backoffice
