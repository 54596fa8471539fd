/*
 * Builds the form that adds or edits a customer, checks what was typed and saves it on the
 * database worker. The worker's result is either a refusal, which is shown under the field it
 * concerns, or the stored row, which is kept in the dialog before it closes. The saving state is
 * set before the work is queued and is lifted again on both paths that leave the dialog open, a
 * failure and a refusal. openCustomerDialog ties this to a caller: it opens the dialog, passes the
 * stored row on when the dialog finishes and has the dialog deleted.
 */
#include "customers/ui/customer_dialog.h"

#include "customers/phone_numbers.h"
#include "database/database_providers.h"
#include "platform/while_alive.h"
#include "shell/country_currency.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/problem_log.h"
#include "shell/shop_settings.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;
using shell::InputKind;

namespace {

constexpr int kFormWidth = 420;
// The least of the form that shows in a very short window.
constexpr int kMinFormHeight = 160;

// The on-screen keyboard a field asks for; it never limits what may be typed.
Qt::InputMethodHints hintsFor(InputKind kind)
{
    switch (kind) {
    case InputKind::phone:
        return Qt::ImhDialableCharactersOnly;
    case InputKind::email:
        // Without ImhNoAutoUppercase an on-screen keyboard may begin the address with a capital
        // letter.
        return Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
    case InputKind::url:
        return Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase;
    case InputKind::streetAddress:
    case InputKind::text:
        break;
    }
    return Qt::ImhNone;
}

// The line starts hidden and so takes no room in the form's layout until showFieldError gives it a
// text.
QLabel* errorLine(QWidget* parent, const char* objectName)
{
    auto* l = plainLabel(QString(), parent);
    l->setObjectName(objectName);
    l->setFont(themeFont(TextStyle::small));
    l->setWordWrap(true);
    setTextRole(l, TextRole::error);
    l->hide();
    return l;
}

// A detail that is absent and one stored as an empty text look the same in the form.
QString qtText(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or(std::string())); }

} // namespace

