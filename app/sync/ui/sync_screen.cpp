/*
 * Shows this device's sync state and the shop's devices, and runs the actions that change them.
 * The constructor builds the cards once; rebuild() shows or hides them from the status and
 * settings, while loadDevices() fetches the list that showDevices() draws. Button handlers ask
 * their questions and then pass the work to runSyncAction(), which allows one action at a time,
 * reports its end and reloads the devices. Answers and results arrive later, so callbacks hold the
 * screen through a QPointer and test it before use.
 */
#include "sync/ui/sync_screen.h"

#include "database/database_providers.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "kit/wrap_layout.h"
#include "platform/platform_services.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/permissions.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "sync/shop_membership.h"
#include "sync/ui/add_device_dialog.h"
#include "sync/ui/sync_screen_dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::sync::ui {

using namespace kit;
using shell::guarded;

namespace {

constexpr int kColumnWidth = 640;

constexpr const char* kMovedTitle = "Vostrapine has moved to its live server";
constexpr const char* kMovedText =
    "All your records are still on this device. Sync paused so you can start it again on the live server:\n"
    "1. On the shop's main PC (the one with all the records), tap \"Turn on sync\".\n"
    "2. On that PC, tap \"Add a device\".\n"
    "3. On each other phone or PC, tap \"Join a shop with a code\" and enter the code.";
constexpr const char* kSyncText =
    "The shop's devices show the same orders, payments and customers: orders taken at the counter appear on your "
    "phone. Records are encrypted before they leave the device, and everything keeps working without internet.";
constexpr const char* kDevicesHint =
    "Tap a device to name it. All devices are equal: any of them can add or remove devices. They differ only in "
    "their order numbers, so two counters never clash.";
constexpr const char* kJoinText =
    "Setting up a new phone or PC for a shop that already syncs? On a device that is already in the shop, open "
    "More \u2192 Sync \u2192 Add a device, then enter the code here. This device's records are replaced by the "
    "shop's (a backup is kept first).";

constexpr const char* kTurnOnText =
    "This device sends its records (encrypted) to Vostrapine Sync and becomes the first device of your shop. Then "
    "add your other devices with \"Add a device\".";
constexpr const char* kMainPcText =
    "Turn on sync on one device only: the shop's main PC, the one with all the records. It starts your shop on the "
    "live server.\n\nOn every other phone or PC, cancel and tap \"Join a shop with a code\" instead, with a code "
    "from the main PC (Add a device).";
constexpr const char* kSameShopText =
    "Yes: this device keeps all its records and adds any the shop doesn't have yet, for example orders taken here "
    "before Vostrapine moved. Choose this for your own shop.\n\nNo, a different shop: this device's records are "
    "replaced by that shop's (a backup is kept first).";
constexpr const char* kTurnOffText =
    "This device keeps its records but stops sending and receiving changes. Your other device will no longer see "
    "what happens here.";

constexpr const char* kWrongPin = "Wrong PIN. Sync is still on.";
constexpr const char* kOnlyOwnerTurnsOff = "Only the owner can turn off sync.";

// The answer of turnOffSync()'s check, carried from the database worker back to the UI thread.
// notOwner also stands for a stored user who is missing or inactive.
enum class PinCheck { notOwner, wrong, matches };

// An error's text, for the lines that show it.
std::string errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Something thrown that is not a std::exception has no text to ask for.
        return "Unknown error";
    }
}

