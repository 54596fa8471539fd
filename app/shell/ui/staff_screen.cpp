/*
 * Shows the staff page and runs the dialog that adds or edits one person. The page watches the
 * users and the signed-in user; each rebuild refills the one long-lived list, or puts another view
 * in its place when the watched value has no list to give. A card passes its person to the dialog,
 * while the floating button passes none, which means adding. The dialog copies its fields into a
 * form, saves on the database worker and returns to the UI thread to show a refusal or close. It
 * never touches the list, whose content comes from the watched users.
 */
#include "shell/ui/staff_screen.h"

#include "database/database_providers.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/permissions.h"
#include "shell/staff.h"
#include "kit/body_slot.h"
#include "kit/async_value_view.h"
#include "kit/floating_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/switch.h"
#include "kit/segment_button.h"
#include "kit/theme.h"
#include "kit/plain_text.h"
#include "kit/text_role.h"
#include "shell/ui/staff_list_view.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>

namespace vp::shell::ui {

using namespace kit;

namespace {

// Hides typed characters as "•".
class PasswordDotStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The hint's return value is read as a character code, so 0x2022 is the bullet itself;
        // other hints go on to the base style.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The role is the stored value, the label is what the user reads. The order in the array is the
// order of the segments in the dialog.
struct RoleChoice {
    std::string_view role;
    const char* label;
    const char* objectName;
};
constexpr std::array<RoleChoice, 3> kRoleChoices{{
    {kRoleOwner, "Owner", "roleOwner"},
    {kRoleManager, "Manager", "roleManager"},
    {kRoleCashier, "Cashier", "roleCashier"},
}};

const QString kIntroText = QStringLiteral(
    "Cashiers take orders and payments. Managers can also change prices and see reports. Only owners "
    "manage staff, settings and backups.");

// Room under the last card so the floating button never covers it.
constexpr int kBottomRoom = 96;

QLabel* plainLabel(const QString& text, QWidget* parent, const char* objectName = nullptr)
{
    auto* l = new QLabel(text, parent);
    // Without this, QLabel guesses the format, and a person's name containing markup would be
    // rendered instead of shown as typed.
    l->setTextFormat(Qt::PlainText);
    if (objectName)
        l->setObjectName(objectName);
    return l;
}

} // namespace

StaffScreen::StaffScreen(state::Container& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName("staffScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    addPageTitleBar(this, outer, "Staff")->setObjectName("staffTitle");

    // The text over the list shares the cards' centred column.
    intro_ = new QWidget(this);
    auto* introRow = new QHBoxLayout(intro_);
    introRow->setContentsMargins(space::lg, space::sm, space::lg, space::sm);
    auto* intro = plainLabel(kIntroText, intro_, "staffIntro");
    intro->setWordWrap(true);
    intro->setForegroundRole(QPalette::PlaceholderText);
    intro->setContentsMargins(space::xs, 0, space::xs, space::sm);
    intro->setMaximumWidth(kBodyMaxWidth);
    intro->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    introRow->addStretch(1);
    // With stretches of 1, 100 and 1 the text takes nearly the whole width until it reaches its
    // maximum; after that the two outer stretches share the rest equally and keep it centred.
    introRow->addWidget(intro, 100);
    introRow->addStretch(1);
    intro_->hide();
    outer->addWidget(intro_);

    bodyHolder_ = new QWidget(this);
    bodyHolder_->setObjectName("staffBody");
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bodyHolder_, 1);

    list_ = new StaffListView(bodyHolder_);
    list_->setObjectName("staffList");
    list_->setAccessibleName("Staff");
    list_->setBottomRoom(kBottomRoom);
    connect(list_, &StaffListView::openRequested, this,
            guarded([this](const QModelIndex& index) { openRow(index); }));
    list_->hide();

    // The button is a child of the page but in no layout, so it floats. Being created after the
    // body holder, it also stacks above it.
    addButton_ = new FloatingButton(QStringLiteral("person_add"), "Add staff", this);
    addButton_->setObjectName("addStaffButton");
    addButton_->setAccessibleName("Add staff");
    connect(addButton_, &QAbstractButton::clicked, this,
            guarded([this] { openStaffDialog(this, container_, std::nullopt); }));

    // The scheduler must exist before the first rebuild(), which watches through it, and so must
    // the list, the intro and the body layout that rebuild() fills.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { rebuild(); }); });
    runScreenGuarded([this] { rebuild(); });
    addButton_->placeInCorner();
}

// The wheel anywhere on the page (over the text above the list, the title or the floating
// button) scrolls the list, as it would a page that scrolls as a whole.
void StaffScreen::wheelEvent(QWheelEvent* event)
{
    // Any other body, such as a loading or error view, has nothing to scroll here, so the event
    // takes its usual way.
    if (body_ == list_) {
        QCoreApplication::sendEvent(list_->verticalScrollBar(), event);
        return;
    }
    QWidget::wheelEvent(event);
}

void StaffScreen::rebuild()
{
    const auto& users = scheduler_->watch(usersProvider);
    const std::optional<db::User> me = scheduler_->watch(currentUserProvider)->state();

    QWidget* view = asyncValueView(
        users,
        [&](const std::vector<db::User>& list) -> QWidget* {
            // With nobody signed in the model gets no id, so no card is marked as the user's own.
            list_->staffModel()->setUsers(list, me ? std::optional<std::string>(me->id) : std::nullopt);
            return list_;
        },
        bodyHolder_);
    // Only the callback above hands back list_, so the comparison tells whether there are cards
    // for the text to introduce.
    intro_->setVisible(view == list_);
    showBody(view);
}

void StaffScreen::openRow(const QModelIndex& index)
{
    // A row the model no longer has gives null and the click does nothing. The user is copied into
    // the dialog, so refilling the model later cannot change what is being edited.
    if (const db::User* user = list_->staffModel()->userAt(index.row()))
        openStaffDialog(this, container_, *user);
}

void StaffScreen::showBody(QWidget* widget)
{
    // Later rebuilds fill and return the same list, so it has to survive being swapped out. body_
    // is what wheelEvent() compares to learn whether the list is showing.
    replaceBody(bodyLayout_, body_, widget, {list_});
}

// Whether edited_ holds a user decides the mode: it sets the heading, the prefilled fields, the
// PIN caption and whether there is an active switch. The argument is moved from, so the body reads
// the member.
StaffDialog::StaffDialog(state::Container& container, std::optional<db::User> edited, QWidget* parent)
    : SavingDialog(parent), container_(container), edited_(std::move(edited))
{
    setObjectName("staffDialog");
    const QString heading = edited_ ? "Edit " + QString::fromStdString(edited_->name) : QString("Add staff");
    setWindowTitle(heading);
    // Closing by any route, saved or cancelled, deletes the dialog, so a pointer to it must not be
    // used after finished().
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(space::xl, space::xl, space::xl, 20);
    // The dialog follows its layout's size. The content width is fixed, so showing the error line
    // makes the dialog taller, never wider.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* content = new QWidget(this);
    content->setFixedWidth(400);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::snug);
    outer->addWidget(content);

