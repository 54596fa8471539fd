/*
 * Builds the card that switches choosing an order type on or off and lists the types, and the
 * dialog that adds, edits or hides one. Data runs in a loop: refresh() watches the stored settings
 * and sets the switch and rows, a click ends in a database write, and the changed settings bring
 * refresh() round again, so a successful write touches no widget itself. The dialog knows nothing
 * of storage; it hands a type or nothing to its callback, and openDialog() turns that into a new
 * list. Database jobs work on copies, and their outcome returns to afterWrite() on the application
 * object's thread.
 */
#include "shell/ui/order_types_section.h"

#include "database/database_providers.h"
#include "platform/state/rebuild_scheduler.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "shell/settings_providers.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/press_wash.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/switch.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

namespace {

// The dialog compares ids with this one to withhold the fee switches and "Remove", so the type
// with this id can be renamed but neither given fees nor hidden there.
const char* const kWalkInId = "walkin";

// A shop front for walk-in, a scooter for pickup, a van for delivery, both ways for both.
const char* iconFor(const OrderType& type)
{
    // Both flags are tested before either alone: a type with pickup and delivery set would
    // otherwise stop at the pickup test and get the moped.
    if (type.pickup && type.delivery)
        return "swap_horiz";
    if (type.pickup)
        return "moped";
    if (type.delivery)
        return "local_shipping";
    return "storefront";
}

// The icon of a type in a tinted circle, painted with the theme in force.
class TypeBadge : public QWidget {
public:
    // Only the pointer is kept, so the icon name has to outlive the badge; iconFor() returns
    // string literals, which do.
    TypeBadge(const char* icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& k = currentAppTheme().colors;
        p.setPen(Qt::NoPen);
        p.setBrush(k.secondaryContainer);
        p.drawEllipse(rect());
        // The 22 pixel icon is centred in the 40 pixel circle: 9 + 22 + 9 = 40.
        paintIcon(p, icon_, QRectF(9, 9, 22, 22), k.onSecondaryContainer);
    }

private:
    const char* icon_;
};

// One type: badge, name, fee label and an edit mark; a click edits the type.
class TypeRow : public QAbstractButton {
public:
    TypeRow(const OrderType& type, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName("orderTypeRow");
        // The id is put on the widget as a property because all rows share one object name, which
        // leaves nothing else to tell them apart by from outside.
        setProperty("typeId", QString::fromStdString(type.id));
        setAccessibleName(QString::fromStdString(type.name));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(space::sm, space::sm, space::md, space::sm);
        row->setSpacing(space::lg);
        row->addWidget(new TypeBadge(iconFor(type), this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(space::xxs);
        auto* name = plainText(type.name, TextStyle::body, this);
        name->setObjectName("orderTypeName");
        name->setWordWrap(false);
        auto* fee = plainText(orderTypeFeeLabel(type), TextStyle::small, this, true);
        fee->setObjectName("orderTypeFee");
        texts->addWidget(name);
        texts->addWidget(fee);
        row->addLayout(texts, 1);
        row->addWidget(new IconMark("edit", 20, this));
        // The children let the mouse through so that hover and clicks anywhere on the row reach
        // the button itself. findChildren() also finds nested widgets, but only those that exist
        // already, so this has to stay after the last child is added.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // QAbstractButton draws nothing of its own and requires this override. Only the wash is
    // painted here; badge, texts and edit mark are child widgets that paint themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintPressWash(p, *this, 12);
    }
    // Entering and leaving each ask for a repaint, because the wash is drawn only in paintEvent()
    // and would otherwise lag behind the pointer.
    void enterEvent(QEnterEvent* e) override
    {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QAbstractButton::leaveEvent(e);
        update();
    }
};

} // namespace

// The buttons never call `done` themselves. "Save" and "Remove" fill a shared result and accept
// the dialog, the other ways out leave it empty, and the finished() handler passes on whatever is
// there.
QDialog* showOrderTypeDialog(QWidget* parent, std::optional<OrderType> type,
                             std::function<void(std::optional<OrderType>)> done)
{
    const bool adding = !type.has_value();
    // False when adding, since there is no type to compare, so a new type always gets both
    // switches.
    const bool walkIn = type && type->id == kWalkInId;

    auto* dialog = new QDialog(parent);
    dialog->setObjectName("orderTypeDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString title = adding ? QStringLiteral("New order type") : QStringLiteral("Order type");
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(400);

    auto* col = dialogColumn(dialog, title, 12);

    auto* nameLabel = new QLabel(QStringLiteral("Name"), dialog);
    nameLabel->setFont(themeFont(TextStyle::label));
    auto* name = new QLineEdit(dialog);
    name->setObjectName("orderTypeName");
    name->setAccessibleName(QStringLiteral("Name"));
    name->setPlaceholderText(QStringLiteral("e.g. Hotel run, Office drop-off"));
    name->setMinimumHeight(kControlHeight);
    if (type)
        name->setText(QString::fromStdString(type->name));
    nameLabel->setBuddy(name);
    col->addWidget(nameLabel);
    col->addWidget(name);

    // These stay null for the walk-in type, and trySave reads that as "keep the flags the type
    // came with".
    QAbstractButton* pickup = nullptr;
    QAbstractButton* delivery = nullptr;
    if (!walkIn) {
        auto* pickupRow = new SwitchRow("pickup", "Ask for a pickup fee", "Covered by a package's pickups", dialog);
        auto* deliveryRow = new SwitchRow("delivery", "Ask for a delivery fee",
                                          "Covered by a package's deliveries; collection defaults to Delivered",
                                          dialog);
        pickup = pickupRow->toggle();
        delivery = deliveryRow->toggle();
        // Both switches start off when adding; the test of `type` also keeps an empty optional
        // from being read.
        pickup->setChecked(type && type->pickup);
        delivery->setChecked(type && type->delivery);
        col->addWidget(pickupRow);
        col->addWidget(deliveryRow);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(space::sm);
    col->addSpacing(space::xs);
    col->addLayout(buttons);
    // The dialog's result is set just before it closes, so finished() hands it on once.
    auto result = std::make_shared<std::optional<OrderType>>();
    if (type && !walkIn) {
        auto* remove = textButton(QStringLiteral("Remove"), "removeButton", dialog);
        setTextRole(remove, TextRole::error);
        buttons->addWidget(remove);
        // `opened` is a copy made while the dialog is built, so text typed or switches flipped
        // before "Remove" are not carried along. The type is only marked hidden, which keeps its
        // entry in the list.
        QObject::connect(remove, &QPushButton::clicked, dialog, guarded([dialog, result, opened = *type] {
                             *result = opened.copyWith({.hidden = true});
                             dialog->accept();
                         }));
    }
    buttons->addStretch();
    auto* cancel = textButton(QStringLiteral("Cancel"), "cancelButton", dialog);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("Save"), dialog);
    save->setObjectName("saveButton");
    save->setProperty("vpFill", "primary");
    save->setAutoDefault(false);
    // Enter in the name, on a switch or on the dialog itself saves.
    save->setDefault(true);
    buttons->addWidget(save);

    // `base` is the type being edited, or a default one when adding. The widgets are captured as
    // plain pointers, which holds because they are children of the dialog and the connection ends
    // with it.
    auto trySave = [dialog, result, name, pickup, delivery, base = type.value_or(OrderType{})] {
        // Once a result is set the dialog is already closing; a second click or Enter must not
        // replace it, for instance turning a "Remove" into a save.
        if (result->has_value())
            return;
        // Blanks around the name are dropped, so "  Hotel run " is stored as "Hotel run", and a
        // name of blanks alone counts as empty and leaves the dialog open.
        const QString trimmed = name->text().trimmed();
        if (trimmed.isEmpty())
            return;
        // Starting from `base` rather than a fresh type carries over the id and whatever else the
        // dialog does not show.
        OrderType out = base;
        out.name = trimmed.toStdString();
        if (pickup && delivery) {
            out.pickup = pickup->isChecked();
            out.delivery = delivery->isChecked();
        }
        *result = out;
        dialog->accept();
    };
    QObject::connect(save, &QPushButton::clicked, dialog, guarded(trySave));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // finished() follows accept() and reject() alike, so this one connection covers every button
    // and Escape. The shared pointer keeps the result alive for as long as a handler refers to it.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     guarded([result, done = std::move(done)](int) { done(*result); }));

    if (adding) {
        name->setFocus();
    } else {
        // Editing starts without the keyboard in the name, so a stray key changes nothing.
        dialog->setFocusPolicy(Qt::StrongFocus);
        dialog->setFocus();
    }
    // open() returns at once instead of running its own event loop, so the caller gets the pointer
    // while the dialog is still showing.
    dialog->open();
    return dialog;
}

// The base card is given a bare widget as its content, and child() fetches it back to be filled
// here. The first refresh() comes last because it uses the switch, the rows, the add button and
// the scheduler.
OrderTypesSection::OrderTypesSection(state::Container& container, QWidget* parent)
    : SectionCard(std::string("Order types"), new QWidget, nullptr, parent), container_(container)
{
    setObjectName("orderTypesSection");
    QWidget* body = child();
    body->setObjectName("orderTypesBody");
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::xs);

    auto* switchRow =
        new SwitchRow("pickupDelivery", "Choose a type on each order",
                      "e.g. Walk-in, Pickup, Delivery. Pickup and delivery ask for their fee. Off: every "
                      "order is walk-in.",
                      body);
    switch_ = switchRow->toggle();
    col->addWidget(switchRow);
    // clicked() comes only from a user's action, not from setChecked(). With toggled() instead,
    // refresh() setting the switch would write the setting back to the database.
    connect(switch_, &QAbstractButton::clicked, this, guarded([this](bool on) { storeChoosing(on); }));

    rows_ = new QWidget(body);
    rows_->setObjectName("orderTypeRows");
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, space::xs, 0, 0);
    rowsLayout_->setSpacing(0);
    col->addWidget(rows_);

