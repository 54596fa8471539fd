/*
 * Shows one dashboard tip at a time. What is shown lives in a TipSession shared through
 * tipSessionProvider, not in the card: the constructor starts one read of the stored index per
 * session, and the buttons change the session and call tell, upon which refresh sets the text and
 * the visibility. refresh also runs when the shop settings change.
 */
#include "backoffice/ui/tip_card.h"

#include "backoffice/ui/dashboard_tips.h"
#include "backoffice/ui/home_dashboard_card.h"
#include "database/database_providers.h"
#include "kit/card.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/error_hooks.h"
#include "shell/current_user.h"
#include "shell/formatters.h"
#include "shell/settings_providers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// Not waited for: the card shows the new tip at once; a failed write reaches the error hook.
void storeTipIndex(const std::shared_ptr<db::AppDatabase>& database, int index)
{
    database
        ->run([index](sql::Connection& c) { db::writeSetting(c, kTipIndexSetting, std::to_string(index)); })
        .then(QCoreApplication::instance(), [](QFuture<void> done) { shell::runGuarded([&] { done.waitForFinished(); }); });
}

} // namespace

const state::Provider<std::shared_ptr<TipSession>> tipSessionProvider([](auto& ref) {
    // Made again whenever somebody signs in or out.
    ref.watch(shell::currentUserProvider);
    return std::make_shared<TipSession>();
});

// Of the setting's values only the exact text "false" hides the tip; an empty showTips, as while
// the settings load or when it was never written, lets it show.
bool showsTip(const TipCardState& state, const std::optional<std::string>& showTips)
{
    return state.index.has_value() && !state.closed && showTips != std::optional<std::string>("false");
}

TipCard::TipCard(const shell::ui::ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    setObjectName("tipCard");
    auto [col, closeButton] =
        closableDashboardCard(this, "lightbulb", QStringLiteral("Tip"), "tipTitle", "closeTipButton", space::sm);
    QWidget* card = col->parentWidget();
    text_ = plainText("", TextStyle::body, card);
    text_->setObjectName("tipText");
    text_->setWordWrap(true);
    col->addWidget(text_);
    auto* next = textButton("Next tip", "nextTipButton", card);
    next->setAutoDefault(false);
    col->addWidget(next, 0, Qt::AlignRight);

    connect(closeButton, &QToolButton::clicked, this, shell::guarded([this] { closeTip(); }));
    connect(next, &QPushButton::clicked, this, shell::guarded([this] { nextTip(); }));

    // Made before the first refresh below, which watches the settings through it.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { refresh(); }); });
    hide();

    // Read once and not watched: the card stays with the session it was made for, and session_
    // keeps that one alive as long as the card.
    session_ = context_.container.read(tipSessionProvider);
    connect(session_.get(), &TipSession::changed, this, shell::guarded([this] { refresh(); }));
    refresh();
    // A card built again during the same sign-in finds the index or the read under way, and must
    // not move the stored index on a second time.
    if (session_->state.index || session_->reading)
        return;
    // Each sign-in moves the stored index on by one, whether or not the card is still on screen
    // when the value arrives.
    session_->reading = true;
    // Held weakly, so a read under way keeps no finished session alive. The new index is stored
    // all the same; only the telling is left out.
    std::weak_ptr<TipSession> session = session_;
    const auto database = context_.container.read(db::databaseProvider);
    database->run([](sql::Connection& c) { return db::readSetting(c, kTipIndexSetting); })
        .then(QCoreApplication::instance(), [session, database](QFuture<std::optional<std::string>> read) {
            // The program ended before the index came: there is nobody to show a tip to.
            if (database->isClosed())
                return;
            shell::runGuarded([&] {
                const int index = firstTipIndex(read.result());
                storeTipIndex(database, index);
                if (auto s = session.lock()) {
                    s->reading = false;
                    s->state.index = index;
                    s->tell();
                }
            });
        });
}

void TipCard::nextTip()
{
    // Until the stored index has arrived there is none to step on from, so a call does nothing.
    if (!session_->state.index)
        return;
    const int index = nextTipIndex(*session_->state.index);
    storeTipIndex(context_.container.read(db::databaseProvider), index);
    session_->state.index = index;
    session_->tell();
}

// The closing is kept in the session alone and not written to the database, so it lasts as long as
// the session, also for a card built again in it.
void TipCard::closeTip()
{
    session_->state.closed = true;
    session_->tell();
}

void TipCard::refresh()
{
    // Watched rather than read, so a later change of the settings runs refresh again.
    const auto* settings = scheduler_->watch(shell::settingsProvider).valueOrNull();
    std::optional<std::string> showTips;
    if (settings) {
        const auto it = settings->find(kShowTipsSetting);
        if (it != settings->end())
            showTips = it->second;
    }
    const TipCardState& state = session_->state;
    // Without an index the text stays as it is, and showsTip keeps the card hidden.
    if (state.index)
        text_->setText(
            QString::fromStdString(shell::desktopWording(dashboardTips().at(static_cast<std::size_t>(*state.index)))));
    setVisible(showsTip(state, showTips));
}

} // namespace vp::backoffice::ui
