/*
 * Turns an action on the prices screen into a dialog, a write on the database worker and a message
 * back on the screen. A flow returns as soon as its dialog, menu or job has started; the rest
 * happens in callbacks, which copy the values they need and hold the screen in a QPointer, since
 * it may be destroyed in between. After an answer they check that pointer, read the signed-in user
 * and hand a job to runWrite. The container is kept as a plain pointer, so it must outlive open
 * dialogs and pending callbacks.
 */
#include "pricing/ui/price_list_flows.h"

#include "database/database_providers.h"
#include "database/ids.h"
#include "database/settings_store.h"
#include "platform/platform_services.h"
#include "pricing/item_removal.h"
#include "pricing/item_writes.h"
#include "pricing/price_list_providers.h"
#include "pricing/price_list_writes.h"
#include "pricing/service_writes.h"
#include "pricing/speed_and_discount_writes.h"
#include "pricing/ui/garment_type_dialog.h"
#include "pricing/ui/price_dialog.h"
#include "pricing/ui/question_dialog.h"
#include "pricing/ui/reorder_dialog.h"
#include "pricing/ui/service_dialog.h"
#include "pricing/ui/speed_and_discount_dialogs.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/settings_providers.h"
#include "kit/snack_bar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <set>

namespace vp::pricing::ui {

namespace {

// Called just before a write starts, not when a dialog opens, so the write runs as whoever is
// signed in at the moment of the answer.
Actor signedIn(state::Container& container) { return container.read(shell::currentUserProvider)->state(); }

// Runs the write on the database worker; `then` gets its result while `screen` still exists.
// A failed write goes to the error hook like any other.
template <class Job, class Then>
void runWrite(QWidget* screen, state::Container& container, Job job, Then then)
{
    using Result = std::invoke_result_t<Job&, sql::Connection&>;
    auto database = container.read(db::databaseProvider);
    // Becomes null when the widget is destroyed, which a raw pointer could not show.
    QPointer<QWidget> page(screen);
    // The application object as context brings the continuation to its own thread, where widgets
    // may be touched. The job itself runs on the worker, so it must not use widgets or the
    // container.
    database->run(std::move(job)).then(QCoreApplication::instance(), [page, then = std::move(then)](QFuture<Result> done) {
        shell::runGuarded([&] {
            // result() throws again what the job threw. It is taken before the page check, so a
            // failure is reported even when the screen has gone.
            Result result = done.result();
            if (page)
                then(page.data(), std::move(result));
        });
    });
}

// Shows the refusal of a write, if any.
void showRefusal(QWidget* page, const std::optional<std::string>& refusal)
{
    // No value means the write went through, and that stays silent here; flows that confirm a
    // success pass their own `then`.
    if (refusal)
        kit::showMessage(page, *refusal);
}

// Gives the provider's value, or an empty T when it has none at the moment. The flow then goes on
// with an empty list or default settings instead of waiting.
template <class T>
T currentOr(const state::AsyncValue<T>& value)
{
    return value.hasValue() ? value.value() : T{};
}

} // namespace

void editPrice(QWidget* screen, state::Container& container, const db::GarmentType& item, const db::Service& service,
               const std::optional<db::Price>& price)
{
    // One copy of the visible speeds serves both the preview and the express price worked out on
    // saving, so the two agree even if the speeds change while the dialog is open.
    const shell::SpeedOptions visible = shell::visibleSpeeds(container.read(shell::speedsProvider));
    const std::string amount = price ? shell::amountInputText(price->normal) : std::string();
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    // Ids and names are copied out, because `item` and `service` are the caller's references and
    // may be gone when the answer comes.
    const std::string itemId = item.id;
    const std::string serviceId = service.id;
    const std::string label = priceLabel(item.name, service.name);
    showPriceDialog(screen, priceDialogTitle(item.name, service.name, item.perKg), amount, visible, price.has_value(),
                    [page, c, itemId, serviceId, label, visible](std::optional<PriceAnswer> answer) {
                        if (!answer || !page)
                            return;
                        const Actor actor = signedIn(*c);
                        // Handled before the amount is parsed, so whatever is left in the field
                        // cannot stop a removal.
                        if (answer->action == PriceAnswer::Action::remove) {
                            runWrite(
                                page, *c,
                                [=](sql::Connection& conn) { return removePrice(conn, actor, itemId, serviceId, label); },
                                showRefusal);
                            return;
                        }
                        // The dialog lets a blank text through, and it ends here: nothing is
                        // written and a stored price stays. Clearing the field is therefore not
                        // the same as taking the price off.
                        const auto normal = shell::parseAmountInput(answer->amountText);
                        if (!normal)
                            return;
                        const std::int64_t express = expressPriceFor(visible, *normal);
                        runWrite(
                            page, *c,
                            [=](sql::Connection& conn) {
                                return setPrice(conn, actor, itemId, serviceId, *normal, express, label);
                            },
                            showRefusal);
                    });
}

void editGarmentType(QWidget* screen, state::Container& container, const std::optional<db::GarmentType>& item,
                     bool perKg)
{
    const auto items = currentOr(container.read(priceListGarmentTypesProvider));
    const auto settings = currentOr(container.read(shell::settingsProvider));
    GarmentTypeDialogInput input;
    input.item = item;
    input.perKg = perKg;
    input.choices = itemCategories(settings, items);
    // Gathers the categories that the listed items carry, so the dialog can tell a category in use
    // from one that is merely on offer.
    for (const auto& i : items)
        input.inUse.insert(i.category);

    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    // A change to the category list is a write of its own, separate from saving the item. It
    // checks the page and reads the user at each call, as the dialog's final answer does.
    const auto storeChoices = [page, c](const std::vector<std::string>& choices) {
        if (!page)
            return;
        const Actor actor = signedIn(*c);
        runWrite(
            page, *c, [=](sql::Connection& conn) { return storeItemCategories(conn, actor, choices); }, showRefusal);
    };
    showGarmentTypeDialog(screen, std::move(input), storeChoices, [page, c, item](std::optional<GarmentTypeAnswer> answer) {
        if (!answer || !page)
            return;
        const Actor actor = signedIn(*c);
        // A missing id marks the item as new, both for saveGarmentType and for the choice of
        // message afterwards.
        const std::optional<std::string> id = item ? std::optional<std::string>(item->id) : std::nullopt;
        // The unit before the edit has to be kept, because the saved item carries only the new
        // one. For a new item it is false and is not looked at.
        const bool wasPerKg = item && item->perKg;
        runWrite(
            page, *c,
            [=](sql::Connection& conn) {
                return saveGarmentType(conn, actor, id, answer->name, answer->category, answer->perKg, answer->choices);
            },
            [id, wasPerKg](QWidget* p, GarmentTypeSaved saved) {
                if (saved.refusal) {
                    kit::showMessage(p, *saved.refusal);
                    return;
                }
                if (!saved.item)
                    return;
                // A new item is always confirmed, an edited one only when its unit changed. Going
                // from per piece to per kg compares true with false and gives a message; a mere
                // rename compares equal and stays quiet.
                if (!id)
                    kit::showMessage(p, itemAddedMessage(saved.item->name, saved.item->perKg));
                else if (saved.item->perKg != wasPerKg)
                    kit::showMessage(p, itemUnitChangedMessage(saved.item->perKg));
            });
    });
}

void garmentTypeMenu(QWidget* screen, state::Container& container, const db::GarmentType& item, QWidget* anchor)
{
    auto* menu = new QMenu(screen);
    menu->setObjectName("itemMenu");
    // Each call builds a new menu, so it has to delete itself on closing; otherwise the used ones
    // would pile up as children of the screen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 16px; }"));
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    // The menu is the context of the connection, so the connection ends with it. The action is
    // wrapped in shell::guarded because an exception must not travel through Qt's signal dispatch.
    const auto add = [menu](const char* name, const QString& text, auto action) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, menu, shell::guarded(action));
    };
    add("editItemAction", QStringLiteral("Edit item (name, category, per piece / per kg)"), [page, c, item] {
        if (page)
            editGarmentType(page, *c, item, item.perKg);
    });
    add("duplicateItemAction", QStringLiteral("Duplicate (a copy with the same prices, to rename)"), [page, c, item] {
        if (!page)
            return;
        const Actor actor = signedIn(*c);
        const std::string id = item.id;
        runWrite(
            page, *c, [=](sql::Connection& conn) { return duplicateGarmentType(conn, actor, id); },
            [c](QWidget* p, GarmentTypeSaved saved) {
                if (saved.refusal) {
                    kit::showMessage(p, *saved.refusal);
                    return;
                }
                // The copy is given its own name at once.
                if (saved.item)
                    editGarmentType(p, *c, saved.item, saved.item->perKg);
            });
    });
    add("toggleItemAction",
        item.active ? QStringLiteral("Hide from new orders (e.g. for a season)") : QStringLiteral("Show in new orders"),
        [page, c, item] {
            if (!page)
                return;
            const Actor actor = signedIn(*c);
            const std::string id = item.id;
            // Taken from the same copy of the item that chose the entry's text, so the two agree:
            // an active item reads "Hide from new orders" and sends false, a hidden one reads
            // "Show in new orders" and sends true.
            const bool shown = !item.active;
            runWrite(
                page, *c, [=](sql::Connection& conn) { return setGarmentTypeShown(conn, actor, id, shown); },
                showRefusal);
        });
    add("deleteItemAction", QStringLiteral("Delete item"), [page, c, item] {
        if (page)
            confirmDeleteGarmentType(page, *c, item);
    });
    // popup() returns at once, unlike exec(), so the actions run after this method has ended and
    // must capture by value. The menu opens at the anchor's lower left corner, or at the mouse
    // pointer when there is no anchor.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

