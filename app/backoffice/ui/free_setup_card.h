#pragma once

#include "database/settings_store.h"
#include "database/tables/users.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::backoffice::ui {

inline constexpr const char* kSetupHelpClosedSetting = "setup_help_closed";

// Whether managers and owners are offered free help loading their price list: until they close
// the offer on this device, and never while the settings load.
bool showsFreeSetup(const db::SettingsMap* settings, const std::optional<db::User>& user);

// The offer on the home dashboard; hidden while showsFreeSetup is false. "Close" stores that it
// was closed on this device; "Message us on WhatsApp" opens the set-up chat, and is left out
// while no feature offers that chat. Named "freeSetupCard", with "closeSetupCardButton" and
// "setupChatButton".
class FreeSetupCard : public QWidget {
    Q_OBJECT
public:
    explicit FreeSetupCard(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

private:
    void refresh();
    void close();

    shell::ui::ScreenContext context_;
    state::RebuildScheduler* scheduler_;
    QPushButton* chat_;
};

} // namespace vp::backoffice::ui
