/*
 * Chains the steps of an invite: load the credentials, make a code, derive its keys, seal the
 * identity and post it. The code is handed back only after the request has succeeded, so a code on
 * the screen has a blob waiting behind it.
 */
#include "sync/pairing_invite.h"

#include "sync/pairing_code.h"

#include <QCoreApplication>

#include <stdexcept>

namespace vp::sync {

QFuture<std::string> createPairingCode(const SyncEngine& engine)
{
    // Taken by value, because the later steps run after this call has returned and must not lean
    // on the engine reference.
    const SyncClient client = engine.client();
    return engine.loadCredentials()
        .then(QCoreApplication::instance(),
              [](std::optional<SyncCredentials> credentials) {
                  if (!credentials)
                      throw std::runtime_error("Sync is off on this device, so it cannot invite another");
                  std::string code = generatePairingCode();
                  return derivePairingKeys(code).then(
                      [credentials = *credentials, code](PairingKeys keys) {
                          const std::string blob =
                              sealPairingPayload({credentials.shop, credentials.secret, credentials.key}, keys.blobKey);
                          // The blob key stays out of the tuple: the request needs only the lookup
                          // and the sealed blob.
                          return std::make_tuple(credentials, code, keys.lookup, blob);
                      });
              })
        .unwrap()
        .then(QCoreApplication::instance(),
              [client](std::tuple<SyncCredentials, std::string, std::string, std::string> made) {
                  auto [credentials, code, lookup, blob] = std::move(made);
                  Json body;
                  body["lookup"] = lookup;
                  body["blob"] = blob;
                  return client.callSyncApi("POST", "pair", credentials, body)
                      .then([code](Json) { return code; });
              })
        .unwrap();
}

} // namespace vp::sync
