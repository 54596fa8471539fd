/*
 * Stores, changes and removes packages and flips two settings, handing refusals back as text. The
 * public writes all go through writeAsPackageManager, which opens the transaction, checks the user
 * and only then runs the lambda that does the work. savePackage checks the definition, builds one
 * column set that serves both insert and update, and compares it with the row read beforehand to
 * word the activity entry. The row and its entry share the transaction, so a database error thrown
 * on the way undoes both.
 */
#include "customers/package_definitions.h"

#include "database/settings_store.h"
#include "database/tables/packages.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <type_traits>
#include <utility>

namespace vp::customers {
namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// "1,000,000": the limits as the messages show them.
std::string grouped(std::int64_t n)
{
    // Works from the right on the digits, for 1000000 at position 4 ("1000,000") and then at 1
    // ("1,000,000"). Only the positive limits are passed in; a minus sign would be counted as a
    // digit.
    std::string digits = std::to_string(n);
    // The signed cast matters: for fewer than three digits the start is negative and the loop does
    // not run, where an unsigned size would wrap to a huge position.
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// `what` opens the sentence, so callers pass it capitalised. Both 0 and the limit itself are
// accepted.
std::optional<std::string> countRefusal(std::int64_t n, const std::string& what)
{
    if (n < 0)
        return what + " cannot be below 0";
    if (n > kMaxPackageCount)
        return what + " can be at most " + grouped(kMaxPackageCount);
    return std::nullopt;
}

// The stored form of the covered services: a compact JSON array of the ids in the order given.
std::string encodeServices(const std::vector<std::string>& services)
{
    // Made an array from the start, so that no services are stored as "[]" and not as JSON null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& id : services)
        list.push_back(id);
    return list.dump();
}

// The bracketed part of a "Changed package" entry: what differs from the stored row, in a fixed
// order.
std::vector<std::string> changesFrom(const db::Package& stored, const db::PackagesCompanion& set)
{
    // Reads each compared column from `set`, so savePackage has to fill them all first, and
    // `stored` has to be the row from before the update.
    std::vector<std::string> changes;
    if (set.name.value() != stored.name)
        changes.push_back("renamed from " + stored.name);
    if (set.price.value() != stored.price)
        changes.push_back("price " + shell::formatMoney(stored.price) + " → " + shell::formatMoney(set.price.value()));
    if (set.days.value() != stored.days)
        changes.push_back(std::to_string(stored.days) + " → " + std::to_string(set.days.value()) + " days");
    // Contents, pickups and deliveries share one remark. The contents are compared as text, so
    // putting the same groups in another order counts as a change.
    if (set.contents.value() != stored.contents || set.pickups.value() != stored.pickups ||
        set.deliveries.value() != stored.deliveries)
        changes.push_back("contents changed");
    if (set.services.value() != stored.services)
        changes.push_back("services changed");
    // A note that was taken away shows as note "".
    if (set.note.value() != stored.note)
        changes.push_back("note \"" + set.note.value().value_or("") + "\"");
    if (set.active.value() != stored.active)
        changes.push_back(set.active.value() ? "on sale again" : "no longer sold");
    return changes;
}

// Puts a message into whichever result the running write returns: a PackageSaved without an id, or
// the plain optional text. This lets one wrapper serve both kinds.
template <class Result>
Result refused(std::string_view message)
{
    if constexpr (std::is_same_v<Result, PackageSaved>)
        return PackageSaved{std::nullopt, std::string(message)};
    else
        return std::string(message);
}

// Runs `write` in one transaction for an active manager or owner as stored now, handing it that
// row; the refusal otherwise, with nothing written.
template <class Write>
auto writeAsPackageManager(sql::Connection& c, const Actor& actor, Write&& write)
{
    using Result = decltype(write(std::declval<const db::User&>()));
    return c.transaction([&]() -> Result {
        std::optional<db::User> user;
        try {
            user = shell::requireManager(c, actor, "change the packages");
        } catch (const shell::PermissionError&) {
            // Only a permission failure becomes a returned text, and the exception's own wording
            // is dropped. Other exceptions pass on through the transaction to the caller.
            return refused<Result>(kOnlyManagerChangesPackages);
        }
        return write(*user);
    });
}

// Writes the setting even when it already has that value and, unlike a save or removal, adds no
// activity entry of its own.
std::optional<std::string> setSwitch(sql::Connection& c, const Actor& actor, std::string_view key, bool on)
{
    return writeAsPackageManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        db::writeSetting(c, std::string(key), on ? "true" : "false");
        return std::nullopt;
    });
}

} // namespace

