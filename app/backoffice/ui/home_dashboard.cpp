/*
 * Builds the Counter tab's page once, then keeps its changing parts current. The constructor lays
 * out the top bar, the notice cards, the two big buttons and the tiles, and then makes the
 * scheduler and calls refresh. From then on a change in the settings, the signed-in user or
 * today's figures runs refresh again, which rewrites the title, the name and the tiles in place.
 * Clicks go the other way: they sign out, switch tab or open a screen through the context, inside
 * a guard that catches what they throw.
 */
#include "backoffice/ui/home_dashboard.h"

#include "backoffice/today_stats.h"
#include "backoffice/ui/backup_reminder_card.h"
#include "backoffice/ui/free_setup_card.h"
#include "backoffice/ui/routes.h"
#include "backoffice/ui/tip_card.h"
#include "counter/ui/routes.h"
#include "kit/big_action_button.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/shortcut_keys.h"
#include "kit/theme.h"
#include "orders/ui/routes.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

constexpr const char* kProductName = "Vostrapine";
// The list's margin on every side.
constexpr int kListMargin = space::lg;
// A signed-in name longer than this is cut with "…" in the top bar.
constexpr int kUserNameMaxWidth = 220;

} // namespace

HomeDashboard::HomeDashboard(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName("homeDashboard");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The top bar: the shop's name, who is signed in and the lock for the next person.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(space::xl, kTabPageTitleTop, space::lg, space::sm);
    bar->setSpacing(space::md);
    // Left empty here; refresh sets the text, as it does for the user's name below.
    title_ = new ClampedText({}, 1, this);
    title_->setObjectName("pageTitle");
    bar->addWidget(title_, 1, Qt::AlignVCenter);
    // Other features can add widgets between the title and the name. One that has nothing to add
    // returns null and is skipped.
    for (const auto& contribute : context_.screens.contributions<DashboardTopBar>())
        if (QWidget* w = contribute(context_, this))
            bar->addWidget(w, 0, Qt::AlignVCenter);
    userName_ = plainLabel("", this);
    userName_->setObjectName("signedInName");
    userName_->setMaximumWidth(kUserNameMaxWidth);
    setTextRole(userName_, TextRole::onSurfaceVariant);
    bar->addWidget(userName_, 0, Qt::AlignVCenter);
    auto* lock = iconButton("lock", "Lock (switch user)", "lockSwitchUserButton", this);
    bar->addWidget(lock, 0, Qt::AlignVCenter);
    outer->addLayout(bar);
    connect(lock, &QToolButton::clicked, this, shell::guarded([this] {
                context_.container.read(shell::currentUserProvider)->signOut();
            }));

    QWidget* body = addCentredScrollColumn(outer, QWIDGETSIZE_MAX,
                                           QMargins(kListMargin, kListMargin, kListMargin, kListMargin))
                        .column;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Each card shows nothing when it has nothing to say; those that show keep a gap below.
    for (QWidget* card : std::initializer_list<QWidget*>{new BackupReminderCard(context_, body),
                                                         new FreeSetupCard(context_, body), new TipCard(context_, body)}) {
        // The gap is the card's own bottom margin because the column has no spacing: a hidden card
        // drops out of the layout and takes its gap with it, where a separate spacer would leave
        // an empty strip.
        card->setContentsMargins(0, 0, 0, space::md);
        col->addWidget(card);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(kTodayTileGap);
    auto* newOrder = new BigActionButton(icon("shopping_cart", ThemeRole::onPrimary), "New order",
                                         shell::guarded([this] {
                                             context_.screens.open(context_, counter::ui::NewOrder{});
                                         }),
                                         true, body);
    newOrder->setObjectName("newOrderButton");
    newOrder->setToolTip(withKeys(QStringLiteral("New order"), {"Ctrl+N"}));
    auto* find = new BigActionButton(icon("search", ThemeRole::primary), "Find / collect", shell::guarded([this] {
                                         // The context may come without a tab switcher; the button
                                         // then does nothing.
                                         if (context_.selectTab)
                                             context_.selectTab("orders");
                                     }),
                                     false, body);
    find->setObjectName("findCollectButton");
    actions->addWidget(newOrder, 1);
    actions->addWidget(find, 1);
    col->addLayout(actions);

    col->addSpacing(space::xl);
    auto* today = plainText("Today", TextStyle::title, body);
    today->setObjectName("todayHeading");
    col->addWidget(today);
    col->addSpacing(space::sm);
    // The tiles call back straight from their click handling, so the guard is put here to keep an
    // exception from travelling up through Qt's event loop.
    tiles_ = new TodayTiles([this](TodayTileTap tap) { shell::runGuarded([&] { openTile(tap); }); }, body);
    col->addWidget(tiles_);
    col->addStretch(1);

    // Comes after title_, userName_ and tiles_ are set, because refresh writes to all three.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { refresh(); }); });
    refresh();
}

// Watches all three providers on every run, with no early return between them, so that none drops
// out of the set that triggers the next run. Everything is rewritten each time, whichever one
// changed.
void HomeDashboard::refresh()
{
    const auto* settings = scheduler_->watch(shell::settingsProvider).valueOrNull();
    // The product name stands in while the settings are loading or hold no "shop_name".
    std::string shopName = kProductName;
    if (settings) {
        const auto it = settings->find("shop_name");
        if (it != settings->end())
            shopName = it->second;
    }
    title_->setRuns({{QString::fromStdString(shopName), themeFont(TextStyle::headlineSmall, font()), std::nullopt}});

    const auto& user = scheduler_->watch(shell::currentUserProvider)->state();
    const QString name = user ? QString::fromStdString(user->name) : QString();
    // Cut to the same width that the constructor set as the label's maximum, so a long name ends
    // in "…" instead of being clipped by the label.
    userName_->setText(userName_->fontMetrics().elidedText(name, Qt::ElideRight, kUserNameMaxWidth));
    // The full name is offered as a tooltip only when it was cut: if the text still equals the
    // name, the tooltip is emptied.
    userName_->setToolTip(userName_->text() == name ? QString() : name);
    userName_->setVisible(user.has_value());

    const auto& stats = scheduler_->watch(todayStatsProvider);
    // Without a value, for whatever reason, the tiles are given none and show their progress
    // circle.
    tiles_->setStats(stats.hasValue() ? std::optional<TodayStats>(stats.value()) : std::nullopt);
}

// A tap on the ready tile opens the order list with status "ready"; the other tap that gets past
// the check, overdueOrders, opens it with "received".
void HomeDashboard::openTile(TodayTileTap tap)
{
    // Checked first so that a tap is ignored when no feature provides the order list.
    if (tap == TodayTileTap::none || !context_.screens.offers<orders::ui::OrdersList>())
        return;
    orders::ui::OrdersList route;
    route.status = tap == TodayTileTap::readyOrders ? "ready" : "received";
    context_.screens.open(context_, route);
}

// The page is made without a parent, so the code that asks for it has to place it in a window or
// delete it. Each call makes a new page from the context it is given.
void registerHomeDashboard(shell::ui::ScreenRegistry& registry)
{
    registry.fill<counter::ui::CounterTabPage>(
        [](const shell::ui::ScreenContext& context) -> QWidget* { return new HomeDashboard(context); });
}

} // namespace vp::backoffice::ui
