/*
 * Turns clicks and key presses on the sign-in page into calls on a LockModel, and draws whatever
 * state the model then holds. The model reaches back through hooks that check a PIN on a pool
 * thread, sign the user in, store the wrong-PIN record, run the flush timer and call refresh.
 * refresh redraws from the model and the watched settings and ends in followBlock, which sets the
 * timer for the next tick of a block. The constructor's order counts: the widgets and the
 * scheduler must exist before the first refresh, and the stored lock record is read last.
 */
#include "shell/ui/lock_screen.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/settings_providers.h"
#include "shell/staff.h"
#include "shell/ui/brand_mark.h"
#include "kit/avatar.h"
#include "kit/clamped_text.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/scroll_column.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

// Six dots: as many filled as digits typed.
class PinDots : public QWidget {
public:
    explicit PinDots(QWidget* parent) : QWidget(parent)
    {
        setObjectName("pinDots");
        setFixedSize(6 * 28, 24);
    }
    void setCount(int n)
    {
        if (n != count_) {
            count_ = n;
            update();
        }
    }
    int count() const { return count_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = currentAppTheme().colors.primary;
        for (int i = 0; i < 6; ++i) {
            // Each 14 px circle sits in a 28 px cell with 7 px on either side: dot 0 spans 7 to
            // 21, dot 5 spans 147 to 161, inside the fixed width of 168.
            const QRectF r(i * 28 + 7, 5, 14, 14);
            p.setPen(QPen(c, 2));
            p.setBrush(i < count_ ? c : Qt::transparent);
            p.drawEllipse(r);
        }
    }

private:
    int count_ = 0;
};

namespace {

QPushButton* userTile(const db::User& user, QWidget* parent)
{
    auto* tile = new QPushButton(parent);
    tile->setObjectName("userTile");
    tile->setProperty("userId", QString::fromStdString(user.id));
    tile->setFixedWidth(120);
    tile->setMinimumHeight(128);
    tile->setFlat(true);
    tile->setProperty("vpTile", true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setAccessibleName(QString::fromStdString(user.name));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(space::snug, 10, space::snug, 10);
    col->setSpacing(space::snug);
    auto* avatar = new InitialAvatar(user.name, 56, tile);
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QString::fromStdString(user.name), tile);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    // Labels let the mouse through, so that a click on the name presses the tile beneath.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(name);
    auto* role = new QLabel(QString::fromStdString(roleLabel(user.role)), tile);
    role->setTextFormat(Qt::PlainText);
    role->setAlignment(Qt::AlignHCenter);
    role->setFont(themeFont(TextStyle::small));
    role->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(role);
    return tile;
}

// A flat, outlined key: a digit in 22-pixel text, or an icon.
QPushButton* padKey(const QString& label, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setProperty("vpKey", true);
    b->setMinimumHeight(56);
    b->setFocusPolicy(Qt::NoFocus); // the screen keeps the keyboard
    QFont f = b->font();
    f.setPixelSize(22);
    b->setFont(f);
    return b;
}

QPushButton* padIconKey(const char* iconName, const QString& label, const QString& name, QWidget* parent)
{
    auto* b = padKey(QString(), name, parent);
    b->setIcon(icon(iconName, ThemeRole::onSurface));
    b->setIconSize(QSize(kIconSize, kIconSize));
    b->setToolTip(label);
    b->setAccessibleName(label);
    return b;
}

} // namespace