    auto* title = plainLabel(heading, content, "staffDialogTitle");
    QFont titleFont = themeFont(TextStyle::headlineSmall);
    title->setFont(titleFont);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(space::md);

    col->addWidget(fieldCaption("Name", content, "staffNameLabel"));
    name_ = new QLineEdit(content);
    name_->setObjectName("staffName");
    name_->setAccessibleName("Name");
    name_->setMinimumHeight(kControlHeight);
    if (edited_)
        name_->setText(QString::fromStdString(edited_->name));
    col->addWidget(name_);
    col->addSpacing(10);

    auto* segments = new QWidget(content);
    segments->setObjectName("staffRoles");
    auto* segRow = new QHBoxLayout(segments);
    segRow->setContentsMargins(0, 0, 0, 0);
    segRow->setSpacing(0);
    roles_ = new QButtonGroup(this);
    roles_->setExclusive(true);
    // A new person starts as a cashier. A stored role that matches none of the choices leaves
    // every segment unchecked.
    const std::string role = edited_ ? edited_->role : std::string(kRoleCashier);
    for (std::size_t i = 0; i < kRoleChoices.size(); ++i) {
        const auto& choice = kRoleChoices[i];
        auto* b = new SegmentButton(choice.label, segmentPlace(i, kRoleChoices.size()), segments);
        b->setObjectName(choice.objectName);
        b->setCheckable(true);
        b->setChecked(choice.role == role);
        // form() reads the role back from this property, not from the label. The length is passed
        // because a string_view need not end in a null character.
        b->setProperty("role", QString::fromUtf8(choice.role.data(), static_cast<int>(choice.role.size())));
        roles_->addButton(b);
        segRow->addWidget(b);
    }
    col->addWidget(segments);
    col->addSpacing(10);

