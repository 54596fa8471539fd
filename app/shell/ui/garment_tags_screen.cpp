/*
 * Lays out a settings page of contributed cards followed by one switch card, and keeps the switch
 * in step with the stored settings. A click goes to store, which writes for the signed-in user,
 * and refresh then shows what the settings say. The scheduler also runs refresh, which watches the
 * settings through it.
 */
#include "shell/ui/garment_tags_screen.h"

#include "shell/ui/signed_in_write.h"

#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/shop_settings.h"
#include "kit/section_card.h"
#include "kit/switch.h"
#include "shell/ui/shop_settings_screen.h"

#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

GarmentTagsScreen::GarmentTagsScreen(state::Container& container, const ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("garmentTagsScreen");
    QVBoxLayout* col = buildSettingsPage(this, "Garment tags");
    QWidget* body = col->parentWidget();

    // A contribution may return null to offer no card, and is then skipped.
    for (const auto& makeCard : screens.contributions<GarmentTagsCardsSlot>())
        if (QWidget* card = makeCard(container_, body))
            col->addWidget(card);

    packingCheck_ = new SwitchRow("packingCheck", "Check every item before release",
                                  "At \"Customer collected\", staff scan, type or tick each tag so no clothes go "
                                  "home with the wrong customer. Managers can skip it when needed.",
                                  nullptr);
    // Qt does not emit clicked when code sets a button's checked state, so showing a stored value
    // does not start another write.
    connect(packingCheck_->toggle(), &QAbstractButton::clicked, this, guarded([this](bool on) { store(on); }));
    auto* card = new SectionCard("Before clothes go home", packingCheck_, nullptr, body);
    card->setObjectName("beforeGoingHomeCard");
    col->addWidget(card);
    col->addStretch();

    // Made after the switch and before the first refresh, which uses both.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();
}

void GarmentTagsScreen::refresh()
{
    // While there is no settings value the switch shows off.
    const db::SettingsMap* settings = scheduler_->watch(settingsProvider).valueOrNull();
    packingCheck_->setOn(settings ? shell::packingCheck(*settings) : false);
}

void GarmentTagsScreen::store(bool on)
{
    writeAsSignedInUser(
        this, container_,
        [on](sql::Connection& c, const std::optional<db::User>& actor) {
            storeShopSetting(c, actor, "packing_check", boolText(on));
        },
        [this] { refresh(); });
}

} // namespace vp::shell::ui
