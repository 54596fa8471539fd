/*
 * Shows the first-run form, and in its place a joining view if a feature contributes one.
 * completeSetup() checks the fields on the UI side, then hashes the PIN and writes the shop on the
 * database worker, and signs the owner in when the result comes back. The flags for being busy and
 * for joining are set in different places, but each change ends in showPage(), which alone picks
 * the visible page and enables the buttons.
 */
#include "shell/ui/setup_screen.h"

#include "database/database_providers.h"
#include "platform/state/rebuild_scheduler.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"
#include "shell/shop_setup.h"
#include "shell/staff.h"
#include "shell/ui/brand_mark.h"
#include "shell/ui/country_currency_picker.h"
#include "kit/metrics.h"
#include "kit/scroll_column.h"
#include "kit/snack_bar.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace vp::shell::ui {

using namespace kit;

namespace {

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

// No message clears and hides the label, so calling this for every field on each attempt also
// removes errors that have been mended.
void showFieldError(QLabel* label, const std::optional<std::string>& message)
{
    label->setText(message ? QString::fromStdString(*message) : QString());
    label->setVisible(message.has_value());
}

} // namespace

// Builds the form from top to bottom, then what other features contribute, and reads the settings
// last, since that step already uses the finished widgets.
SetupScreen::SetupScreen(state::Container& container, const ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName("setupScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);
    auto* formPage = new QWidget(pages_);
    // Added first, so the form is index 0 of the stack, which showPage() relies on.
    pages_->addWidget(formPage);
    auto* formOuter = new QVBoxLayout(formPage);
    formOuter->setContentsMargins(0, 0, 0, 0);
    QWidget* form = addCentredScrollColumn(formOuter, 420).column;
    form->setMinimumWidth(320);

    auto* col = new QVBoxLayout(form);
    col->setSpacing(10);
    col->setContentsMargins(0, space::xl, 0, space::xl);
    col->addWidget(new BrandMark(88, form), 0, Qt::AlignHCenter);
    auto* welcome = centredText("Welcome to Vostrapine", form);
    welcome->setFont(themeFont(TextStyle::headlineSmall));
    col->addWidget(welcome);
    col->addWidget(centredText("Set up your shop. You can change these later.", form));
    col->addSpacing(space::sm);

    // field() also makes the error label and stores it through the last argument, so it has to run
    // before the label is added to the column.
    shopName_ = field("shopName", "Shop name", false, &shopNameError_);
    col->addWidget(shopName_);
    col->addWidget(shopNameError_);

    // Only the starting choice, Nigeria with the naira. completeSetup() reads whatever the picker
    // holds by then.
    picker_ = new CountryCurrencyPicker(findCountry("NG"), findCurrency("NGN"), form);
    picker_->setObjectName("countryCurrencyPicker");
    col->addWidget(picker_);

    ownerName_ = field("ownerName", "Your name (owner)", false, &ownerNameError_);
    col->addWidget(ownerName_);
    col->addWidget(ownerNameError_);
    pin_ = field("pin", QString::fromUtf8("Choose a PIN (4\u20136 digits)"), true, &pinError_);
    col->addWidget(pin_);
    col->addWidget(pinError_);
    pinRepeat_ = field("pinRepeat", "Repeat PIN", true, &pinRepeatError_);
    col->addWidget(pinRepeat_);
    col->addWidget(pinRepeatError_);

    start_ = new QPushButton("Start using Vostrapine", form);
    start_->setObjectName("startButton");
    start_->setProperty("vpFill", "primary");
    start_->setMinimumHeight(52);
    start_->setDefault(true);
    connect(start_, &QPushButton::clicked, this, guarded([this] { completeSetup(); }));
    col->addSpacing(space::sm);
    col->addWidget(start_);
    // A default button answers Return only inside a QDialog, so Return in each field is connected
    // to the same step as the click.
    for (QLineEdit* e : {shopName_, ownerName_, pin_, pinRepeat_})
        connect(e, &QLineEdit::returnPressed, this, guarded([this] { completeSetup(); }));
    const auto& waysIn = screens.contributions<SetupWaysInSlot>();
    // The divider and the question appear only with at least one way in, so the form does not end
    // in a heading with nothing under it.
    if (!waysIn.empty()) {
        col->addSpacing(space::sm);
        auto* divider = new QFrame(form);
        divider->setObjectName("waysInDivider");
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        kit::followTheme(divider, [divider] {
            divider->setStyleSheet("background: " + kit::cssColour(kit::currentAppTheme().colors.outlineVariant) +
                                   "; border: none;");
        });
        col->addWidget(divider);
        col->addWidget(centredText("Already using Vostrapine on another device?", form));
        for (const auto& makeButton : waysIn) {
            QWidget* button = makeButton(container_, form);
            // Kept so that showPage() can disable these buttons together with the start button.
            waysIn_.push_back(button);
            col->addWidget(button);
        }
    }
    col->addStretch();
    // The stack has room for one joining view, so the first contribution is used and later ones
    // are not built. With none, the form is the only page.
    for (const auto& makeView : screens.contributions<SetupJoiningViewSlot>()) {
        joiningView_ = makeView(container_, pages_);
        pages_->addWidget(joiningView_);
        break;
    }
    // Comes after every widget is made, because readJoinPending() ends in showPage(), which uses
    // the start button, the ways in and the joining view.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { readJoinPending(); }); });
    readJoinPending();
}

// Runs at construction and again from the scheduler. While the settings are not loaded nothing
// counts as pending, so the flag is reset first.
void SetupScreen::readJoinPending()
{
    const db::SettingsMap* settings = scheduler_->watch(settingsProvider).valueOrNull();
    joinPending_ = false;
    if (settings) {
        const auto it = settings->find(kJoiningShopSetting);
        // Only the exact text "true" counts; a missing entry, "1" or "True" means no joining is
        // pending.
        joinPending_ = it != settings->end() && it->second == "true";
    }
    showPage();
}

void SetupScreen::setJoining(bool joining)
{
    // Kept apart from joinPending_, which is overwritten from the settings on each read, so a
    // change of settings does not undo what was set here.
    joining_ = joining;
    showPage();
}

void SetupScreen::showPage()
{
    const bool join = joining();
    // Without a joining view the form stays up, whatever joining() says.
    if (joiningView_)
        pages_->setCurrentWidget(join ? joiningView_ : pages_->widget(0));
    start_->setEnabled(!busy());
    for (QWidget* w : waysIn_)
        w->setEnabled(!busy());
}

// Makes an input and its hidden error label. Both start as children of the screen, and the caller
// must add both to the column, which moves them into the form.
QLineEdit* SetupScreen::field(const QString& name, const QString& label, bool secret, QLabel** error)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setPlaceholderText(label);
    e->setAccessibleName(label);
    e->setMinimumHeight(kControlHeight);
    if (secret) {
        e->setEchoMode(QLineEdit::Password);
        // A hint for on-screen keyboards only: letters can still be typed on a real one, so the
        // PIN's form is left to checkSetupFields().
        e->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText);
        // Longer than the 6 digits the label asks for, so a PIN of 7 digits is not silently cut to
        // a different one but reaches the check whole.
        e->setMaxLength(32);
    }
    *error = new QLabel(this);
    (*error)->setObjectName(name + "Error");
    (*error)->setTextFormat(Qt::PlainText);
    setTextRole(*error, TextRole::error);
    (*error)->setFont(themeFont(TextStyle::small));
    (*error)->hide();
    return e;
}

void SetupScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page opens ready for typing the shop's name.
    if (!shownOnce_) {
        // A widget gets a show event each time it is shown again, and a later one must not pull
        // the cursor out of the field being filled in.
        shownOnce_ = true;
        shopName_->setFocus(Qt::OtherFocusReason);
    }
}

void SetupScreen::setBusy(bool busy)
{
    busy_ = busy;
    showPage();
}

// Runs from the button and from Return in a field. Bad input stops here with the messages shown;
// good input goes to the worker, and the continuation signs in or gives the form back.
void SetupScreen::completeSetup()
{
    // showPage() disables the buttons but not the fields, so Return can still arrive while a
    // set-up is running. This keeps it from starting a second one.
    if (busy())
        return;
    // A plain copy of the form, because the worker runs after this method has returned and must
    // not touch widgets.
    SetupInput input;
    input.shopName = shopName_->text().toStdString();
    input.ownerName = ownerName_->text().toStdString();
    input.pin = pin_->text().toStdString();
    input.pinRepeat = pinRepeat_->text().toStdString();
    input.countryCode = picker_->country().code;
    input.currencyCode = picker_->currency().code;

    const SetupFieldErrors errors = checkSetupFields(input);
    showFieldError(shopNameError_, errors.shopName);
    showFieldError(ownerNameError_, errors.ownerName);
    showFieldError(pinError_, errors.pin);
    showFieldError(pinRepeatError_, errors.pinRepeat);
    if (errors.any()) {
        // The cursor goes where the first thing to mend is.
        const std::pair<QLineEdit*, bool> fields[] = {{shopName_, errors.shopName.has_value()},
                                                      {ownerName_, errors.ownerName.has_value()},
                                                      {pin_, errors.pin.has_value()},
                                                      {pinRepeat_, errors.pinRepeat.has_value()}};
        // The array follows the form from top to bottom. With the owner's name missing and the PIN
        // too short, both messages show and the cursor goes to the name.
        for (const auto& [field, failed] : fields) {
            if (failed) {
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
                break;
            }
        }
        return;
    }

    setBusy(true);
    auto db = container_.read(db::databaseProvider);
    QPointer<SetupScreen> self = this;
    // The PIN hash is slow on purpose, so it is made on the worker with the writes.
    db->run([input](sql::Connection& c) {
          const PinCredentials credentials = makePinCredentials(input.pin);
          // The qualified name calls the free function; a bare completeSetup would find this
          // class's own method. The user it returns becomes the result of the future.
          return shell::completeSetup(c, input, credentials.hash, credentials.salt);
      })
        .then(QCoreApplication::instance(), whileAlive(this,
              [this, self](QFuture<db::User> done) {
                  try {
                      // result() rethrows what the worker threw, so a failed hash or write lands
                      // in the catch below.
                      const db::User owner = done.result();
                      // The form stays busy after a success, since SessionGate watches the
                      // signed-in user and puts another page in its place.
                      container_.read(currentUserProvider)->signIn(owner);
                  } catch (...) {
                      // Nothing was written (the set-up is one transaction), so the form is
                      // given back for another try.
                      reportPlatformError(std::current_exception(), std::nullopt);
                      // The problem is reported in either case, but the form and the message need
                      // the screen to be there still.
                      if (self) {
                          setBusy(false);
                          showMessage(this, "The shop could not be set up: " +
                                                describeError(std::current_exception()));
                      }
                  }
              }));
}

} // namespace vp::shell::ui