// `edited_` fixes the mode for the dialog's whole life: it decides the heading, what the fields
// start with and whether saving passes an id. The container is kept by reference and must outlive
// the dialog.
CustomerDialog::CustomerDialog(state::Container& container, std::optional<db::Customer> edited,
                               const std::string& initialText, QWidget* parent)
    : SavingDialog(parent), container_(container), edited_(std::move(edited))
{
    setObjectName("customerDialog");
    const QString heading = edited_ ? QStringLiteral("Edit customer") : QStringLiteral("New customer");
    setWindowTitle(heading);
    setWindowModality(Qt::WindowModal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(space::xl, space::xl, space::xl, 20);
    outer->setSpacing(0);
    auto* title = plainLabel(heading, this);
    title->setObjectName("dialogTitle");
    title->setFont(themeFont(TextStyle::headlineSmall));
    outer->addWidget(title);
    outer->addSpacing(space::lg);

    // The form scrolls when the window is too short for it; the title and the buttons stay.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("customerForm");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto* form = new QWidget(scroll);
    form->setFixedWidth(kFormWidth);
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::xs);
    scroll->setWidget(form);
    // Room for the vertical scroll bar is set aside from the start. The form has a fixed width and
    // horizontal scrolling is off, so a bar appearing later would otherwise cover the right edge
    // of the fields.
    scroll->setFixedWidth(kFormWidth + scroll->verticalScrollBar()->sizeHint().width());
    outer->addWidget(scroll, 1);

    // Adds a caption and its field at the end of the column, so the order of the calls below is
    // the order on screen. The form owns both widgets; the returned pointer is only for reaching
    // the field later. The buddy ties the caption to its field.
    const auto addField = [&](const QString& label, const char* objectName, const char* captionName,
                              InputKind kind) {
        auto* c = fieldCaption(label, form, captionName);
        col->addWidget(c);
        auto* field = new QLineEdit(form);
        field->setObjectName(objectName);
        field->setAccessibleName(label);
        field->setMinimumHeight(kControlHeight);
        field->setInputMethodHints(hintsFor(kind));
        c->setBuddy(field);
        col->addWidget(field);
        return field;
    };
    const auto gap = [&] { col->addSpacing(space::md); };

    name_ = addField("Name *", "customerName", "customerNameLabel", InputKind::text);
    nameError_ = errorLine(form, "customerNameError");
    col->addWidget(nameError_);
    gap();
    phone_ = addField("Phone *", "customerPhone", "customerPhoneLabel", InputKind::phone);
    phone_->setPlaceholderText(QString::fromStdString(shell::currentCountry().example));
    phoneError_ = errorLine(form, "customerPhoneError");
    col->addWidget(phoneError_);
    gap();
    email_ = addField("Email (optional)", "customerEmail", "customerEmailLabel", InputKind::email);
    gap();
    address_ = addField("Address (optional)", "customerAddress", "customerAddressLabel", InputKind::streetAddress);
    col->addWidget(smallNote("For pickups and deliveries", form, "customerAddressNote"));
    gap();
    preferences_ =
        addField("Preferences (optional)", "customerPreferences", "customerPreferencesLabel", InputKind::text);
    preferences_->setPlaceholderText(QStringLiteral("e.g. light starch, hang shirts"));
    col->addWidget(smallNote("Added to the note of every new order", form, "customerPreferencesNote"));
    gap();
    notes_ = addField("Notes for staff (optional)", "customerNotes", "customerNotesLabel", InputKind::text);
    col->addWidget(smallNote("Not printed", form, "customerNotesNote"));
    col->addStretch();

    // The fields are filled before the textChanged handlers are connected, so filling them does
    // not run those handlers. The phone goes in formatted, and saving passes on whatever text the
    // field then holds.
    if (edited_) {
        name_->setText(QString::fromStdString(edited_->name));
        phone_->setText(QString::fromStdString(shell::formatPhone(edited_->phone)));
        email_->setText(qtText(edited_->email));
        address_->setText(qtText(edited_->address));
        preferences_->setText(qtText(edited_->preferences));
        notes_->setText(qtText(edited_->notes));
    } else if (!initialText.empty()) {
        (looksLikePhone(initialText) ? phone_ : name_)->setText(QString::fromStdString(initialText));
    }

    // A message about what was typed goes once the text changes.
    connect(name_, &QLineEdit::textChanged, this, guarded([this] { showFieldError(nameError_, std::nullopt); }));
    // The phone line shows both the problem found by validatePhone and a refusal that came back
    // from the save, so one edit of the number clears either.
    connect(phone_, &QLineEdit::textChanged, this, guarded([this] { showFieldError(phoneError_, std::nullopt); }));

    outer->addSpacing(space::lg);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(space::sm);
    actions->addStretch();
    addSaveButtons(actions, this, [this] { saveCustomerDialog(); });
    outer->addLayout(actions);

    // The whole form shows when the window has room for it; in a shorter window the dialog
    // fills the window's height and the form scrolls. (A scroll area alone asks for a fixed
    // share of the screen, whatever its content.)
    const int chrome = outer->contentsMargins().top() + outer->contentsMargins().bottom() +
                       title->sizeHint().height() + 16 + 16 + saveButton()->minimumHeight();
    // The error lines are still hidden and not part of this height. When one appears later, the
    // form can outgrow the fixed height of the scroll area and then scrolls.
    int room = form->sizeHint().height();
    // With a window 600 high and a `chrome` of 150, the form gets at most 600 - 32 - 150 = 418: a
    // form of 500 is cut to 418 and scrolls, one of 380 keeps its height.
    if (parent && parent->window())
        room = std::min(room, parent->window()->height() - 32 - chrome);
    // The minimum wins over the window: a window 300 high with the same `chrome` leaves 118, and
    // the form still gets 160.
    scroll->setFixedHeight(std::max(kMinFormHeight, room));

    QLineEdit* first = name_;
    // A new customer started from a typed name goes straight on to the phone. One started from a
    // number still lacks the name, so the focus stays there, as it does when both are filled.
    if (!name_->text().trimmed().isEmpty() && phone_->text().trimmed().isEmpty())
        first = phone_;
    first->setFocus(Qt::OtherFocusReason);
}

CustomerDetails CustomerDialog::details() const
{
    // The texts are handed over untrimmed. The check in saveCustomerDialog trims only a copy of
    // the name, so spaces around a valid name reach saveCustomer as typed.
    return {.name = name_->text().toStdString(),
            .phone = phone_->text().toStdString(),
            .email = email_->text().toStdString(),
            .address = address_->text().toStdString(),
            .notes = notes_->text().toStdString(),
            .preferences = preferences_->text().toStdString()};
}

