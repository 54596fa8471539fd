/*
 * Frames the signed-in user's tabs: a stack of pages under optional strips, beside or below a set
 * of navigation buttons. The constructor builds the pages, then the navigation, then the
 * companions and shortcuts, and last starts the background jobs and the lock timer. Clicks and
 * outside requests to change tab meet in setTabIndex, which keeps the stack and the buttons in
 * step. Pages are rebuilt when the settings fingerprint changes, navigation when the width crosses
 * a threshold; neither rebuild touches the other. The tab list is fixed at construction.
 */
#include "shell/ui/home_shell.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "shell/activity_log.h"
#include "shell/activity_prune.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/stage_counts_check.h"
#include "shell/ui/brand_mark.h"
#include "shell/ui/shell_shortcuts.h"
#include "kit/icon.h"
#include "kit/text_role.h"
#include "kit/metrics.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>

namespace vp::shell::ui {

using namespace kit;

namespace {

constexpr int kRailWidth = 840;
constexpr int kExtendedRailWidth = 1200;
// Idle time is looked at only on this tick, so the lock can come up to about 15 seconds after the
// limit has passed.
constexpr int kLockCheckMs = 15'000;

// Minutes without use before the program locks: missing or not a whole number counts as 10.
int autoLockMinutes(const state::AsyncValue<db::SettingsMap>& settings)
{
    constexpr int kDefault = 10;
    if (!settings.hasValue())
        return kDefault;
    const auto it = settings.value().find("auto_lock_minutes");
    if (it == settings.value().end())
        return kDefault;
    const std::string& text = it->second;
    int value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars does not take a leading plus sign, so it is stepped over here: "+15" gives 15.
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be used up: "10 min" stops at the space and gives the default, as does a
    // number too large for an int. Zero and negative numbers are returned as they are, and
    // checkAutoLock takes them as no locking.
    if (ec != std::errc() || ptr != end || begin == end)
        return kDefault;
    return value;
}

} // namespace

std::vector<std::string> homeTabLabels(const db::User& user, const ScreenRegistry& screens)
{
    std::vector<std::string> labels;
    for (const auto& tab : screens.tabsFor(user))
        labels.push_back(tab.label);
    return labels;
}

// The tabs are taken with the member user_, because the parameter has already been moved from.
// This relies on user_ being declared before tabs_ in the class.
HomeShell::HomeShell(state::Container& container, db::User user, const ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent), container_(container), user_(std::move(user)), screens_(screens), tabs_(screens.tabsFor(user_))
{
    setObjectName("homeShell");
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    content_ = new QWidget(this);
    content_->setObjectName("shellContent");
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const ScreenContext context{container_, user_, screens_, [this](const std::string& id) { selectTab(id); }};
    for (const auto& makeStrip : screens_.contributions<HomeShellTopSlot>())
        if (QWidget* strip = makeStrip(context, content_))
            column->addWidget(strip);
    stack_ = new QStackedWidget(content_);
    stack_->setObjectName("tabPages");
    column->addWidget(stack_, 1);
    // Read before the pages are built, so a later setFingerprint with the same value does not
    // build them a second time.
    fingerprint_ = container_.read(settingsFingerprintProvider);

    buildPages();
    buildNavigation();
    for (const auto& makeCompanion : screens_.shellCompanions())
        makeCompanion(context, this);
    shortcuts_ = std::make_unique<ShellShortcuts>(*this, screens_.shortcutsFor(user_), [this] {
        return ScreenContext{container_, user_, screens_, [this](const std::string& id) { selectTab(id); }};
    });

    // Start-up jobs: started, not awaited, so the shell shows at once.
    auto db = container_.read(db::databaseProvider);
    auto pruneMemory = container_.read(activityPruneMemoryProvider);
    // The continuation takes the future itself, so it also runs when the job failed;
    // waitForFinished then rethrows the failure inside runGuarded. Its context is the application
    // object, so it runs on that object's thread and does not depend on this shell still existing.
    db->run([pruneMemory](sql::Connection& c) { pruneActivityLogSince(c, *pruneMemory); })
        .then(QCoreApplication::instance(), [](QFuture<void> done) { runGuarded([&] { done.waitForFinished(); }); });
    startStageCountCheck(container_);

    lockTimer_.setInterval(kLockCheckMs);
    connect(&lockTimer_, &QTimer::timeout, this, guarded([this] { checkAutoLock(); }));
    lockTimer_.start();
}

// Defined here because the header only declares ShellShortcuts, and unique_ptr needs the full type
// to delete it.
HomeShell::~HomeShell() = default;

void HomeShell::buildPages()
{
    // Removing a widget from the stack does not delete it. deleteLater leaves a page that is still
    // handling an event alive until control is back in the event loop.
    while (stack_->count() > 0) {
        QWidget* w = stack_->widget(0);
        stack_->removeWidget(w);
        w->deleteLater();
    }
    const ScreenContext context{container_, user_, screens_, [this](const std::string& id) { selectTab(id); }};
    for (const auto& tab : tabs_) {
        QWidget* page = tab.makePage(context);
        page->setProperty("tabLabel", QString::fromStdString(tab.label));
        stack_->addWidget(page);
    }
    // Emptying and refilling the stack loses its current page, so the selection is put back.
    stack_->setCurrentIndex(shownIndex());
}

// The selected tab, kept in range when the user has fewer tabs than its index.
int HomeShell::shownIndex() const
{
    // With three tabs a stored index of 4 shows tab 2. No tabs is handled apart, since clamp must
    // not be given an upper bound of -1.
    return tabs_.empty() ? 0 : std::clamp(tabIndex_, 0, tabCount() - 1);
}

void HomeShell::setFingerprint(const std::string& fingerprint)
{
    // An unchanged fingerprint leaves the pages alone, along with whatever they hold on screen.
    if (fingerprint == fingerprint_)
        return;
    fingerprint_ = fingerprint;
    buildPages();
}

void HomeShell::selectTab(const std::string& id)
{
    for (int i = 0; i < tabCount(); ++i) {
        if (tabs_[i].id == id) {
            setTabIndex(i);
            return;
        }
    }
}

void HomeShell::setTabIndex(int index)
{
    // An index out of range goes to the nearest tab instead of being refused.
    tabIndex_ = tabs_.empty() ? 0 : std::clamp(index, 0, tabCount() - 1);
    stack_->setCurrentIndex(tabIndex_);
    if (nav_) {
        if (auto* group = nav_->findChild<QButtonGroup*>()) {
            // Needed when the change did not come from a click. setChecked does not emit
            // idClicked, so this does not call back into setTabIndex.
            if (auto* b = group->button(tabIndex_))
                b->setChecked(true);
        }
    }
}

QWidget* HomeShell::page(int index) const
{
    return stack_->widget(index);
}

std::string HomeShell::navigationKind() const
{
    const int w = width();
    // 839 pixels gives the bar, 840 to 1199 the rail, and 1200 or more the extended rail.
    if (w < kRailWidth)
        return "bar";
    return w < kExtendedRailWidth ? "rail" : "extendedRail";
}

void HomeShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a change of kind rebuilds, so dragging the window edge within one range keeps the same
    // buttons.
    if (navigationKind() != navKind_)
        buildNavigation();
}

void HomeShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only now is the shell in the window it stays in: the session gate puts it there after
    // making it.
    shortcuts_->attach();
}

// Throws away the present navigation and builds the one for the current width; content_ and its
// pages are kept and only placed again. Used for the first build and for each change of kind.
void HomeShell::buildNavigation()
{
    navKind_ = navigationKind();
    if (nav_) {
        layout_->removeWidget(nav_);
        nav_->deleteLater();
        nav_ = nullptr;
    }
    // takeAt hands over the layout item, not the widget in it, so deleting the item leaves
    // content_ alive to be added again below.
    while (layout_->count() > 0)
        delete layout_->takeAt(0);
    // Only direct children are searched, so a frame of the same name inside a page is not removed.
    for (auto* old : findChildren<QFrame*>("railDivider", Qt::FindDirectChildrenOnly))
        old->deleteLater();

    const bool bar = navKind_ == "bar";
    const bool extended = navKind_ == "extendedRail";
    nav_ = new QFrame(this);
    nav_->setObjectName(bar ? "navigationBar" : "navigationRail");
    nav_->setProperty("extended", extended);
    // The frame itself is captured, because nav_ points to another one after a rebuild.
    followTheme(nav_, [nav = nav_] {
        nav->setStyleSheet(
            QString("#%1 { background: %2; }").arg(nav->objectName(), currentAppTheme().colors.surfaceContainer.name()));
    });
    auto* navLayout = new QBoxLayout(bar ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, nav_);
    navLayout->setContentsMargins(space::sm, space::sm, space::sm, space::sm);
    navLayout->setSpacing(space::xs);
    if (!bar) {
        auto* head = new QHBoxLayout;
        // Over labels beside their icons the mark starts the row with the word; over a narrow
        // rail, whose icons stand centred, it is centred with them.
        if (!extended)
            head->addStretch();
        auto* mark = new BrandMark(36, nav_);
        mark->setObjectName("railMark");
        head->addWidget(mark);
        if (extended) {
            head->addSpacing(10);
            auto* word = new QLabel("vostrapine", nav_);
            word->setObjectName("wordMark");
            QFont f = themeFont(TextStyle::title);
            f.setWeight(QFont::Bold);
            word->setFont(f);
            setTextRole(word, TextRole::primary);
            head->addWidget(word);
        }
        head->addStretch();
        navLayout->addLayout(head);
        navLayout->addSpacing(space::md);
    }
    // As a child of nav_ the group goes away with its buttons, and setTabIndex can find it there.
    auto* group = new QButtonGroup(nav_);
    group->setExclusive(true);
    for (int i = 0; i < tabCount(); ++i) {
        auto* b = new QToolButton(nav_);
        b->setObjectName(QString("tab_%1").arg(QString::fromStdString(tabs_[i].label)));
        b->setText(QString::fromStdString(tabs_[i].label));
        b->setIcon(icon(tabs_[i].icon, ThemeRole::onSurfaceVariant, ThemeRole::onSecondaryContainer));
        b->setIconSize(QSize(kIconSize, kIconSize));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(extended ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(extended ? QSize(180, 44) : QSize(72, 56));
        b->setSizePolicy(bar ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
        followTheme(b, [b, extended] {
            const auto& colors = currentAppTheme().colors;
            b->setStyleSheet(QString("QToolButton { border-radius: 14px; padding: 4px 10px; text-align: %1; }"
                                     "QToolButton:checked { background: %2; color: %3; }")
                                 .arg(extended ? "left" : "center", colors.secondaryContainer.name(),
                                      colors.onSecondaryContainer.name()));
        });
        // The button's id is its tab index; setTabIndex and the click handler both rely on this.
        group->addButton(b, i);
        navLayout->addWidget(b);
    }
    if (!bar)
        navLayout->addStretch();
    // Checks the tab already showing, so a rebuild keeps the selection. With no tabs there is no
    // button to check.
    if (auto* current = group->button(shownIndex()))
        current->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, guarded([this](int id) { setTabIndex(id); }));

    if (bar) {
        layout_->setDirection(QBoxLayout::TopToBottom);
        // The order of adding sets the place: content above the bar here, rail before content in
        // the other case. The stretch of 1 gives the content the spare room.
        layout_->addWidget(content_, 1);
        layout_->addWidget(nav_);
    } else {
        layout_->setDirection(QBoxLayout::LeftToRight);
        layout_->addWidget(nav_);
        auto* divider = new QFrame(this);
        divider->setObjectName("railDivider");
        // A plain frame painted by its style sheet: a VLine frame draws its line in the text
        // colour, near white in the dark theme, over the background given here.
        divider->setFixedWidth(1);
        followTheme(divider, [divider] {
            divider->setStyleSheet(QString("background: %1;").arg(currentAppTheme().colors.outlineVariant.name()));
        });
        layout_->addWidget(divider);
        layout_->addWidget(content_, 1);
    }
}

void HomeShell::checkAutoLock()
{
    const int minutes = autoLockMinutes(container_.read(settingsProvider));
    // Zero or less turns the automatic lock off.
    if (minutes <= 0)
        return;
    const Clock& clock = *container_.read(clockProvider);
    const std::int64_t idleMs = clock.nowMs() - lastInteractionAt(clock);
    // Exactly the limit does not lock yet: 10 minutes is 600,000 ms, and 600,001 is the first
    // value over it. The 64-bit product keeps large settings from overflowing, which an int would
    // do above 35,791 minutes.
    if (idleMs <= static_cast<std::int64_t>(minutes) * 60'000)
        return;
    // Stopped before signing out, so that a further tick cannot sign out a second time.
    lockTimer_.stop();
    container_.read(currentUserProvider)
        ->signOut("was locked after " + std::to_string(minutes) + " minutes unused");
}

} // namespace vp::shell::ui