void confirmDeleteGarmentType(QWidget* screen, state::Container& container, const db::GarmentType& item)
{
    // What the question has to mention. Both lists come from one job, so the dialog opens only
    // when they are complete.
    struct Warning {
        std::vector<db::Package> packages;
        std::vector<GarmentTypeHolding> holdings;
    };
    const std::string id = item.id;
    const std::string name = item.name;
    state::Container* c = &container;
    // runWrite serves here for a pure read: the worker collects the lists and `then` opens the
    // question. The deletion is a second job, started only after a yes.
    runWrite(
        screen, container,
        [id](sql::Connection& conn) {
            return Warning{packagesContainingGarmentType(conn, id), customersHoldingGarmentType(conn, id)};
        },
        [c, id, name](QWidget* p, Warning warning) {
            QPointer<QWidget> page(p);
            showQuestionDialog(p, "deleteItemDialog", deleteGarmentTypeTitle(name),
                               deleteGarmentTypeBody(name, warning.packages, warning.holdings), "Delete",
                               [page, c, id, name](std::optional<bool> yes) {
                                   // Stops when the dialog was closed without an answer, when the
                                   // answer was no, or when the screen has gone. `yes` alone only
                                   // tells that there was an answer, not which one.
                                   if (!yes || !*yes || !page)
                                       return;
                                   const Actor actor = signedIn(*c);
                                   runWrite(
                                       page, *c, [=](sql::Connection& conn) { return deleteGarmentType(conn, id, actor); },
                                       [name](QWidget* p2, std::optional<std::string> refusal) {
                                           // Either outcome is told: the refusal if there is one,
                                           // otherwise that the item was deleted.
                                           kit::showMessage(p2, refusal.value_or(garmentTypeDeletedMessage(name)));
                                       });
                               });
        });
}

