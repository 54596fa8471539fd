#pragma once

// Cancelling a package a customer bought: the package is closed and stays on the customer's
// record as cancelled. Money is given back, if at all, by a refund on the order it was sold on.

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vp::customers {

inline constexpr std::string_view kPackageAlreadyCancelled = "That package was already cancelled.";
inline constexpr std::string_view kPackageCancelNeedsReason = "Enter a reason for cancelling the package.";
inline constexpr std::string_view kPackageNotOnDevice = "That package is no longer on this device.";

// A cancellation refused for a reason the person can put right or must know of: a blank reason,
// a package closed already (here or by another device). Its message is meant for the counter.
class PackageCancelRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// In one transaction: checks that the actor's stored row is an active manager or owner
// (shell::PermissionError otherwise), that the trimmed reason is not blank and that the package
// is still open (PackageCancelRefused), then sets closed_at and updated_at to the connection's
// now and logs "package_cancelled": "Cancelled " + the package's label + " package for " + the
// customer's name ("Customer" when the row is missing) + ": " + the trimmed reason, against the
// order it was sold on. A refusal writes nothing. Throws std::runtime_error (kPackageNotOnDevice)
// when no live row has the id.
void cancelCustomerPackage(sql::Connection& c, const std::string& customerPackageId,
                           const std::optional<db::User>& actor, const std::string& reason);

} // namespace vp::customers