    add_ = textButton(QStringLiteral("Add order type"), "addOrderTypeButton", body);
    add_->setIcon(icon("add", ThemeRole::primary));
    add_->setIconSize(QSize(20, 20));
    col->addWidget(add_, 0, Qt::AlignLeft);
    connect(add_, &QPushButton::clicked, this, guarded([this] { addType(); }));

    // The scheduler has to exist before the first refresh(), which calls watch() on it.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { runScreenGuarded([this] { refresh(); }); });
    refresh();
}

OrderTypesSection::~OrderTypesSection()
{
    // A dialog still open goes with the card; it must not report back to a card being taken
    // apart.
    if (dialog_) {
        // The connections are cut before the delete so that finished() can no longer reach the
        // callback that holds `this`. dialog_ is a QPointer, so a dialog that has already deleted
        // itself reads as null and is skipped.
        dialog_->disconnect();
        delete dialog_.data();
    }
}

OrderTypes OrderTypesSection::orderTypes() const
{
    // Until the settings have a value, the built-in types stand in, so callers always get a list
    // to work with.
    const auto& settings = container_.read(settingsProvider);
    if (!settings.hasValue())
        return builtInOrderTypes();
    const auto it = settings.value().find("order_types");
    // A missing key is passed on as nullopt, which leaves the choice of a fallback to
    // parseOrderTypes().
    return parseOrderTypes(it == settings.value().end() ? std::nullopt : std::optional(it->second));
}

bool OrderTypesSection::choosingEnabled() const
{
    const auto& settings = container_.read(settingsProvider);
    // Settings that are still loading or failed to load count as off, so the rows stay hidden
    // until a stored "on" is known.
    return settings.hasValue() && orderTypesEnabled(settings.value());
}

void OrderTypesSection::refresh()
{
    // The watch is placed here because orderTypes() and choosingEnabled() only read the settings;
    // this call is what ties later changes to another refresh().
    scheduler_->watch(settingsProvider);
    const bool on = choosingEnabled();
    switch_->setChecked(on);
    rows_->setVisible(on);
    add_->setVisible(on);
    // The rows are kept current even while hidden, so switching on only has to show them.
    rebuildRows(orderTypes());
}

void OrderTypesSection::rebuildRows(const OrderTypes& types)
{
    const auto visible = visibleOrderTypes(types);
    // Rows are made again only when what they show changed, so a change of an unrelated
    // setting leaves hover and focus alone.
    std::string signature;
    // The signature strings together the JSON of each visible type in order, so a new name, a
    // changed flag or a different order each gives another text, while changes to hidden types
    // give the same one.
    for (const OrderType& type : visible)
        signature += orderTypesToJson(OrderTypes{{type}});
    // With no rows in the layout the shortcut is not taken, which covers the first call, when
    // rowsFor_ is still empty.
    if (signature == rowsFor_ && rowsLayout_->count() > 0)
        return;
    rowsFor_ = signature;
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() leaves the row in place until control is back in the event loop, so it
            // is hidden first to keep it from showing among the new ones. A row is not deleted on
            // the spot because its own signal may still be running.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget it wraps and
        // needs its own delete.
        delete item;
    }
    for (const OrderType& type : visible) {
        auto* row = new TypeRow(type, rows_);
        // The handler holds its own copy of the type, as `visible` is gone when this function
        // returns.
        connect(row, &QAbstractButton::clicked, this, guarded([this, type] { editType(type); }));
        rowsLayout_->addWidget(row);
    }
}