LockScreen::LockScreen(state::Container& container, std::vector<db::User> users, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("lockScreen");
    setFocusPolicy(Qt::StrongFocus);
    flushTimer_.setSingleShot(true);

    LockModel::Hooks hooks;
    hooks.checkPin = [this](const db::User& user, const std::string& pin, std::function<void(bool)> done) {
        // The continuation is attached before the work starts, and dropped with this screen.
        auto promise = std::make_shared<QPromise<bool>>();
        promise->future().then(QCoreApplication::instance(), whileAlive(this, [done](bool matched) { runGuarded([&] { done(matched); }); }));
        promise->start();
        // The worker captures copies of the user and the PIN and does not touch the screen, which
        // may be gone before the slow check ends. QPromise can only be moved, so a shared pointer
        // carries it into the task.
        QThreadPool::globalInstance()->start([promise, user, pin] {
            bool matched = false;
            // An exception must not leave a pool thread, and the promise must finish or done would
            // never run; a check that throws counts as a PIN that does not match.
            try {
                matched = pinMatches(user, pin);
            } catch (...) {
            }
            promise->addResult(matched);
            promise->finish();
        });
    };
    hooks.signIn = [this](const db::User& user, const std::string& pin) {
        upgradeLegacyPinHashInBackground(*container_.read(db::databaseProvider), user, pin);
        // Signing in comes last: this page is for when nobody is signed in, so it may be taken
        // down as a result.
        container_.read(currentUserProvider)->signIn(user);
    };
    // The model can still hand over wrong PINs while the screen is being destroyed. By then the
    // container may be disposed, with no database to read from it, so the record is dropped.
    hooks.persist = [this](const LockRecord& record, const std::vector<std::string>& wrongPinEntries) {
        if (container_.isDisposed())
            return;
        storeLockRecordInBackground(*container_.read(db::databaseProvider), record, wrongPinEntries);
    };
    hooks.startFlushTimer = [this](int ms) { flushTimer_.start(ms); };
    hooks.cancelFlushTimer = [this] { flushTimer_.stop(); };
    hooks.changed = [this] { refresh(); };
    // No PIN is checked until the count and block kept from before are known (read below).
    model_ = std::make_unique<LockModel>(std::move(users), *container_.read(clockProvider), hooks, std::nullopt);
    connect(&flushTimer_, &QTimer::timeout, this, guarded([this] { model_->flushWrongPins(); }));
    blockTimer_.setSingleShot(true);
    connect(&blockTimer_, &QTimer::timeout, this, guarded([this] { model_->tickBlock(); }));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* column = addCentredScrollColumn(outer, 420).column;
    column->setMinimumWidth(300);

    auto* col = new QVBoxLayout(column);
    col->setSpacing(space::md);
    col->addStretch();
    col->addWidget(new BrandMark(72, column), 0, Qt::AlignHCenter);
    // A long name wraps at word boundaries onto a second line, then ends in "…".
    shopName_ = new ClampedText({}, 2, column);
    shopName_->setObjectName("shopName");
    shopName_->setAlignment(Qt::AlignHCenter);
    shopName_->setFont(themeFont(TextStyle::headlineSmall));
    col->addWidget(shopName_);
    prompt_ = new QLabel(column);
    prompt_->setObjectName("lockPrompt");
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setAlignment(Qt::AlignHCenter);
    prompt_->setWordWrap(true);
    col->addWidget(prompt_);

    tiles_ = new QWidget(column);
    tiles_->setObjectName("userTiles");
    col->addWidget(tiles_);

    pad_ = new QWidget(column);
    pad_->setObjectName("pinPad");
    auto* padCol = new QVBoxLayout(pad_);
    padCol->setSpacing(space::sm);
    dots_ = new PinDots(pad_);
    padCol->addWidget(dots_, 0, Qt::AlignHCenter);
    message_ = new QLabel(pad_);
    message_->setObjectName("pinMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    // A fixed height keeps the keys from moving when a message appears or goes.
    message_->setFixedHeight(24);
    padCol->addWidget(message_);
    auto* keys = new QWidget(pad_);
    keys->setFixedWidth(280);
    auto* grid = new QGridLayout(keys);
    grid->setSpacing(space::sm);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int d = 1; d <= 9; ++d) {
        auto* b = padKey(QString::number(d), QString("key_%1").arg(d), keys);
        // Digits fill three rows of three: 5 gives row 1, column 1, and 9 gives row 2, column 2.
        // The fourth row holds back, zero and backspace.
        grid->addWidget(b, (d - 1) / 3, (d - 1) % 3);
        entryKeys_.push_back(b);
        connect(b, &QPushButton::clicked, this, guarded([this, d] { model_->onPinDigit(char('0' + d)); }));
    }
    // Back is left out of entryKeys_, so it keeps working during a block.
    auto* back = padIconKey("arrow_back", "Back", "keyBack", keys);
    connect(back, &QPushButton::clicked, this, guarded([this] { model_->back(); }));
    auto* zero = padKey("0", "key_0", keys);
    connect(zero, &QPushButton::clicked, this, guarded([this] { model_->onPinDigit('0'); }));
    entryKeys_.push_back(zero);
    auto* erase = padIconKey("backspace", "Backspace", "keyBackspace", keys);
    connect(erase, &QPushButton::clicked, this, guarded([this] { model_->backspace(); }));
    entryKeys_.push_back(erase);
    grid->addWidget(back, 3, 0);
    grid->addWidget(zero, 3, 1);
    grid->addWidget(erase, 3, 2);
    padCol->addWidget(keys, 0, Qt::AlignHCenter);
    ok_ = new QPushButton("OK", pad_);
    ok_->setObjectName("pinOk");
    ok_->setProperty("vpFill", "primary");
    ok_->setFixedWidth(280);
    ok_->setMinimumHeight(44);
    ok_->setFocusPolicy(Qt::NoFocus);
    connect(ok_, &QPushButton::clicked, this, guarded([this] { model_->onWrongPin(); }));
    padCol->addWidget(ok_, 0, Qt::AlignHCenter);
    col->addWidget(pad_);
    col->addStretch();

    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();

    // Last: the answer may come at once, and it redraws the screen.
    container_.read(db::databaseProvider)
        ->run([](sql::Connection& c) { return readLockRecord(c); })
        .then(QCoreApplication::instance(), whileAlive(this, guarded([this](QFuture<LockRecord> read) {
                  // The future itself is the argument, so this runs for a failed read as well; a
                  // continuation taking the value would be skipped.
                  LockRecord record;
                  try {
                      record = read.result();
                  } catch (...) {
                      // Without the record the screen still works, counting from nothing.
                      model_->restore(record);
                      throw;
                  }
                  model_->restore(record);
              })));
}

