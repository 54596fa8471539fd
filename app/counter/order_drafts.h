#pragma once
// Unfinished orders: the state of a New order screen kept as a draft row on this device, its
// JSON form (the key order is fixed, other versions of the program read it), the row's writer
// and reader and the live list of drafts.
#include "counter/new_order_state.h"
#include "database/tables/order_drafts.h"
#include "platform/sql/connection.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::counter {

// One unfinished order.
struct OrderDraft {
    std::string id;
    std::optional<std::string> customerId;
    std::optional<std::string> customerName; // at the time of writing, for the list
    std::optional<std::string> serviceId;
    std::optional<std::string> speed;
    std::vector<orders::DraftLine> lines; // lines of clothes only
    std::int64_t discount = 0;            // the discount amount at the time of writing
    std::string orderType = "walkin";
    // The fees and the deposit in minor units. The JSON keeps them as the text of an amount
    // field ("1500", "" for none), as drafts always have: a typed text from an older draft is
    // read as its field reads it, and one that is no amount counts as none.
    std::int64_t pickupFee = 0;
    std::int64_t deliveryFee = 0;
    bool usePackage = true;
    std::vector<std::string> skipPackages;
    std::optional<std::string> sellPackageId;
    std::optional<nlohmann::ordered_json> discountPreset; // DiscountPreset::toJson
    std::int64_t deposit = 0;
    std::string depositMethod = "cash";
    std::string notes;
    std::optional<sql::DateTime> dueOverride;
    std::optional<sql::DateTime> updatedAt; // the row's, when read; never written into the JSON

    // No lines and no package to sell: never stored, never listed.
    bool isEmpty() const;

    // Every key always present, in the fixed order; missing values as null.
    nlohmann::ordered_json toJson() const;
    // Reads a decoded draft. Missing or null keys take their defaults; a value of another type
    // (or no object at all) throws std::invalid_argument.
    static OrderDraft fromJson(const std::string& id, const nlohmann::ordered_json& object,
                               std::optional<sql::DateTime> updatedAt);

    friend bool operator==(const OrderDraft&, const OrderDraft&) = default;
};

// A line of clothes as a draft stores it (kind and customer package are never written) and
// reads it back; the reader throws std::invalid_argument for a missing name or price, or a
// value of another type.
nlohmann::ordered_json draftLineToJson(const orders::DraftLine& line);
orders::DraftLine draftLineFromJson(const nlohmann::ordered_json& object);

// The stored text of a draft: its JSON, compact.
std::string draftJsonText(const OrderDraft& draft);

// "2026-12-17T10:00:00.000": the local date-time of a hand-picked ready-by time, no zone mark.
std::string draftDateTimeText(sql::DateTime t);
// Reads such a text (also with a zone mark, a blank for "T", or a date alone); none when it is
// not a date-time.
std::optional<sql::DateTime> parseDraftDateTime(const std::string& text);

// The draft of the screen's state as it stands.
OrderDraft buildDraft(const NewOrderScreenState& state, const CounterInputs& inputs);

// Puts a draft into the state of a screen opened to resume it. The customer is not set here:
// the screen reads the row of `customerId` (removed customers included) and sets it directly.
void restoreDraft(NewOrderScreenState& state, const OrderDraft& draft);

// Writes the draft row: inserts it, or sets updated_at (the connection's clock) and data on
// the row with the same id.
void saveDraftRow(sql::Connection& c, const OrderDraft& draft);
// Deletes the row for good; an id without a row does nothing.
void deleteDraftRow(sql::Connection& c, const std::string& draftId);

// The drafts not marked deleted, the most recently written first. A row that cannot be read is
// left out and logged under "new order", so one damaged draft does not hide the others.
std::vector<OrderDraft> readOrderDrafts(sql::Connection& c);

// What the list of unfinished orders shows: the drafts without the screen's own and without
// empty ones, in the given order.
std::vector<OrderDraft> listedDrafts(const std::vector<OrderDraft>& drafts, const std::string& ownDraftId);

using OrderDraftsValue = state::AsyncValue<std::vector<OrderDraft>>;
// readOrderDrafts at once and again after every change of the drafts table.
extern const state::Provider<OrderDraftsValue> orderDraftsProvider;

} // namespace vp::counter
