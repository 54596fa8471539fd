#include "shell/settings_providers.h"

#include "database/database_providers.h"
#include "shell/settings_globals.h"

#include <QObject>

namespace vp::shell {

using SettingsValue = state::AsyncValue<db::SettingsMap>;

const state::Provider<SettingsValue> settingsProvider([](state::Ref<SettingsValue>& ref) {
    auto db = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    auto watch = db->db().watch<db::SettingsMap>(
        {"settings"}, db::readSettingsMap, context.get(),
        [&ref](const db::SettingsMap& map) { ref.set(SettingsValue::data(applySettingsToGlobals(map))); },
        [&ref](std::exception_ptr e) { ref.set(SettingsValue::error(e)); });
    ref.onDispose([watch, context]() mutable {
        watch->stop();
        context.reset();
    });
    return SettingsValue::loading();
});

const state::Provider<std::string> settingsFingerprintProvider(
    [](state::Ref<std::string>& ref) { return settingsFingerprint(ref.watch(settingsProvider).valueOrNull()); },
    /*notifyOnlyWhenChanged=*/true);

} // namespace vp::shell
