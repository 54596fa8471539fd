#include "customers/package_cancel.h"

#include "customers/customer_records.h"
#include "customers/package_balance.h"
#include "database/tables/customer_packages.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"

namespace vp::customers {

void cancelCustomerPackage(sql::Connection& c, const std::string& customerPackageId,
                           const std::optional<db::User>& actor, const std::string& reason)
{
    c.transaction([&] {
        // Decided on the row as stored now: a role changed on another device since sign-in counts.
        const db::User stored = shell::requireManager(c, actor, "cancel a package");
        const auto why = shell::blankToNull(reason);
        if (!why)
            throw PackageCancelRefused(std::string(kPackageCancelNeedsReason));
        const auto row =
            c.selectOne<db::CustomerPackage>("WHERE id = ? AND deleted_at IS NULL", {customerPackageId});
        if (!row)
            throw std::runtime_error(std::string(kPackageNotOnDevice));
        // A second click, or another device's cancel that sync brought in, must not close it
        // again nor log it twice.
        if (row->closedAt)
            throw PackageCancelRefused(std::string(kPackageAlreadyCancelled));

        // The label of the package as it was before this change, as the person saw it.
        const std::string label = loadCustomerPackageView(c, *row).label(c.clock());
        const auto customer = getCustomer(c, row->customerId);
        const std::string customerName = customer ? customer->name : std::string("Customer");

        const auto now = c.now();
        db::CustomerPackagesCompanion close;
        close.closedAt = std::optional<sql::DateTime>(now);
        close.updatedAt = now;
        if (c.update(close, "id = ? AND closed_at IS NULL", {row->id}) != 1)
            throw std::runtime_error(std::string(kPackageNotOnDevice));
        shell::logActivity(c, shell::action::kPackageCancelled,
                           "Cancelled " + label + " package for " + customerName + ": " + *why, row->orderId,
                           stored.id);
    });
}

} // namespace vp::customers
