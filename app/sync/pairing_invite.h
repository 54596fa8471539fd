#pragma once

// Inviting a new device: a one-time code whose sealed shop identity waits on the sync server.

#include "sync/sync_engine.h"

#include <QFuture>

#include <string>

namespace vp::sync {

// Makes a code, seals this device's shop identity under it and leaves it on the server (the
// "pair" request); finishes with the code in display form. Fails before sending anything when
// this device has no credentials (std::runtime_error: the screens offer it only while sync is
// on), and with SyncError when the server cannot be reached or refuses. The two key
// derivations run off the calling thread.
QFuture<std::string> createPairingCode(const SyncEngine& engine);

} // namespace vp::sync
