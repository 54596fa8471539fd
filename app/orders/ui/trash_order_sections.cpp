/*
 * Supplies two sections for the trash screen, one of lines removed from orders and one of
 * cancelled orders, whose rows open the order concerned. Both are built by watchedSection, which
 * watches a provider and rebuilds the rows when it changes, using a row maker given by the caller.
 * Title and subtitle come from separate functions that need no widget. A cancelled order opens
 * directly, while a removed line first has its order read from the database.
 */
#include "orders/ui/trash_order_sections.h"

#include "database/database_providers.h"
#include "orders/order_line_changes.h"
#include "orders/ui/order_detail_route.h"
#include "platform/state/rebuild_scheduler.h"
#include "pricing/ui/routes.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/ui/trash_sections.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace vp::orders::ui {

using shell::ui::ScreenContext;
using shell::ui::TrashOpenRow;
using shell::ui::TrashSection;
using shell::ui::trashRowsOf;

namespace {

// A missing time gives an empty string, so callers can append the result without a check.
std::string when(const std::optional<sql::DateTime>& at)
{
    return at ? shell::formatDateTime(*at) : std::string();
}

// Opens the order of a removed line once its customer is read; nothing when `from` went first
// or the order is no longer on this device.
void openOrderById(QWidget* from, const ScreenContext& context, const std::string& orderId)
{
    auto database = context.container.read(db::databaseProvider);
    // The read finishes later, when the widget may be gone; the QPointer turns null in that case
    // and the page is not opened.
    QPointer<QWidget> alive(from);
    database->run([orderId](sql::Connection& c) { return selectOrderWithCustomer(c, orderId); })
        .then(QCoreApplication::instance(), [alive, context](QFuture<std::optional<OrderWithCustomer>> done) {
            // An exception from the read comes out of result(), so that call sits inside the
            // guard.
            shell::runGuarded([&] {
                const auto row = done.result();
                if (alive && row)
                    openOrderPage(context, {.orderId = row->order.id});
            });
        });
}

// A section that refills itself from its provider; the scheduler is its child, so the watching
// ends with the section.
template <class Value, class MakeRow>
TrashSection* watchedSection(state::Container& container, QWidget* parent, const std::string& title,
                             const std::string& emptyText, const char* objectName,
                             const state::Provider<Value>& provider, MakeRow makeRow)
{
    auto* section = new TrashSection(title, emptyText, parent);
    section->setObjectName(objectName);
    // The refill needs the scheduler and the scheduler needs the refill, so the two are tied
    // through a shared slot that is filled once both exist.
    auto scheduler = std::make_shared<state::RebuildScheduler*>(nullptr);
    // The provider is captured by reference and used at each refill, so it has to outlive the
    // section. Section and scheduler are plain pointers, which works because the scheduler that
    // calls this is destroyed with the section.
    const auto refill = [section, scheduler, &provider, makeRow] {
        shell::runScreenGuarded([&] {
            section->setRows(trashRowsOf((*scheduler)->watch(provider), section->body(),
                                         [&](const auto& record) { return makeRow(section, record); }));
        });
    };
    *scheduler = new state::RebuildScheduler(section, container, refill);
    // The first fill is made by hand and also starts the watching, since watch() is called inside
    // it. It must follow the assignment above, or the slot would still be null.
    refill();
    return section;
}

} // namespace

TrashRowTexts removedItemTexts(const RemovedOrderItem& removed)
{
    // The title joins quantity, name and line amount, the last worked out from unit price,
    // quantity and weight; the subtitle names the order and the time of removal.
    const db::OrderItem& item = removed.item;
    return {qtyText(item) + " " + item.itemName + " (" +
                shell::formatMoney(lineAmount(item.unitPrice, item.qty, item.weightKg)) + ")",
            "#" + removed.order.number + " \u00B7 removed " + when(item.deletedAt)};
}

TrashRowTexts cancelledOrderTexts(const OrderWithCustomer& row)
{
    const db::Order& order = row.order;
    // Date and reason are each optional, so they are gathered first and joined afterwards.
    std::vector<std::string> parts;
    if (order.cancelledAt)
        parts.push_back("Cancelled " + shell::formatDateTime(*order.cancelledAt));
    if (const auto reason = shell::blankToNull(order.cancelReason))
        parts.push_back(*reason);
    std::string subtitle;
    // The separator goes in only when something already stands before it: date and reason give
    // "date · reason", one alone gives just itself, and neither gives an empty subtitle.
    for (const auto& part : parts)
        subtitle += (subtitle.empty() ? "" : " \u00B7 ") + part;
    return {"#" + order.number + " \u00B7 " + row.customer.name + " \u00B7 " + shell::formatMoney(order.total),
            subtitle};
}

QWidget* makeRemovedFromOrdersSection(const ScreenContext& context, QWidget* parent)
{
    return watchedSection(
        context.container, parent, "Removed from orders", "Nothing removed.", "trashRemovedItems",
        removedOrderItemsProvider, [context](TrashSection* section, const RemovedOrderItem& removed) -> QWidget* {
            const TrashRowTexts texts = removedItemTexts(removed);
            // The row's callback outlives this call and the record it was given, so it keeps its
            // own copy of the id.
            const std::string orderId = removed.order.id;
            QPointer<QWidget> from(section);
            return new TrashOpenRow(
                texts.title, texts.subtitle,
                [from, context, orderId] {
                    if (from)
                        openOrderById(from, context, orderId);
                },
                section->body());
        });
}

QWidget* makeCancelledOrdersSection(const ScreenContext& context, QWidget* parent)
{
    return watchedSection(
        context.container, parent, "Cancelled orders", "None.", "trashCancelledOrders", cancelledOrdersProvider,
        [context](TrashSection* section, const OrderWithCustomer& order) -> QWidget* {
            // No database read is needed before opening here, because the record already has the
            // order's id and the page is opened with that alone.
            const TrashRowTexts texts = cancelledOrderTexts(order);
            const std::string orderId = order.order.id;
            return new TrashOpenRow(
                texts.title, texts.subtitle, [context, orderId] { openOrderPage(context, {.orderId = orderId}); },
                section->body());
        });
}

void registerTrashOrderSections(shell::ui::ScreenRegistry& registry)
{
    // Both builders are added under the same TrashSections key, as plain functions that make their
    // section only when called with a context and a parent.
    registry.fill<pricing::ui::TrashSections>(&makeRemovedFromOrdersSection);
    registry.fill<pricing::ui::TrashSections>(&makeCancelledOrdersSection);
}

} // namespace vp::orders::ui
