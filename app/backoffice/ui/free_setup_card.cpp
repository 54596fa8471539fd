/*
 * Offers managers free help with loading their price list, and decides when that offer is on
 * screen. The card watches the settings and the signed-in user through its scheduler, and a change
 * in either runs refresh, which shows or hides the whole card. Closing works through the same
 * path: it only writes a setting, and the card disappears when the watched settings come back
 * changed.
 */
#include "backoffice/ui/free_setup_card.h"

#include "backoffice/ui/home_dashboard_card.h"
#include "backoffice/ui/routes.h"
#include "database/database_providers.h"
#include "kit/card.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

// Settings that are not loaded give false, so the card does not flash up for someone who has
// already closed it.
bool showsFreeSetup(const db::SettingsMap* settings, const std::optional<db::User>& user)
{
    if (!settings || !user || !shell::canManage(*user))
        return false;
    const auto it = settings->find(kSetupHelpClosedSetting);
    // Only the exact text "true" counts as closed: a missing key or a stored "false" still shows
    // the offer.
    return it == settings->end() || it->second != "true";
}

FreeSetupCard::FreeSetupCard(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName("freeSetupCard");
    auto [col, closeButton] = closableDashboardCard(this, "support_agent", QStringLiteral("Free setup"),
                                                    "freeSetupTitle", "closeSetupCardButton", space::lg);
    QWidget* card = col->parentWidget();
    auto* text = plainText("Send us your price list on WhatsApp (a photo is fine) and we will load your items and "
                           "prices for you, free.",
                           TextStyle::body, card);
    text->setObjectName("freeSetupText");
    text->setWordWrap(true);
    col->addWidget(text);
    chat_ = outlinedButton("Message us on WhatsApp", "setupChatButton", "chat", card);
    chat_->setAutoDefault(false);
    // Decided once, here; refresh shows or hides the card as a whole and does not look at this
    // button again.
    chat_->setVisible(context_.screens.offers<SetupHelpChat>());
    col->addWidget(chat_, 0, Qt::AlignLeft);

    connect(closeButton, &QToolButton::clicked, this, shell::guarded([this] { close(); }));
    connect(chat_, &QPushButton::clicked, this,
            shell::guarded([this] { context_.screens.open(context_, SetupHelpChat{}); }));

    // Has to exist before the first refresh, which reads both providers through it and so also
    // signs up for their changes.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { refresh(); }); });
    hide();
    refresh();
}

void FreeSetupCard::refresh()
{
    const auto* settings = scheduler_->watch(shell::settingsProvider).valueOrNull();
    const auto& user = scheduler_->watch(shell::currentUserProvider)->state();
    setVisible(showsFreeSetup(settings, user));
}

// The continuation hangs on the application object rather than on this card, so a failed write is
// still reported if the card is gone by then. waitForFinished does not block there, since the
// future is already done; it rethrows the stored exception inside runGuarded.
void FreeSetupCard::close()
{
    // Not waited for: the card goes when the settings come back with the key; a failed write
    // reaches the error hook.
    context_.container.read(db::databaseProvider)
        ->run([](sql::Connection& c) { db::writeSetting(c, kSetupHelpClosedSetting, "true"); })
        .then(QCoreApplication::instance(), [](QFuture<void> done) { shell::runGuarded([&] { done.waitForFinished(); }); });
}

} // namespace vp::backoffice::ui
