/*
 * Turns the stored settings into live, typed values. A database watch reads the rows into a map,
 * applies it to the program-wide values and publishes it; the derived providers watch that map,
 * recompute from it and stay silent when their result has not changed.
 */
#include "shell/settings_providers.h"

#include "database/database_providers.h"
#include "shell/settings_globals.h"

#include <QObject>

namespace vp::shell {

using SettingsValue = state::AsyncValue<db::SettingsMap>;

const state::Provider<SettingsValue> settingsProvider([](state::Ref<SettingsValue>& ref) {
    auto db = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    // The map is applied before ref.set, so a listener that formats an amount on this change
    // already uses the new currency.
    auto watch = db->db().watch<db::SettingsMap>(
        {"settings"}, db::readSettingsMap, context.get(),
        [&ref](const db::SettingsMap& map) { ref.set(SettingsValue::data(applySettingsToGlobals(map))); },
        [&ref](std::exception_ptr e) { ref.set(SettingsValue::error(e)); });
    // The callbacks hold ref by reference, so the watch must stop when the provider is disposed;
    // the context it was given is released only after that.
    ref.onDispose([watch, context]() mutable {
        watch->stop();
        context.reset();
    });
    return SettingsValue::loading();
});

const state::Provider<std::string> settingsFingerprintProvider(
    [](state::Ref<std::string>& ref) { return settingsFingerprint(ref.watch(settingsProvider).valueOrNull()); },
    /*notifyOnlyWhenChanged=*/true);

namespace {

const db::SettingsMap& mapOrEmpty(const SettingsValue& value)
{
    // Static because a reference is returned: a local map would be gone before the caller reads
    // it. With no rows in it, the parsers see every key as missing.
    static const db::SettingsMap empty;
    return value.hasValue() ? value.value() : empty;
}

std::optional<std::string> valueOf(const db::SettingsMap& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace

const state::Provider<OrderTypes> orderTypesProvider(
    [](state::Ref<OrderTypes>& ref) {
        return parseOrderTypes(valueOf(mapOrEmpty(ref.watch(settingsProvider)), "order_types"));
    },
    /*notifyOnlyWhenChanged=*/true);

const state::Provider<bool> orderTypesEnabledProvider(
    [](state::Ref<bool>& ref) { return orderTypesEnabled(mapOrEmpty(ref.watch(settingsProvider))); },
    /*notifyOnlyWhenChanged=*/true);

const state::Provider<Workflow> workflowProvider(
    [](state::Ref<Workflow>& ref) {
        return parseWorkflow(valueOf(mapOrEmpty(ref.watch(settingsProvider)), "workflow"));
    },
    /*notifyOnlyWhenChanged=*/true);

const state::Provider<shell::SpeedOptions> speedsProvider(
    [](state::Ref<shell::SpeedOptions>& ref) { return shell::parseSpeeds(mapOrEmpty(ref.watch(settingsProvider))); },
    /*notifyOnlyWhenChanged=*/true);

} // namespace vp::shell