void reorderGarmentTypes(QWidget* screen, state::Container& container, const std::vector<db::GarmentType>& tabItems,
                         bool perKg)
{
    std::vector<ReorderEntry> entries;
    // Per-piece entries show their category as well, such as "Shirt · Tops"; per-kg entries show
    // the name alone. The text is for display, while the ids come back as the order.
    for (const auto& item : tabItems)
        entries.push_back({item.id, perKg ? item.name : item.name + " \u00b7 " + item.category});
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    showReorderDialog(screen, "Order of items", std::move(entries),
                      [page, c](std::optional<std::vector<std::string>> ids) {
                          if (!ids || !page)
                              return;
                          // Read now rather than when the dialog opened, so items added meanwhile
                          // are included. `ids` covers only the tab's items; completing it keeps
                          // the other tab's items in the order that is stored.
                          const auto all = currentOr(c->read(priceListGarmentTypesProvider));
                          const std::vector<std::string> order = completeGarmentTypeOrder(*ids, all);
                          const Actor actor = signedIn(*c);
                          runWrite(
                              page, *c, [=](sql::Connection& conn) { return saveGarmentTypeOrder(conn, actor, order); },
                              showRefusal);
                      });
}

void editService(QWidget* screen, state::Container& container, const std::optional<db::Service>& service)
{
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    showServiceDialog(screen, service, [page, c, service](std::optional<ServiceAnswer> answer) {
        if (!answer || !page)
            return;
        const Actor actor = signedIn(*c);
        // Comes before the check of the name, so a cleared name field does not block a removal.
        if (answer->action == ServiceAnswer::Action::remove) {
            // A service that is still being added has nothing stored to remove.
            if (!service)
                return;
            const std::string id = service->id;
            // The question is a second dialog with a later answer, so the screen is checked and
            // the user read once more when it arrives.
            QPointer<QWidget> again(page);
            showQuestionDialog(page, "removeServiceDialog", removeServiceTitle(service->name),
                               std::string(kRemoveServiceText), "Remove", [again, c, id](std::optional<bool> yes) {
                                   if (!yes || !*yes || !again)
                                       return;
                                   const Actor who = signedIn(*c);
                                   runWrite(
                                       again, *c, [=](sql::Connection& conn) { return removeService(conn, who, id); },
                                       showRefusal);
                               });
            return;
        }
        // A blank name saves nothing and says nothing.
        if (QString::fromStdString(answer->name).trimmed().isEmpty())
            return;
        const std::int64_t normal = hoursFromField(answer->normalHours, kDefaultNormalHours);
        const std::int64_t express = hoursFromField(answer->expressHours, kDefaultExpressHours);
        const std::string name = answer->name;
        const std::string code = answer->shortCode;
        // Adding is confirmed by name, while the update below speaks only when it is refused.
        if (!service) {
            runWrite(
                page, *c, [=](sql::Connection& conn) { return addService(conn, actor, name, normal, express, code); },
                [name](QWidget* p, std::optional<std::string> refusal) {
                    kit::showMessage(p, refusal.value_or(serviceAddedMessage(name)));
                });
            return;
        }
        const std::string id = service->id;
        runWrite(
            page, *c, [=](sql::Connection& conn) { return updateService(conn, actor, id, name, normal, express, code); },
            showRefusal);
    });
}