// One device of the shop: its icon, its name and its details; a click names it. The texts are
// the server's as sent, never read as markup, and cut with "…" when they do not fit.
class DeviceRow : public QAbstractButton {
public:
    DeviceRow(const SyncDevice& device, bool thisDevice, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName("deviceRow");
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(space::sm, space::sm, space::xs, space::sm);
        row->setSpacing(space::md);
        auto* mark = new IconMark(thisDevice ? "smartphone" : "devices", 24, this);
        mark->setObjectName(thisDevice ? "thisDeviceIcon" : "otherDeviceIcon");
        // Without this the icon would take the mouse press and the row, which is itself the
        // button, would not be clicked there. The two texts below need the same.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(mark, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(space::xxs);
        // A device named "Till" reads "Till (this device)" on itself and "Till" elsewhere; one
        // without a name reads "Device".
        const std::string title = device.name.value_or("Device") + (thisDevice ? " (this device)" : "");
        title_ = new ClampedText({{QString::fromStdString(title), themeFont(TextStyle::body), std::nullopt}}, 1, this);
        title_->setObjectName("deviceTitle");
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        subtitle_ = new ClampedText({{QString::fromStdString(deviceSubtitle(device)), themeFont(TextStyle::small),
                                      ThemeRole::onSurfaceVariant}},
                                    1, this);
        subtitle_->setObjectName("deviceSubtitle");
        subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title_);
        texts->addWidget(subtitle_);
        row->addLayout(texts, 1);
        setAccessibleName(QString::fromStdString(title));
        // The device's own row has no remove button. removeButton() then returns null, which
        // callers have to test for.
        if (!thisDevice) {
            remove_ = iconButton("remove_circle_outline", QStringLiteral("Remove from sync"),
                                 QStringLiteral("removeDeviceButton"), this);
            row->addWidget(remove_, 0, Qt::AlignVCenter);
        }
        setMinimumHeight(56);
    }

    QToolButton* removeButton() const { return remove_; }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // A minimum width of zero lets the row shrink with a narrow window, where the texts are cut
    // instead of widening the page.
    QSize minimumSizeHint() const override { return {0, 56}; }
    bool hasHeightForWidth() const override { return true; }
    // The layout decides the height but never below 56: a layout that needs 48 gives 56, and one
    // that needs 70 gives 70.
    int heightForWidth(int w) const override { return std::max(56, layout()->totalHeightForWidth(w)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A row that is disabled, or neither hovered nor focused, paints nothing of its own; its
        // child widgets draw themselves.
        if (!isEnabled() || !(underMouse() || hasFocus()))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor wash = palette().color(QPalette::WindowText);
        // Focus wins over hover, so a row with both gets the stronger 0.10 wash.
        wash.setAlphaF(hasFocus() ? 0.10 : 0.06);
        p.setBrush(wash);
        p.drawRoundedRect(rect(), 8, 8);
    }
    void enterEvent(QEnterEvent* e) override
    {
        // The wash depends on underMouse(), so entering and leaving both ask for a repaint.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    ClampedText* title_;
    ClampedText* subtitle_;
    QToolButton* remove_ = nullptr;
};

QLabel* wrappedText(const std::string& text, const char* objectName, QWidget* parent, bool muted = false)
{
    auto* label = plainText(text, TextStyle::body, parent, muted);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// The caller needs both results: the widget to put in a card and the layout to add to. `layout` is
// written without a test and must not be null.
QWidget* column(QWidget* parent, QVBoxLayout** layout)
{
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::md);
    *layout = col;
    return w;
}

QProgressBar* linearBar(const char* objectName, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // An empty range makes QProgressBar show endless movement in place of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    return bar;
}

} // namespace

std::string syncStatusLine(const SyncStatus& status, const Clock& clock)
{
    switch (status.phase) {
    case SyncPhase::off:
        return "Off on this device.";
    case SyncPhase::syncing:
        return "On \u00b7 syncing\u2026";
    case SyncPhase::error:
        return "On \u00b7 last sync failed: " + status.message.value_or("");
    case SyncPhase::idle:
        // Idle is the one phase that leaves the switch, because its line needs the time worked out
        // below.
        break;
    }
    // The time passes through milliseconds since the epoch to become the database's date type,
    // which formatTimeAgo() takes. Before a first success there is no time, and "not yet" stands
    // in for it.
    const std::string when = status.lastOk
                                 ? shell::formatTimeAgo(sql::DateTime::fromMs(status.lastOk->toMSecsSinceEpoch()), clock)
                                 : std::string("not yet");
    return "On \u00b7 synced " + when;
}