void OrderTypesSection::addType()
{
    openDialog(std::nullopt);
}

void OrderTypesSection::editType(const OrderType& type)
{
    openDialog(type);
}

void OrderTypesSection::openDialog(std::optional<OrderType> type)
{
    // One dialog at a time. The visibility test lets a new one open while a closed one is still
    // waiting to be deleted.
    if (dialog_ && dialog_->isVisible())
        return;
    // Read before `type` is moved into the call below, after which it could no longer be relied
    // on.
    const bool adding = !type.has_value();
    dialog_ = showOrderTypeDialog(this, std::move(type), [this, adding](std::optional<OrderType> result) {
        if (!result)
            return;
        // Edits start from the list in force, so the first change on a shop that never stored
        // its types stores the built-in ones with it.
        const OrderTypes inForce = orderTypes();
        // A new type is described by name and flags alone, since its id is still empty. An edited
        // one is passed whole, because its id and hidden mark matter too; "Remove" therefore takes
        // the same path as "Save".
        storeTypes(adding ? addOrderType(inForce, result->name, result->pickup, result->delivery)
                          : replaceOrderType(inForce, *result));
    });
}

void OrderTypesSection::storeTypes(OrderTypes types)
{
    // The signed-in user is read here, before the job is queued, so the write is made in the name
    // of whoever asked for it.
    const auto actor = container_.read(currentUserProvider)->state();
    container_.read(db::databaseProvider)
        ->run([actor, types = std::move(types)](sql::Connection& c) { saveOrderTypes(c, actor, types); })
        .then(QCoreApplication::instance(), whileAlive(this, guarded([this](QFuture<void> written) { afterWrite(written); })));
}

// The click has already flipped the switch when this runs, so the new state shows before it is
// stored; afterWrite() takes it back if the write fails.
void OrderTypesSection::storeChoosing(bool on)
{
    const auto actor = container_.read(currentUserProvider)->state();
    container_.read(db::databaseProvider)
        ->run([actor, on](sql::Connection& c) { savePickupDelivery(c, actor, on); })
        .then(QCoreApplication::instance(), whileAlive(this, guarded([this](QFuture<void> written) { afterWrite(written); })));
}

void OrderTypesSection::afterWrite(QFuture<void>& written)
{
    try {
        // The future is already finished here, so this does not block; it is called because it
        // rethrows an exception from the database job.
        written.waitForFinished();
    } catch (const PermissionError& e) {
        // refresh() puts the switch back to the stored value before the message appears. The rows
        // stay as they are, since their signature has not changed.
        refresh();
        showMessage(this, e.what());
    } catch (...) {
        // The switch goes back to the stored value; the error itself is the error hook's.
        refresh();
        // Rethrown to the guarded() wrapper around this handler.
        throw;
    }
}

} // namespace vp::shell::ui