    const QString pinLabel = edited_ ? QString("New PIN (leave blank to keep)") : QString::fromUtf8("PIN (4\u20136 digits)");
    col->addWidget(fieldCaption(pinLabel, content, "staffPinLabel"));
    pin_ = new QLineEdit(content);
    pin_->setObjectName("staffPin");
    pin_->setAccessibleName(pinLabel);
    pin_->setMinimumHeight(kControlHeight);
    pin_->setEchoMode(QLineEdit::Password);
    // These hints steer on-screen keyboards only; a hardware keyboard can still type letters, so
    // the text is not certain to be digits.
    pin_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData);
    // The limit is wider than the caption's six digits: a seventh digit stays in the field and
    // reaches the save instead of being dropped silently.
    pin_->setMaxLength(32);
    // Hidden characters show as "•" whatever the style would pick. A style of the field's own
    // gives the character: the application's style sheet answers the style's question itself,
    // and a style sheet of the field's own lost to it.
    auto* dots = new PasswordDotStyle;
    // setStyle() does not take ownership, so the field is made the parent and the style is freed
    // with it.
    dots->setParent(pin_);
    pin_->setStyle(dots);
    col->addWidget(pin_);

    // When adding, there is no switch and activeSwitch_ stays null, which form() relies on.
    if (edited_) {
        // The row's margins make up the rest of the gap above it.
        col->addSpacing(space::xxs);
        auto* activeRow = new SwitchRow("staffActive", "Active", std::nullopt, content);
        activeSwitch_ = activeRow->toggle();
        // The switch keeps the name the dialog's callers know it by.
        activeSwitch_->setObjectName("staffActive");
        activeRow->setOn(edited_->active);
        col->addWidget(activeRow);
    }

    error_ = plainLabel(QString(), content, "staffError");
    error_->setWordWrap(true);
    setTextRole(error_, TextRole::error);
    error_->hide();
    col->addSpacing(space::xs);
    col->addWidget(error_);

    col->addSpacing(space::lg);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(space::sm);
    actions->addStretch();
    addSaveButtons(actions, content, [this] { saveStaffDialog(); });
    col->addLayout(actions);
}

// Takes the fields exactly as typed, with no trimming or checking; an untouched PIN field gives an
// empty string.
StaffForm StaffDialog::form() const
{
    StaffForm f;
    f.name = name_->text().toStdString();
    f.pin = pin_->text().toStdString();
    // With no segment checked, the role keeps the form's default value.
    if (auto* chosen = roles_->checkedButton())
        f.role = chosen->property("role").toString().toStdString();
    // A new person has no switch and counts as active.
    f.active = activeSwitch_ ? activeSwitch_->isChecked() : true;
    return f;
}

// No text empties and hides the line, so it takes no room in the dialog.
void StaffDialog::showError(const std::optional<std::string>& text)
{
    error_->setText(text ? QString::fromStdString(*text) : QString());
    error_->setVisible(text.has_value());
}

void StaffDialog::saveStaffDialog()
{
    // A second request during a running save is dropped, so one form is not written twice.
    if (isSaving())
        return;
    // Everything the worker needs is copied here and captured by value. The job holds no pointer
    // to the dialog or its widgets, which belong to the UI thread and may be gone before it ends.
    const StaffForm f = form();
    const std::optional<db::User> actor = container_.read(currentUserProvider)->state();
    const std::optional<db::User> edited = edited_;
    auto database = container_.read(db::databaseProvider);
    setSaving(true);
    // The PIN hash is slow on purpose, so the whole save runs on the worker.
    database->run([actor, f, edited](sql::Connection& c) { return saveStaff(c, actor, f, edited); })
        .then(QCoreApplication::instance(), whileAlive(this, guarded([this](QFuture<StaffSaveResult> done) {
                  // Comes before every exit below, so a refused or failed save leaves the dialog
                  // ready for another try.
                  setSaving(false);
                  StaffSaveResult result;
                  try {
                      // result() rethrows what the worker threw. A permission error becomes a
                      // message in the dialog; other exceptions pass on to guarded().
                      result = done.result();
                  } catch (const PermissionError& refused) {
                      showError(std::string(refused.what()));
                      return;
                  }
                  if (result.refusal) {
                      showError(result.refusal);
                      return;
                  }
                  // Signed-in users who edit themselves keep acting with their new row, so
                  // the role checks of later operations see the change.
                  auto current = container_.read(currentUserProvider);
                  // The current user is read afresh, as it may have changed during the save.
                  // Adding someone, or editing a colleague, gives a different id and leaves the
                  // session alone.
                  if (result.saved && current->state() && current->state()->id == result.saved->id)
                      current->setSignedInUser(*result.saved);
                  // A dialog already closed has finished once; accepting it again would emit
                  // finished() a second time.
                  if (isVisible())
                      accept();
              })));
}

StaffDialog* openStaffDialog(QWidget* page, state::Container& container, std::optional<db::User> edited)
{
    auto* dialog = new StaffDialog(container, std::move(edited), page);
    // open() returns at once, so callers get the dialog while it is still showing.
    dialog->open();
    return dialog;
}

} // namespace vp::shell::ui
