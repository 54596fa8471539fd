#include "orders/order_editing.h"

#include "customers/customer_records.h"
#include "database/tables/order_items.h"
#include "orders/order_cancellation.h"
#include "orders/order_money.h"
#include "shell/activity_log.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "shell/permissions.h"
#include "shell/staff.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vp::orders {

namespace {

QDateTime localOf(sql::DateTime t) { return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::LocalTime); }

bool mayChangeDiscount(const std::optional<db::User>& stored)
{
    return stored && stored->active && shell::canManage(*stored);
}

db::Customer customerOrThrow(sql::Connection& c, const std::string& id)
{
    auto customer = customers::getCustomer(c, id);
    if (!customer)
        throw std::runtime_error("That customer is no longer on this device.");
    return std::move(*customer);
}

} // namespace

std::string keepsItsCustomerMessage(const std::string& customerName)
{
    return "This order uses or sells a package of " + customerName +
           ", so it stays theirs. Wrong customer: cancel it and enter it again.";
}

std::optional<std::string> editOrder(sql::Connection& c, const std::string& orderId,
                                     const std::optional<db::User>& actor, const OrderEdit& changes)
{
    if (changes.discount && *changes.discount < 0)
        throw std::invalid_argument("A discount cannot be negative.");
    return c.transaction([&]() -> std::optional<std::string> {
        const auto order = c.selectOne<db::Order>("WHERE id = ?", {orderId});
        if (!order)
            throw std::runtime_error("This order is no longer on this device.");
        if (order->status == "cancelled" || order->cancelledAt)
            return orderIsCancelledMessage(order->number);
        if (order->collectedAt)
            return orderWasCollectedMessage(order->number);

        const bool discountChanges = changes.discount && *changes.discount != order->discount;
        // The dialog offers the field to managers only, but a role can change between the
        // dialog opening and the save, here or on another device.
        if (discountChanges && !mayChangeDiscount(shell::storedActor(c, actor)))
            return std::string(kOnlyManagerChangesDiscount);

        const std::int64_t total = changes.discount ? orderTotal(order->subtotal, *changes.discount) : order->total;
        // Without a new discount the total stays as it is, so only a new discount can break the
        // rule that the total covers what was paid.
        if (changes.discount && total < order->paid)
            return std::string(kDiscountMoreThanLeftToPay);

        const bool customerChanges = changes.customerId && *changes.customerId != order->customerId;
        std::optional<db::Customer> newCustomer;
        if (customerChanges) {
            // The stored lines decide, not the ones the dialog showed: another device may have
            // added a package line meanwhile.
            const auto packageLine = c.selectOne<db::OrderItem>(
                "WHERE order_id = ? AND deleted_at IS NULL AND customer_package_id IS NOT NULL LIMIT 1", {orderId});
            if (packageLine)
                return keepsItsCustomerMessage(customerOrThrow(c, order->customerId).name);
            newCustomer = customerOrThrow(c, *changes.customerId);
        }

        const auto notes = shell::blankToNull(changes.notes);
        std::vector<std::string> parts;
        if (customerChanges)
            parts.push_back("customer " + customerOrThrow(c, order->customerId).name + " → " + newCustomer->name);
        if (changes.dueAt && *changes.dueAt != order->dueAt)
            parts.push_back("ready by " + shell::formatDateTime(*changes.dueAt));
        if (notes != order->notes)
            parts.push_back("note \"" + notes.value_or("") + "\"");
        if (discountChanges)
            parts.push_back("discount " + shell::formatMoney(order->discount) + " → " +
                            shell::formatMoney(*changes.discount));

        const std::optional<std::string> userId = actor ? std::optional(actor->id) : std::nullopt;
        if (!parts.empty())
            shell::logActivity(c, shell::action::kOrderEdited,
                               "Edited #" + order->number + ": " + shell::joinTexts(parts, "; "), order->id, userId);

        db::OrdersCompanion set;
        set.updatedAt = c.now();
        if (changes.customerId)
            set.customerId = *changes.customerId;
        if (changes.dueAt)
            set.dueAt = *changes.dueAt;
        set.notes = notes;
        if (changes.discount)
            set.discount = *changes.discount;
        set.total = total;
        if (!parts.empty())
            set.revision = addMoney(order->revision, 1);
        if (c.update(set, "id = ?", {orderId}) != 1)
            throw std::runtime_error("This order is no longer on this device.");
        return std::nullopt;
    });
}

bool usesCustomerPackage(const OrderDetails& details)
{
    const auto fromPackage = [](const db::OrderItem& line) { return line.customerPackageId.has_value(); };
    return std::any_of(details.items.begin(), details.items.end(), fromPackage) ||
           std::any_of(details.extraLines.begin(), details.extraLines.end(), fromPackage);
}

ReadyByRange readyByRange(sql::DateTime current, const Clock& clock)
{
    const QDate today = localOf(sql::DateTime::fromMs(clock.nowMs())).date();
    const QDateTime shown = localOf(current);
    ReadyByRange range;
    range.start = shown.date();
    range.first = std::min(today.addDays(-60), range.start);
    range.last = std::max(today.addDays(60), range.start);
    range.hour = shown.time().hour();
    range.minute = shown.time().minute();
    return range;
}

sql::DateTime readyByAt(QDate day, int hour, int minute)
{
    for (int m = hour * 60 + minute; m < 24 * 60; ++m) {
        const QDateTime t(day, QTime(m / 60, m % 60), Qt::LocalTime);
        if (t.isValid())
            return sql::DateTime::fromMs(t.toMSecsSinceEpoch());
    }
    // No zone skips the rest of a day; the next midnight is real.
    return sql::DateTime::fromMs(QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

std::string discountFieldText(std::int64_t discount)
{
    return discount >= 1 ? shell::amountInputText(discount) : std::string();
}

std::variant<OrderEdit, std::string> orderEditFromForm(const db::Order& order, const EditOrderForm& form)
{
    OrderEdit edit;
    if (form.customerId != order.customerId)
        edit.customerId = form.customerId;
    if (form.dueAt != order.dueAt)
        edit.dueAt = form.dueAt;
    edit.notes = form.notes;
    if (!form.manager)
        return edit;
    if (!shell::isNotBlank(form.discountText)) {
        edit.discount = 0;
        return edit;
    }
    if (const auto amount = shell::parseAmountInput(form.discountText)) {
        edit.discount = *amount;
        return edit;
    }
    // parseAmountInput gives nothing both for text that is no amount and for one past the
    // stored range; neither may pass as "no discount". With every run of digits made one digit
    // the size is gone and only the form is left: a text that reads then was only too large,
    // while "100abc" or "1O0O" stays no amount.
    std::string shape;
    for (const char ch : form.discountText) {
        if (ch < '0' || ch > '9')
            shape += ch;
        else if (shape.empty() || shape.back() != '1')
            shape += '1';
    }
    return std::string(shell::parseAmountInput(shape) ? kDiscountTooLarge : kDiscountNotAnAmount);
}

} // namespace vp::orders