// Reset in the body, while the timers and the other members that the hooks use are still there.
LockScreen::~LockScreen()
{
    // Pending wrong PINs are written as the screen goes.
    model_.reset();
}

void LockScreen::setUsers(std::vector<db::User> users)
{
    model_->setUsers(std::move(users));
}

// Takes the focus each time the page appears, so that digits can be typed without a click first.
void LockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
}

void LockScreen::refresh()
{
    // Reading through watch also signs the page up for changes of the settings. Until they have
    // arrived, or with no shop_name entry, the built-in title is shown.
    const auto& settings = scheduler_->watch(settingsProvider);
    QString title = "Vostrapine";
    if (settings.hasValue()) {
        if (auto it = settings.value().find("shop_name"); it != settings.value().end())
            title = QString::fromStdString(it->second);
    }
    if (shopName_->text() != title)
        shopName_->setRuns({{title, shopName_->font(), std::nullopt}});

    const auto& selected = model_->selectedUser();
    prompt_->setText(selected ? QString::fromStdString("Enter PIN for " + selected->name)
                              : QString("Who is using the app?"));
    tiles_->setVisible(!selected);
    pad_->setVisible(selected.has_value());
    if (!selected)
        rebuildTiles();
    dots_->setCount(static_cast<int>(model_->pin().size()));
    message_->setText(model_->message() ? QString::fromStdString(*model_->message()) : QString());
    setTextRole(message_, TextRole::error);
    // Order matters: followBlock may switch OK off again, so the model's answer is set first.
    ok_->setEnabled(model_->okEnabled());
    followBlock();
}

void LockScreen::followBlock()
{
    const std::int64_t left = model_->blockMsLeft();
    for (QPushButton* key : entryKeys_)
        key->setEnabled(left == 0);
    // The wait is the part of a second above the next whole one: 2500 ms left gives 2499 % 1000 +
    // 1 = 500, 3000 gives 1000, and 1 gives 1. A timer already running is left alone, so redraws
    // in between do not push the tick back.
    if (left > 0) {
        ok_->setEnabled(false);
        // The next tick comes as the whole seconds left drop by one; the one at the end
        // takes the wait text away.
        if (!blockTimer_.isActive())
            blockTimer_.start(static_cast<int>((left - 1) % 1000 + 1));
    }
}

void LockScreen::rebuildTiles()
{
    // The signature joins what identifies and labels each tile, in order, such as 7|Ann|owner; for
    // one user. Equal text means the tiles stay as they are.
    std::string signature;
    for (const auto& u : model_->users())
        signature += u.id + "|" + u.name + "|" + u.role + ";";
    // With no users the signature is empty, like tilesFor_ at the start; the layout check makes
    // the first call build the grid all the same.
    if (signature == tilesFor_ && tiles_->layout())
        return;
    tilesFor_ = signature;
    // The old layout goes first, because Qt refuses a second one on the same widget. Deleting it
    // leaves the tiles, which are then deleted one by one. This is immediate, so it must not
    // happen inside a tile's own click; refresh skips it while a user is selected.
    delete tiles_->layout();
    for (auto* child : tiles_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    auto* grid = new QGridLayout(tiles_);
    grid->setSpacing(space::md);
    grid->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const auto& users = model_->users();
    constexpr int perLine = 3;
    for (std::size_t i = 0; i < users.size(); ++i) {
        auto* tile = userTile(users[i], tiles_);
        const db::User user = users[i];
        connect(tile, &QPushButton::clicked, this, guarded([this, user] {
                    model_->selectUser(user);
                    // The click gave the focus to the tile; it is taken back so that the PIN can
                    // be typed.
                    setFocus();
                }));
        grid->addWidget(tile, static_cast<int>(i / perLine), static_cast<int>(i % perLine));
    }
}

// Translates keys for the model, which answers whether it used them. An unused key goes to the
// base class, which passes it up to the parent.
void LockScreen::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    runGuarded([&] {
        const QString text = event->text();
        // Compares the typed character, not the key code, so the number row and the keypad both
        // work while digits of other scripts are left out.
        if (text.size() == 1 && text.at(0) >= '0' && text.at(0) <= '9')
            handled = model_->onKey(LockModel::Key::Digit, static_cast<char>(text.at(0).unicode()));
        else if (event->key() == Qt::Key_Backspace)
            handled = model_->onKey(LockModel::Key::Backspace);
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            handled = model_->onKey(LockModel::Key::Enter);
        else if (event->key() == Qt::Key_Escape)
            handled = model_->onKey(LockModel::Key::Escape);
    });
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace vp::shell::ui
