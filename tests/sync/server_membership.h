#pragma once

// How the sync tests' devices become members of a shop on the real server: one creates it, the
// others join with a code the first leaves there, as the program's devices do. The codes here
// skip the key derivation (the server never sees it); the pairing tests use real ones.

#include "sync/sync_client.h"
#include "sync/sync_device.h"

#include <QString>

#include <string>

namespace vp::test {

// `device` creates a new shop and keeps its credentials.
inline void createShopOnServer(const QString& baseUrl, SyncDevice& device)
{
    const sync::Json created = await(sync::SyncClient(baseUrl).callSyncApi(
        "POST", "create", std::nullopt, sync::Json{{"name", "Windows PC"}}, device.credentials.device));
    device.useShop(created["shop"].get<std::string>(), created["secret"].get<std::string>(),
                   created["index"].get<int>(), created[sync::kDeviceSecretMember].get<std::string>());
}

// `inviter` leaves a code on the server, `joiner` claims it under its own id and joins the shop.
inline void joinShopOnServer(const QString& baseUrl, const SyncDevice& inviter, SyncDevice& joiner)
{
    static int codes = 0;
    const std::string lookup = "test-lookup-" + joiner.credentials.device + "-" + std::to_string(++codes);
    const sync::SyncClient client(baseUrl);
    await(client.callSyncApi("POST", "pair", inviter.credentials, sync::Json{{"lookup", lookup}, {"blob", "sealed"}}));
    await(client.callSyncApi("POST", "claim", std::nullopt, sync::Json{{"lookup", lookup}}, joiner.credentials.device));
    sync::SyncCredentials joining = inviter.credentials;
    joining.device = joiner.credentials.device;
    joining.deviceSecret.clear();
    const sync::Json joined = await(client.callSyncApi("POST", "join", joining, sync::Json{{"name", "Windows PC"}}));
    joiner.useShop(inviter.credentials.shop, inviter.credentials.secret, joined["index"].get<int>(),
                   joined[sync::kDeviceSecretMember].get<std::string>());
}

} // namespace vp::test
