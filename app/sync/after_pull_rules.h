#pragma once

// The rules that keep the shop's data whole once rows from other devices are written. Each rule
// belongs to the owner of its tables (the price list, the orders) and is a plain function there;
// sync only hands it the rows it concerns, so no shop rule is written in sync.

#include "platform/sql/connection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vp::sync {

// Tried for a pulled row whose id this device does not hold, before it is inserted: `columns`
// and `values` are the row's, side by side and ready to bind. True when the rule merged the row
// into (or dropped it in favour of) a row of this device; the row then counts as applied.
using PulledRowMerge = std::function<bool(sql::Connection& c, const std::string& pulledId, std::int64_t u,
                                          const std::vector<std::string>& columns, const sql::SqlArgs& values)>;

// A rule run once after a batch, inside its transaction, over what the batch's applied rows name.
struct AfterPullRule {
    // The tables whose applied rows concern the rule, each with the column naming what the rule
    // works on ("id": the row itself). A row without a text in that column names nothing.
    std::vector<std::pair<std::string, std::string>> watches;
    // False: it runs while the pulled rows are written, so what it changes stays on this device
    // (every device works it out from the same rows). True: it runs after, so what it changes is
    // sent to the other devices.
    bool sendsChanges = false;
    std::function<void(sql::Connection&, const std::set<std::string>&)> run;
};

struct AfterPullRules {
    std::map<std::string, PulledRowMerge> merges; // by table
    std::vector<AfterPullRule> rules;             // in the order they run within their kind
};

// The shop's rules, filled from their owners: the price list's (one price per garment type and
// service; a garment type deleted here but repriced elsewhere is kept) and the orders' (paid,
// subtotal and total from the rows this device holds, by the orders' own money arithmetic).
const AfterPullRules& shopAfterPullRules();

} // namespace vp::sync
