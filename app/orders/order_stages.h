#pragma once

// Where an order stands among the shop's stages, the one writer of a stage change, and the
// checks that keep a collection honest when the order changed while the counter was busy.

#include "database/tables/users.h"
#include "orders/order_details.h"
#include "platform/sql/connection.h"
#include "shell/workflow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp::orders {

namespace stage_id {
inline constexpr std::string_view kReceived = "received";
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kCollected = "collected";
// Not a stage: an order leaves the stages only by cancellation.
inline constexpr std::string_view kCancelled = "cancelled";
} // namespace stage_id

// Who took the clothes, as stored in collected_how.
namespace collected_how {
inline constexpr std::string_view kCustomer = "customer";
inline constexpr std::string_view kOther = "other";
inline constexpr std::string_view kDelivered = "delivered";
} // namespace collected_how

inline constexpr std::string_view kOnlyManagerMovesBack = "Only a manager or owner can move an order back.";
inline constexpr std::string_view kBalanceMustBePaid =
    "Balance must be paid first. A manager or owner can release it unpaid.";

// "Cancelled" for a cancelled order, else the name of the first stage with that id, else "In
// progress" (its stage was removed from the workflow).
std::string stageName(const shell::Workflow& workflow, const std::string& status);

// Still being worked on: not ready, collected or cancelled.
bool isInProgress(const std::string& status);

// The distinct names of the clothes lines' speeds, in first-seen order, joined with " + ";
// none when no line has a speed. Against the express options in force.
std::optional<std::string> speedNames(const OrderDetails& details);

// Who is taking the clothes: "customer" (no name), "other" with the name typed, or
// "delivered" with the rider's name, which may be empty.
struct CollectionChoice {
    std::string how;
    std::optional<std::string> name;

    friend bool operator==(const CollectionChoice&, const CollectionChoice&) = default;
};

// Puts the order at the status in one UPDATE, stamped with the connection's clock: ready_at is
// set when the status is "ready", collected_at when it is "collected", and with a `how` given
// for "collected" also collected_how and collected_name (a blank name stores null). Nothing
// else is touched, so a move back from "collected" keeps the collection's columns. Returns the
// number of order rows updated.
int setOrderStatus(sql::Connection& c, const std::string& orderId, const std::string& newStatus,
                   const std::optional<std::string>& how = std::nullopt,
                   const std::optional<std::string>& name = std::nullopt);

// The stored order as a collection's payment step sees it: a refusal when it can no longer be
// collected (cancelled, already collected), else what it still owes (never below 0).
struct CollectionStart {
    std::optional<std::string> refusal;
    std::int64_t balance = 0;

    friend bool operator==(const CollectionStart&, const CollectionStart&) = default;
};
CollectionStart startCollection(sql::Connection& c, const std::string& orderId);

// What a stage-change flow decided, to be written at once.
struct StageChange {
    std::string orderId;
    std::string target;
    // The stages the flow decided against.
    shell::Workflow workflow;
    // The signed-in user; the role is checked on the stored row.
    std::optional<db::User> actor;
    // The flow asked for, and got, the confirmation of a move back.
    bool confirmedMoveBack = false;
    // For "collected": who took the clothes.
    std::optional<CollectionChoice> collection;
    // For "collected": the balance a manager or owner agreed to release unpaid (0: none).
    std::int64_t released = 0;
};

// Writes the stage change in one transaction: the "moved_back" entry of a move back, the
// "released_unpaid" entry when the stored order still owes money a manager released, the new
// status (setOrderStatus), and the "collected_by" entry when someone other than the customer
// took the clothes. Decides on the order as stored now and returns the refusal with nothing
// written: a cancelled order; a collection of an order already collected; a collection that
// owes more than was released (a payment seen elsewhere, or a release without the role); a
// move back without a stored manager or owner, or one the flow did not confirm because the
// order moved on meanwhile. None when the change was written (or there was nothing to
// change). Throws when the order is missing.
std::optional<std::string> commitStageChange(sql::Connection& c, const StageChange& change);

} // namespace vp::orders