void CustomerDialog::showFieldError(QLabel* label, const std::optional<std::string>& text)
{
    label->setText(text ? QString::fromStdString(*text) : QString());
    // No text hides the line, so the same call both shows a message and takes it away.
    label->setVisible(text.has_value());
}

void CustomerDialog::showRefusal(const CustomerRefusal& refusal)
{
    // Only the name has a case of its own; a refusal about any other field lands on the phone.
    QLineEdit* field = refusal.field == CustomerField::name ? name_ : phone_;
    showFieldError(refusal.field == CustomerField::name ? nameError_ : phoneError_, refusal.message);
    field->setFocus(Qt::OtherFocusReason);
}

void CustomerDialog::saveCustomerDialog()
{
    // A second run while the first is on the worker could add a new customer twice, as there is no
    // id yet to tell the two apart.
    if (isSaving())
        return;
    // This one copy is both checked and saved, so an edit made while the worker runs cannot slip
    // in unchecked.
    const CustomerDetails typed = details();
    // Both fields are checked at once, so every message shows after one click.
    const bool nameBlank = QString::fromStdString(typed.name).trimmed().isEmpty();
    const std::optional<std::string> phoneProblem = validatePhone(typed.phone);
    // Both lines are set on every attempt, including to none: after a number is corrected and the
    // name left blank, only the name's message remains.
    showFieldError(nameError_, nameBlank ? std::optional<std::string>(kEnterCustomerName) : std::nullopt);
    showFieldError(phoneError_, phoneProblem);
    // When both fields have a problem the focus goes to the upper one, the name.
    if (nameBlank || phoneProblem) {
        (nameBlank ? name_ : phone_)->setFocus(Qt::OtherFocusReason);
        return;
    }

    // Only an edit has an id to pass on; a new customer goes without one.
    const std::optional<std::string> id = edited_ ? std::optional<std::string>(edited_->id) : std::nullopt;
    auto database = container_.read(db::databaseProvider);
    setSaving(true);
    // The worker's lambda holds copies and never touches the dialog. The continuation does, so it
    // runs in the application's thread and is wrapped in whileAlive, because the dialog may be
    // destroyed together with its screen before the save ends.
    database->run([id, typed](sql::Connection& c) { return saveCustomer(c, id, typed); })
        .then(QCoreApplication::instance(), whileAlive(this, guarded([this](QFuture<CustomerSaveResult> done) {
                  CustomerSaveResult result;
                  try {
                      // result() rethrows whatever the worker threw, so every failure of the save
                      // ends in the one catch below.
                      result = done.result();
                  } catch (...) {
                      shell::writeLog("customer", std::current_exception());
                      // Without this the check at the top of saveCustomerDialog would turn away
                      // every further attempt.
                      setSaving(false);
                      showMessage(this, shell::desktopWording(kCustomerSaveFailed));
                      return;
                  }
                  // A refusal arrives as a value and not as an exception, so it is not logged and
                  // the person can correct the field and save again.
                  if (result.refusal) {
                      setSaving(false);
                      showRefusal(*result.refusal);
                      return;
                  }
                  // The row must be in place before accept(): finished is emitted inside that
                  // call, and the handler in openCustomerDialog reads saved() there.
                  saved_ = result.saved;
                  endSavingToClose();
                  // Accepting a dialog that is already hidden would emit finished again.
                  if (isVisible())
                      accept();
              })));
}

CustomerDialog* openCustomerDialog(QWidget* screen, state::Container& container, std::optional<db::Customer> customer,
                                   const std::string& initialText,
                                   std::function<void(std::optional<db::Customer>)> done)
{
    auto* dialog = new CustomerDialog(container, std::move(customer), initialText, screen);
    // The dialog is also the context of this connection, so the handler goes away with it and
    // cannot run on a destroyed dialog.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        // The deletion waits until control is back in the event loop, so saved() can still be read
        // below. A plain delete would destroy the dialog in the middle of its own signal.
        dialog->deleteLater();
        if (done)
            shell::runGuarded([&] { done(dialog->saved()); });
    });
    dialog->open();
    return dialog;
}

} // namespace vp::customers::ui