void reorderServices(QWidget* screen, state::Container& container, const std::vector<db::Service>& services)
{
    std::vector<ReorderEntry> entries;
    for (const auto& s : services)
        entries.push_back({s.id, s.name});
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    showReorderDialog(screen, "Order of services", std::move(entries),
                      [page, c](std::optional<std::vector<std::string>> ids) {
                          if (!ids || !page)
                              return;
                          const Actor actor = signedIn(*c);
                          // There is no completing step as in reorderGarmentTypes, so the order
                          // written covers just the services the caller passed.
                          runWrite(
                              page, *c, [actor, ids = *ids](sql::Connection& conn) { return saveServiceOrder(conn, actor, ids); },
                              showRefusal);
                      });
}

void editSpeedOption(QWidget* screen, state::Container& container, const shell::SpeedOptions& options,
                     const std::optional<shell::SpeedOption>& option)
{
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    showSpeedOptionDialog(screen, option, [page, c, options, adding = !option](std::optional<shell::SpeedOption> made) {
        if (!made || !page)
            return;
        // Only an added option gets a new id, made when the answer comes. `next` is built on the
        // list passed in at opening and replaces the stored one, so callers must pass the complete
        // list, not just the visible options.
        const shell::SpeedOptions next = adding ? addSpeedOption(options, *made, db::newId(*c->read(clockProvider)))
                                         : replaceSpeedOption(options, *made);
        const Actor actor = signedIn(*c);
        runWrite(
            page, *c, [=](sql::Connection& conn) { return saveSpeeds(conn, actor, next); }, showRefusal);
    });
}

void editDiscountPreset(QWidget* screen, state::Container& container, const DiscountPresets& presets,
                        std::optional<std::size_t> index)
{
    std::optional<DiscountPreset> edited;
    // An index past the end counts as none, and the dialog then opens for a new preset.
    if (index && *index < presets.size())
        edited = presets[*index];
    QPointer<QWidget> page(screen);
    state::Container* c = &container;
    showDiscountPresetDialog(screen, edited, [page, c, presets, index](std::optional<DiscountPreset> made) {
        if (!made || !page)
            return;
        DiscountPresets next = presets;
        // Repeats the test made at opening, so a dialog opened for a new preset also saves one.
        // With three presets, index 1 replaces the second, while no index or index 3 appends a
        // fourth.
        if (index && *index < next.size())
            next[*index] = *made;
        else
            next.push_back(*made);
        const Actor actor = signedIn(*c);
        runWrite(
            page, *c, [=](sql::Connection& conn) { return saveDiscountPresets(conn, actor, next); }, showRefusal);
    });
}

void removeDiscountPreset(QWidget* screen, state::Container& container, const DiscountPresets& presets,
                          std::size_t index)
{
    // erase() needs an existing element. An index at or past the end, such as 2 in a list of two,
    // is ignored without a message.
    if (index >= presets.size())
        return;
    DiscountPresets next = presets;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    // No dialog comes first, so the write starts at once and the screen and container are still
    // the caller's own.
    const Actor actor = signedIn(container);
    runWrite(
        screen, container, [=](sql::Connection& conn) { return saveDiscountPresets(conn, actor, next); }, showRefusal);
}

} // namespace vp::pricing::ui
