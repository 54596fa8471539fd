/*
 * Adds, changes, removes and reorders services, and builds the texts shown around those steps.
 * Adding, changing and removing each run as a callback of writeAsPriceListManager, where a
 * returned string is a refusal and nullopt means done; a missing row is thrown instead. Removal
 * stamps the row and leaves it in the table, so code reading services must expect removed ones
 * there.
 */
#include "pricing/service_writes.h"

#include "shell/activity_log.h"

#include <QString>

#include <stdexcept>

namespace vp::pricing {
namespace {


// Blank text becomes nullopt, so saving an emptied field clears the stored code; " dc " becomes
// "DC".
std::optional<std::string> shortCodeOf(const std::string& text)
{
    const QString code = QString::fromStdString(text).trimmed().toUpper();
    return code.isEmpty() ? std::nullopt : std::optional<std::string>(code.toStdString());
}

bool isBlankName(const std::string& name) { return QString::fromStdString(name).trimmed().isEmpty(); }

} // namespace

std::string hoursLabel(std::int64_t hours)
{
    // Zero needs the first test: 0 % 24 is 0, so without it the label would be "0 days". 36 leaves
    // a remainder of 12 and stays "36 hours", while 48 becomes "2 days".
    if (hours < 24 || hours % 24 != 0)
        return std::to_string(hours) + " hour" + (hours == 1 ? "" : "s");
    return std::to_string(hours / 24) + " day" + (hours == 24 ? "" : "s");
}

std::int64_t hoursFromField(std::string_view text, std::int64_t fallback)
{
    bool ok = false;
    // The view may lack a terminating null, so its length is passed along. "48h", blank text and
    // numbers too large for 64 bits clear ok and give the fallback.
    const qlonglong n = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toLongLong(&ok);
    return ok ? static_cast<std::int64_t>(n) : fallback;
}

std::string serviceAddedMessage(const std::string& name)
{
    return QString::fromStdString(name).trimmed().toStdString() + " added. Set its prices under Items & prices.";
}

std::string removeServiceTitle(const std::string& name) { return "Remove " + name + "?"; }

std::optional<std::string> addService(sql::Connection& c, const Actor& actor, const std::string& name,
                                      std::int64_t normalHours, std::int64_t expressHours,
                                      const std::string& shortCode)
{
    return writeAsPriceListManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        if (isBlankName(name))
            return std::string(kServiceNeedsName);
        insertService(c, name, normalHours, expressHours, shortCode);
        return std::nullopt;
    });
}

std::optional<std::string> updateService(sql::Connection& c, const Actor& actor, const std::string& serviceId,
                                         const std::string& name, std::int64_t normalHours,
                                         std::int64_t expressHours, const std::string& shortCode)
{
    return writeAsPriceListManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        if (isBlankName(name))
            return std::string(kServiceNeedsName);
        db::ServicesCompanion set;
        set.name = QString::fromStdString(name).trimmed().toStdString();
        set.turnaroundHours = normalHours;
        set.expressHours = expressHours;
        set.shortCode = shortCodeOf(shortCode);
        set.updatedAt = c.now();
        // The count of changed rows is the check that the service exists, so no read is needed
        // first.
        if (c.update(set, "id = ?", {serviceId}) != 1)
            throw std::runtime_error("This service is no longer on this device.");
        return std::nullopt;
    });
}

std::optional<std::string> removeService(sql::Connection& c, const Actor& actor, const std::string& serviceId)
{
    return writeAsPriceListManager(c, actor, [&](const db::User& user) -> std::optional<std::string> {
        // Read first because the row tells whether the service exists, whether it is removed
        // already, and the name for the activity entry.
        const auto service = c.selectOne<db::Service>("WHERE id = ?", {serviceId});
        if (!service)
            throw std::runtime_error("This service is no longer on this device.");
        // Removing it again would move its removal time and log it twice.
        if (service->deletedAt)
            return std::nullopt;
        // One reading of the clock keeps the removal time and the update time equal.
        const auto now = c.now();
        db::ServicesCompanion set;
        set.deletedAt = std::optional<sql::DateTime>(now);
        set.updatedAt = now;
        c.update(set, "id = ?", {serviceId});
        shell::logActivity(c, shell::action::kPrice, "Removed the service " + service->name, std::nullopt,
                           user.id);
        return std::nullopt;
    });
}

std::optional<std::string> saveServiceOrder(sql::Connection& c, const Actor& actor, const std::vector<std::string>& ids)
{
    return saveSortOrder<db::ServicesCompanion>(c, actor, ids);
}

} // namespace vp::pricing