// The order of the checks decides which message is shown when several values are wrong.
std::optional<std::string> packageDefinitionRefusal(const PackageDefinition& definition)
{
    if (trimmed(definition.name).empty())
        return "Give the package a name";
    if (definition.price < 1)
        return "Enter the price";
    if (definition.price > kMaxPackagePrice)
        return "The price can be at most " + shell::formatMoney(kMaxPackagePrice);
    if (definition.days < 1)
        return "Enter how many days it lasts";
    if (definition.days > kMaxPackageDays)
        return "A package can last at most " + grouped(kMaxPackageDays) + " days";
    if (auto refusal = countRefusal(definition.pickups, "Pickups"))
        return refusal;
    if (auto refusal = countRefusal(definition.deliveries, "Deliveries"))
        return refusal;
    for (const auto& entry : definition.contents) {
        if (auto refusal = countRefusal(entry.count, "A count of pieces"))
            return refusal;
        // Checked apart from `count` because pieces() adds the two; with both within the limit,
        // one entry gives at most 2,000,000.
        if (auto refusal = countRefusal(entry.carried, "A count of pieces"))
            return refusal;
    }
    return std::nullopt;
}

PackageSaved savePackage(sql::Connection& c, const Actor& actor, const std::optional<std::string>& packageId,
                         const PackageDefinition& definition)
{
    return writeAsPackageManager(c, actor, [&](const db::User& user) -> PackageSaved {
        // Runs for every caller, whether or not a screen has checked already, and after the
        // permission check, so a user without the right gets that refusal first.
        if (auto refusal = packageDefinitionRefusal(definition))
            return {std::nullopt, std::move(refusal)};

        db::PackagesCompanion set;
        set.updatedAt = c.now();
        set.name = trimmed(definition.name);
        set.price = definition.price;
        set.days = definition.days;
        set.note = shell::blankToNull(definition.note);
        set.contents = encodePackageContents(definition.contents);
        set.services = encodeServices(definition.services);
        set.pickups = definition.pickups;
        set.deliveries = definition.deliveries;
        set.active = definition.forSale;

        // Stays empty for a new package. For an edit it keeps the old values, which the update is
        // about to overwrite and the activity text needs.
        std::optional<db::Package> stored;
        std::string id;
        if (packageId) {
            // Whatever its deleted_at: an edit that crosses a removal on another device still lands.
            stored = c.selectOne<db::Package>("WHERE id = ?", {*packageId});
            if (!stored)
                return {std::nullopt, std::string(kPackageNotOnDevice)};
            c.update(set, "id = ?", {*packageId});
            id = *packageId;
        } else {
            // The set carries no id, so it is taken from the row the insert returns.
            id = c.insertReturning(set).id;
        }

        std::string text = std::string(stored ? "Changed" : "New") + " package " + set.name.value() + ": " +
                           shell::formatMoney(definition.price) + " for " + std::to_string(definition.days) + " days";
        if (stored) {
            // An edit that changes nothing still updates the row and is logged, only without the
            // brackets.
            const auto changes = changesFrom(*stored, set);
            if (!changes.empty())
                text += " (" + shell::joinTexts(changes, ", ") + ")";
        }
        shell::logActivity(c, shell::action::kPackage, text, std::nullopt, user.id);
        return {id, std::nullopt};
    });
}

std::optional<std::string> removePackage(sql::Connection& c, const Actor& actor, const std::string& packageId)
{
    return writeAsPackageManager(c, actor, [&](const db::User& user) -> std::optional<std::string> {
        // Selected without regard to deleted_at, so that a row removed earlier can be told from
        // one that does not exist.
        const auto stored = c.selectOne<db::Package>("WHERE id = ?", {packageId});
        if (!stored)
            return std::string(kPackageNotOnDevice);
        // A second click, or a removal that came from another device first: removing it again
        // would move its removal time and log it twice.
        if (stored->deletedAt)
            return std::nullopt;
        // The clock is read once, so the removal time and the update time are the same.
        const auto now = c.now();
        db::PackagesCompanion set;
        set.deletedAt = std::optional<sql::DateTime>(now);
        set.updatedAt = now;
        c.update(set, "id = ?", {packageId});
        shell::logActivity(c, shell::action::kPackage, "Removed package " + stored->name, std::nullopt, user.id);
        return std::nullopt;
    });
}

std::optional<std::string> setPackagesEnabled(sql::Connection& c, const Actor& actor, bool on)
{
    return setSwitch(c, actor, kPackagesEnabledKey, on);
}

std::optional<std::string> setPackageCarryOver(sql::Connection& c, const Actor& actor, bool on)
{
    return setSwitch(c, actor, kPackageCarryOverKey, on);
}

} // namespace vp::customers