std::string deviceSubtitle(const SyncDevice& device)
{
    // orderPrefixForIndex() takes credentials, so a temporary with only its index set carries the
    // device's number. If the prefix came back as "B-", the row would read "order numbers
    // B-0001…".
    SyncCredentials byIndex;
    byIndex.index = device.idx;
    return device.device + " \u00b7 order numbers " + orderPrefixForIndex(byIndex) + "0001\u2026" + " \u00b7 last seen " +
           device.last_seen.value_or("\u2014");
}

SyncScreen::SyncScreen(state::Container& container, SyncScreenServices services, QWidget* parent)
    : QWidget(parent), container_(container), services_(std::move(services))
{
    setObjectName("syncScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    addPageTitleBar(this, outer, QStringLiteral("Sync"));
    QWidget* body = addCentredScrollColumn(outer, kColumnWidth).column;
    auto* col = new QVBoxLayout(body);
    col->setSpacing(space::md);

    // 1. The server moved: what to do on which device.
    {
        auto* info = new IconMark("info_outline", 24, body, ThemeRole::primary);
        info->setObjectName("movedIcon");
        movedCard_ = new SectionCard(kMovedTitle, wrappedText(kMovedText, "movedText", body), info, body);
        movedCard_->setObjectName("movedCard");
        col->addWidget(movedCard_);
    }

    // 2. This device's sync.
    {
        QVBoxLayout* c = nullptr;
        QWidget* w = column(body, &c);
        statusLine_ = wrappedText("", "statusLine", w);
        QFont bold = statusLine_->font();
        bold.setWeight(QFont::DemiBold);
        statusLine_->setFont(bold);
        c->addWidget(statusLine_);
        offMessage_ = wrappedText("", "offMessage", w);
        setTextRole(offMessage_, TextRole::error);
        c->addWidget(offMessage_);
        c->addWidget(wrappedText(kSyncText, "syncText", w));
        auto* buttons = new QWidget(w);
        auto* wrap = new WrapLayout(buttons, space::sm);
        wrap->setContentsMargins(0, 0, 0, 0);
        syncNow_ = new QPushButton(QStringLiteral("Sync now"), buttons);
        syncNow_->setObjectName("syncNowButton");
        syncNow_->setProperty("vpFill", "primary");
        syncNow_->setIcon(icon("sync", ThemeRole::onPrimary));
        addDevice_ = new QPushButton(QStringLiteral("Add a device"), buttons);
        addDevice_->setObjectName("addDeviceButton");
        addDevice_->setProperty("vpFill", "primary");
        addDevice_->setIcon(icon("qr_code_2", ThemeRole::onPrimary));
        // In button text a single & marks a shortcut letter, so the doubled one is shown as one &.
        repair_ = outlinedButton(QStringLiteral("Check && repair sync"), "repairButton", "build", buttons);
        turnOn_ = new QPushButton(QStringLiteral("Turn on sync"), buttons);
        turnOn_->setObjectName("turnOnButton");
        turnOn_->setProperty("vpFill", "primary");
        turnOn_->setIcon(icon("cloud_upload", ThemeRole::onPrimary));
        for (QPushButton* b : {syncNow_, addDevice_, repair_, turnOn_}) {
            b->setMinimumHeight(kControlHeight);
            b->setAutoDefault(false);
            b->setCursor(Qt::PointingHandCursor);
            wrap->addWidget(b);
        }
        c->addWidget(buttons);
        busyBar_ = linearBar("busyBar", w);
        busyBar_->hide();
        c->addWidget(busyBar_);
        auto* card = new SectionCard("Sync between devices", w, nullptr, body);
        card->setObjectName("syncCard");
        col->addWidget(card);
    }

    // 3. The shop's devices.
    {
        QVBoxLayout* c = nullptr;
        QWidget* w = column(body, &c);
        devicesLoading_ = linearBar("devicesLoading", w);
        c->addWidget(devicesLoading_);
        devicesFailed_ = wrappedText("", "devicesFailed", w);
        setTextRole(devicesFailed_, TextRole::error);
        c->addWidget(devicesFailed_);
        // The rows get a container of their own, so showDevices() can clear all its children
        // without touching the progress bar, the error line or the hint beside it.
        deviceRows_ = column(w, &deviceRowsColumn_);
        deviceRowsColumn_->setSpacing(0);
        c->addWidget(deviceRows_);
        c->addWidget(wrappedText(shell::desktopWording(kDevicesHint), "devicesHint", w, true));
        devicesCard_ = new SectionCard("This shop's devices", w, nullptr, body);
        devicesCard_->setObjectName("devicesCard");
        col->addWidget(devicesCard_);
    }

    // 4. Another shop.
    {
        QVBoxLayout* c = nullptr;
        QWidget* w = column(body, &c);
        c->addWidget(wrappedText(kJoinText, "joinText", w));
        join_ = outlinedButton(QStringLiteral("Join a shop with a code"), "joinButton", "group_add", w);
        c->addWidget(join_, 0, Qt::AlignLeft);
        auto* card = new SectionCard("Join another shop", w, nullptr, body);
        card->setObjectName("joinCard");
        col->addWidget(card);
    }

    // 5. Leaving sync.
    turnOff_ = textButton(QStringLiteral("Turn off sync on this device"), "turnOffButton", body);
    setTextRole(turnOff_, TextRole::error);
    col->addWidget(turnOff_, 0, Qt::AlignLeft);
    col->addStretch();

    connect(syncNow_, &QPushButton::clicked, this, guarded([this] { syncNow(); }));
    connect(addDevice_, &QPushButton::clicked, this, guarded([this] { addDevice(); }));
    connect(repair_, &QPushButton::clicked, this, guarded([this] { checkAndRepair(); }));
    connect(turnOn_, &QPushButton::clicked, this, guarded([this] { turnOnSync(); }));
    connect(join_, &QPushButton::clicked, this, guarded([this] { joinWithCode(); }));
    connect(turnOff_, &QPushButton::clicked, this, guarded([this] { turnOffSync(); }));

    // Every widget exists by now, which rebuild() relies on. The scheduler has to be made before
    // the first rebuild() as well, because setting() watches the settings through it.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { shell::runScreenGuarded([this] { rebuild(); }); });
    // watchStatus may be left empty, and status changes then bring no rebuild by this route.
    // status is called without such a test, so it has to be set.
    if (services_.watchStatus)
        services_.watchStatus(this, [this] { shell::runScreenGuarded([this] { rebuild(); }); });
    rebuild();
    // The devices are asked for even while sync is off. Their card is hidden then, so neither the
    // list nor an error is seen.
    loadDevices();
}

SyncScreen::~SyncScreen() = default;

std::optional<std::string> SyncScreen::setting(const char* key) const
{
    const db::SettingsMap* settings = scheduler_->watch(shell::settingsProvider).valueOrNull();
    // Settings that have no value yet and a key that is not stored both give nothing. Callers turn
    // either into an empty string, which reads as "not moved".
    if (!settings)
        return std::nullopt;
    const auto it = settings->find(key);
    return it == settings->end() ? std::nullopt : std::optional<std::string>(it->second);
}

void SyncScreen::rebuild()
{
    // The status is taken once per pass, so the texts and the visible buttons agree with each
    // other.
    const SyncStatus status = services_.status();
    const bool on = status.phase != SyncPhase::off;
    // The key's presence is not enough: an empty stored value also counts as not moved.
    const bool moved = !setting(kSyncMovedFromKey).value_or("").empty();

    movedCard_->setVisible(!on && moved);
    statusLine_->setText(QString::fromStdString(syncStatusLine(status, *container_.read(clockProvider))));
    // This line is for a message that comes while sync is off. While it is on, an error's message
    // is part of the status line instead.
    const bool showOffMessage = !on && status.message && !status.message->empty();
    offMessage_->setText(showOffMessage ? QString::fromStdString(*status.message) : QString());
    offMessage_->setVisible(showOffMessage);
    syncNow_->setVisible(on);
    addDevice_->setVisible(on);
    repair_->setVisible(on);
    turnOn_->setVisible(!on);
    devicesCard_->setVisible(on);
    turnOff_->setVisible(on);
    // This applies the present state again and does not clear it. A rebuild caused by a status
    // change in the middle of an action must leave the buttons disabled.
    setBusy(busy_);
    showDevices();
}

void SyncScreen::setBusy(bool busy)
{
    busy_ = busy;
    for (QPushButton* b : {syncNow_, addDevice_, repair_, turnOn_, join_, turnOff_})
        b->setEnabled(!busy);
    // findChildren() searches all levels, so the remove button inside each row is found along with
    // the row.
    for (QAbstractButton* row : deviceRows_->findChildren<QAbstractButton*>())
        row->setEnabled(!busy);
    busyBar_->setVisible(busy);
    // Its own colour would hide that it is off for now.
    setTextRole(turnOff_, busy ? TextRole::onSurfaceVariant : TextRole::error);
}

void SyncScreen::loadDevices()
{
    // Each load takes the next number and keeps it. If load 4 starts while load 3 is still
    // running, load 3 finds 4 in devicesLoad_ when it ends and drops its result, so a slow old
    // answer cannot replace a newer one.
    const int load = ++devicesLoad_;
    // With neither a list nor an error, showDevices() shows the loading bar, and rows from the
    // previous load disappear.
    devices_.reset();
    devicesError_.reset();
    showDevices();
    QPointer<SyncScreen> self(this);
    QFuture<DevicesResult> pending;
    try {
        // The service may throw before it returns a future; that failure goes to the same error
        // line as a later one.
        pending = services_.loadDevices();
    } catch (...) {
        devicesError_ = errorText(std::current_exception());
        showDevices();
        return;
    }
    // The application object as context puts the continuation on the UI thread, where widgets may
    // be touched. It also lets it run after the screen has gone, which is why `self` is tested
    // inside.
    pending.then(QCoreApplication::instance(), [self, load](QFuture<DevicesResult> done) {
        // Only the latest load shows; one that ends after the screen went shows nothing.
        if (!self || load != self->devicesLoad_)
            return;
        shell::runGuarded([&] {
            try {
                // result() rethrows a failed load, so the catch below covers both the load and the
                // reading of it.
                self->devices_ = done.result();
            } catch (...) {
                self->devicesError_ = errorText(std::current_exception());
            }
            self->showDevices();
        });
    });
}

void SyncScreen::showDevices()
{
    // The list has three states: neither value set means loading, an error means failed, and
    // devices_ alone means rows.
    const bool failed = devicesError_.has_value();
    devicesLoading_->setVisible(!devices_ && !failed);
    devicesFailed_->setVisible(failed);
    devicesFailed_->setText(failed ? QString::fromStdString("Could not load the devices: " + *devicesError_) : QString());
    for (QWidget* old : deviceRows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Detaching takes the row out of deviceRows_ at once, so setBusy() and the next pass no
        // longer find it. The deletion itself waits for the event loop, as the row may still be
        // handling its own click.
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (!devices_)
        return;
    for (const SyncDevice& device : devices_->devices) {
        // When the own id is not known, no row counts as this device and each one gets a remove
        // button.
        const bool own = devices_->ownId && *devices_->ownId == device.device;
        auto* row = new DeviceRow(device, own, deviceRows_);
        // Rows can be rebuilt during an action, and a new widget starts enabled, so the busy state
        // has to be given to it here.
        row->setEnabled(!busy_);
        deviceRowsColumn_->addWidget(row);
        // The handler keeps its own copy of the device, because devices_ is emptied by the next
        // load.
        connect(row, &QAbstractButton::clicked, this, guarded([this, device] { nameDevice(device); }));
        if (QToolButton* remove = row->removeButton())
            connect(remove, &QToolButton::clicked, this, guarded([this, device] { removeDevice(device); }));
    }
}

void SyncScreen::runSyncAction(std::function<QFuture<void>()> action, std::optional<std::string> message,
                               std::optional<std::string> ownerOnly)
{
    // A second action is ignored, not queued, and neither its message nor a failure is shown.
    if (busy_)
        return;
    // Busy is set before the owner check, so the buttons are already off while the database
    // answers. From here on each path has to end in `finish`, or the screen would stay busy.
    setBusy(true);
    QPointer<SyncScreen> self(this);
    auto finish = [self, message](std::exception_ptr error) {
        if (!error) {
            if (self && message)
                showMessage(self, *message);
        } else {
            try {
                // Rethrowing sorts the failure by type. Sync and permission errors are shown on
                // the screen and dropped if it is gone, while anything else goes to runGuarded()
                // in both cases.
                std::rethrow_exception(error);
            } catch (const SyncError& e) {
                if (self)
                    showMessage(self, e.message());
            } catch (const shell::PermissionError& e) {
                if (self)
                    showMessage(self, e.what());
            } catch (...) {
                shell::runGuarded([&] { std::rethrow_exception(error); });
            }
        }
        if (!self)
            return;
        // This happens after a failure too. Busy ends first, then the list is fetched again so
        // that it matches what the action left behind.
        self->setBusy(false);
        self->loadDevices();
    };
    // Starts the action and hands its end to `finish` on the UI thread.
    auto start = [action = std::move(action), finish] {
        QFuture<void> running;
        try {
            // An action may throw before it returns a future. It is ended through `finish` like
            // one that fails later.
            running = action();
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        running.then(QCoreApplication::instance(), [finish](QFuture<void> done) {
            std::exception_ptr error;
            try {
                done.waitForFinished();
            } catch (...) {
                error = std::current_exception();
            }
            finish(error);
        });
    };
    // Without an owner condition the action starts within this call. Sync now and the repair check
    // come this way, and so does turning off, which has checked the owner and the PIN by then.
    if (!ownerOnly) {
        start();
        return;
    }
    // The role the menu saw may be old: the stored row decides, before anything is sent.
    const auto actor = container_.read(shell::currentUserProvider)->state();
    container_.read(db::databaseProvider)
        ->run([actor, what = *ownerOnly](sql::Connection& c) { shell::requireOwner(c, actor, what); })
        .then(QCoreApplication::instance(), [start, finish](QFuture<void> checked) {
            try {
                // waitForFinished() rethrows what the check threw. The return in the catch then
                // keeps the action from starting.
                checked.waitForFinished();
            } catch (...) {
                finish(std::current_exception());
                return;
            }
            start();
        });
}

bool SyncScreen::signedInOwner(const std::string& what)
{
    // This early look at the signed-in user spares others a dialog they could not complete. It
    // does not settle the matter, since the stored row is checked again before an action that
    // needs the owner.
    const auto user = container_.read(shell::currentUserProvider)->state();
    if (user && shell::isOwner(*user))
        return true;
    // `what` completes the sentence: "add a device" gives "Only the owner can add a device."
    showMessage(this, "Only the owner can " + what + ".");
    return false;
}

void SyncScreen::syncNow()
{
    // The service is copied out of the screen, so the action needs nothing from the screen once it
    // is running.
    auto run = services_.syncNow;
    runSyncAction([run] { return run(); }, std::nullopt);
}

void SyncScreen::addDevice()
{
    static const std::string what = "add a device";
    if (busy_ || !signedInOwner(what))
        return;
    QPointer<SyncScreen> self(this);
    auto make = services_.createPairingCode;
    runSyncAction(
        [self, make] {
            return make().then(QCoreApplication::instance(), [self](QFuture<std::string> made) {
                // result() rethrows a failed request, so no dialog opens and runSyncAction() shows
                // the error. As this step is part of the returned future, the screen stays busy
                // until the dialog has been opened.
                const std::string code = made.result();
                if (self)
                    openAddDeviceDialog(self, code);
            });
        },
        std::nullopt, what);
}

void SyncScreen::checkAndRepair()
{
    QPointer<SyncScreen> self(this);
    auto check = services_.checkAndRepair;
    runSyncAction(
        [self, check] {
            return check().then(QCoreApplication::instance(), [self](QFuture<std::optional<std::string>> checked) {
                // A value tells what was repaired, so "2 orders" would read "Repaired: 2 orders.";
                // no value means nothing had to be. The step shows its own message, which is why
                // none is given to runSyncAction().
                const auto repaired = checked.result();
                if (self)
                    showMessage(self, repaired ? "Repaired: " + *repaired + "."
                                               : std::string("Checked: this device matches the shop."));
            });
        },
        std::nullopt);
}

void SyncScreen::turnOnSync()
{
    // Being static, the text can be used in the callback below without a capture and still exists
    // when the dialog is answered.
    static const std::string what = "turn on sync";
    if (busy_ || !signedInOwner(what))
        return;
    const bool moved = !setting(kSyncMovedFromKey).value_or("").empty();
    QPointer<SyncScreen> self(this);
    auto on = services_.turnOnSync;
    askSyncQuestion(this, "turnOnDialog", moved ? "Is this the shop's main PC?" : "Turn on sync?",
                    moved ? kMainPcText : kTurnOnText, "Cancel",
                    {{moved ? "Yes, start the shop here" : "Turn on", "confirmButton"}},
                    [self, on](std::optional<int> choice) {
                        // There is one choice besides Cancel, so having a choice at all is the
                        // confirmation and its number does not matter.
                        if (!choice || !self)
                            return;
                        self->runSyncAction([on] { return on(); }, "Sync is on", what);
                    });
}

void SyncScreen::joinWithCode()
{
    static const std::string what = "join another shop";
    if (busy_ || !signedInOwner(what))
        return;
    QPointer<SyncScreen> self(this);
    services_.askJoinCode(this, [self](std::optional<std::string> typed) {
        // Blank text is treated like a cancel. The trimming is for this test only, and the code is
        // passed on as typed.
        if (!self || !typed || QString::fromStdString(*typed).trimmed().isEmpty())
            return;
        const std::string code = *typed;
        // `join` uses `self` without testing it, so it may be called only right after a test, as
        // both calls below do.
        auto join = [self, code](bool keep) {
            auto joinShop = self->services_.joinShop;
            // The container is held as a plain pointer and not through the page, because it is
            // used after the page may be gone. It has to outlive the join.
            state::Container* container = &self->container_;
            // Signing out closes this page: the message goes to the window, which stays.
            QPointer<QWidget> window(self->window());
            self->runSyncAction(
                [joinShop, code, keep, container, window] {
                    return joinShop(code, keep).then(QCoreApplication::instance(), [container, window](QFuture<void> joined) {
                        // A failed join is rethrown here, so signing out happens only after a join
                        // that succeeded.
                        joined.waitForFinished();
                        container->read(shell::currentUserProvider)->signOut("was signed out to join another shop");
                        if (window)
                            showMessage(window, "Joined. Sign in with your PIN.");
                    });
                },
                std::nullopt, what);
        };
        // Without a recorded move there is no earlier shop to ask about, and the join keeps none
        // of this device's records.
        if (self->setting(kSyncMovedFromKey).value_or("").empty()) {
            join(false);
            return;
        }
        askSyncQuestion(self, "sameShopDialog", "Is this the same shop as before?", kSameShopText, "Cancel",
                        {{"No, a different shop", "differentShopButton", ChoiceLook::outlined},
                         {"Yes, the same shop", "sameShopButton"}},
                        [self, join](std::optional<int> choice) {
                            if (!choice || !self)
                                return;
                            // Choices are numbered from 0 in the order listed: 0 is "No, a
                            // different shop" and passes false, 1 is "Yes, the same shop" and
                            // keeps the records. Reordering the list would swap the two meanings.
                            join(*choice == 1);
                        });
    });
}

void SyncScreen::turnOffSync()
{
    // Turning off goes through four steps, each started by the one before: the question, the PIN,
    // the check against the stored row, and the action. Stopping at any of them leaves sync on.
    if (busy_ || !signedInOwner("turn off sync"))
        return;
    QPointer<SyncScreen> self(this);
    askSyncQuestion(this, "turnOffDialog", "Turn off sync on this device?", kTurnOffText, "Keep sync on",
                    {{"Turn off", "confirmButton", ChoiceLook::danger}}, [self](std::optional<int> choice) {
                        if (!choice || !self)
                            return;
                        askOwnerPin(self, [self](PinAnswer pin) {
                            if (!self)
                                return;
                            if (!pin.confirmed) {
                                // An unconfirmed answer with digits typed is a wrong PIN and says
                                // so; one with nothing typed ends quietly.
                                if (!pin.typed.empty())
                                    showMessage(self, kWrongPin);
                                return;
                            }
                            // The PIN is hashed on the database worker against the owner's row
                            // as stored now: a role or PIN changed since sign-in counts.
                            const auto actor = self->container_.read(shell::currentUserProvider)->state();
                            self->container_.read(db::databaseProvider)
                                ->run([actor, typed = pin.typed](sql::Connection& c) {
                                    const auto stored = shell::storedActor(c, actor);
                                    // Who the user is comes before the PIN, so someone who is no
                                    // longer the owner gets the owner message whatever was typed.
                                    if (!stored || !stored->active || !shell::isOwner(*stored))
                                        return PinCheck::notOwner;
                                    return shell::pinMatches(*stored, typed) ? PinCheck::matches : PinCheck::wrong;
                                })
                                .then(QCoreApplication::instance(), [self, typed = pin.typed](QFuture<PinCheck> checked) {
                                    if (!self)
                                        return;
                                    shell::runGuarded([&] {
                                        // result() rethrows a database failure into runGuarded(),
                                        // so the action below is not reached without a completed
                                        // check.
                                        switch (checked.result()) {
                                        case PinCheck::notOwner:
                                            showMessage(self, kOnlyOwnerTurnsOff);
                                            return;
                                        case PinCheck::wrong:
                                            if (!typed.empty())
                                                showMessage(self, kWrongPin);
                                            return;
                                        // Only a match leaves the switch and goes on to the
                                        // action; the other two cases return.
                                        case PinCheck::matches:
                                            break;
                                        }
                                        auto off = self->services_.turnOffSync;
                                        self->runSyncAction([off] { return off(); }, "Sync is off on this device");
                                    });
                                });
                        });
                    });
}

void SyncScreen::nameDevice(const SyncDevice& device)
{
    static const std::string what = "rename devices";
    if (busy_ || !signedInOwner(what))
        return;
    QPointer<SyncScreen> self(this);
    // Only the id is taken along, not `device`, which refers to the copy inside the row's click
    // handler. The row can be rebuilt, and that copy destroyed, while the dialog is open.
    askDeviceName(this, device.name.value_or(""), [self, id = device.device](std::optional<std::string> typed) {
        if (!self || !typed)
            return;
        // " Till 2 " becomes "Till 2". A name that is blank after trimming changes nothing, so a
        // name cannot be cleared here.
        const std::string name = QString::fromStdString(*typed).trimmed().toStdString();
        if (name.empty())
            return;
        auto rename = self->services_.renameDevice;
        self->runSyncAction([rename, id, name] { return rename(id, name); }, "Device renamed", what);
    });
}

void SyncScreen::removeDevice(const SyncDevice& device)
{
    static const std::string what = "remove devices";
    if (busy_ || !signedInOwner(what))
        return;
    QPointer<SyncScreen> self(this);
    // The question uses the device's name and the text its id, so two devices with the same name
    // can be told apart before one is removed.
    askSyncQuestion(this, "removeDeviceDialog",
                    QString::fromStdString("Remove " + device.name.value_or("this device") + " from sync?"),
                    QString::fromStdString(device.device +
                                           " keeps its own records but stops receiving this shop's changes. It can "
                                           "join again later with a new code."),
                    "Cancel", {{"Remove", "confirmButton"}}, [self, id = device.device](std::optional<int> choice) {
                        // As with renaming, the callback has its own copy of the id, because the
                        // row that was clicked may be gone by the time of the answer.
                        if (!choice || !self)
                            return;
                        auto remove = self->services_.removeDevice;
                        self->runSyncAction([remove, id] { return remove(id); }, "Device removed from sync", what);
                    });
}

} // namespace vp::sync::ui
