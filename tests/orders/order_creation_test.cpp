/*
 * Checks how a draft order becomes stored rows, and how lines are added to it later. The helpers
 * build draft lines, orders and packages in memory; a test hands them to createOrder or
 * addItemsToOrder inside run and reads the order, its lines, payments and activity back from the
 * database. Times are offsets from one fixed now, so expected dates are exact. Within a test the
 * database lasts from one run to the next, so the order counter and earlier orders carry over
 * between cases unless a case resets them. Tests of refused or failed saves compare snapshots of
 * the database taken before and after.
 */
#include "orders/order_creation.h"
#include "orders/order_subtotal.h"

#include "customers/package_balance.h"
#include "customers/package_contents.h"
#include "database/ids.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "support/database_snapshot.h"
#include "shell/country_currency.h"
#include "support/database_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;
using Texts = std::vector<std::string>;

constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kDay = 86'400;
// The fixture's clock counts in milliseconds while stored times are built from seconds, hence the
// division. Tests that move the clock have to convert the other way.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// Only the name "Shirt" gets the id "shirt", which is the id the package allowance built by
// shirts() covers; "Duvet" becomes "type-Duvet" and matches no allowance here. The id is worked
// out before the name is moved into the line, because a moved-from string no longer has a
// dependable value to compare.
DraftLine clothes(std::string name, std::int64_t price, std::int64_t qty = 1, std::optional<double> kg = none)
{
    DraftLine l;
    l.garmentTypeId = name == "Shirt" ? "shirt" : "type-" + name;
    l.serviceId = "wash";
    l.itemName = std::move(name);
    l.serviceName = "Wash & Iron";
    l.unitPrice = price;
    l.qty = qty;
    l.weightKg = kg;
    return l;
}

// Sets just the kind, name and price, leaving the garment and service ids, the quantity and the
// weight at the defaults of DraftLine. The expected subtotals count such a line once at its price,
// for example 500 for a pickup.
DraftLine extra(std::string kind, std::string name, std::int64_t price)
{
    DraftLine l;
    l.kind = std::move(kind);
    l.itemName = std::move(name);
    l.unitPrice = price;
    return l;
}

// Takes the line by value and returns the changed copy, as fast() does, so the two nest around
// clothes() or extra() in one expression. Neither touches the price: the caller passes what is
// left to pay, such as 0 for a fully covered shirt or 350 for a surcharge alone.
DraftLine drawn(DraftLine l, std::string packageId)
{
    l.customerPackageId = std::move(packageId);
    return l;
}

DraftLine fast(DraftLine l)
{
    l.speed = "express";
    return l;
}

customers::PackageAllowance shirts(std::int64_t count)
{
    customers::PackageAllowance entry;
    entry.items = {"shirt"};
    entry.count = count;
    return entry;
}

std::string addCustomer(sql::Connection& c, const std::string& name = "Ada")
{
    db::CustomersCompanion cu;
    cu.name = name;
    cu.phone = std::string("2348000000000");
    return c.insertReturning(cu).id;
}

// endsOffset is in seconds from kNow and may be zero or negative for a package that has already
// ended. Each default describes a package that is still running, so a test names just the field
// that makes its case different.
struct RunningPackage {
    std::int64_t endsOffset = 7 * kDay;
    bool closed = false;
    bool deleted = false;
    std::int64_t shirts = 5;
};

// The start lies 20 days back, so even a package that ended yesterday has an end later than its
// start. Closing and removal are stamped one day ago, in the past as seen from the moment the
// order is saved.
std::string addRunningPackage(sql::Connection& c, const std::string& customerId, const RunningPackage& p)
{
    auto set = db::CustomerPackagesCompanion::insert(customerId, "Weekly", 3000, at(kNow - 20 * kDay),
                                                     at(kNow + p.endsOffset),
                                                     customers::encodePackageContents({shirts(p.shirts)}));
    if (p.closed)
        set.closedAt = std::optional(at(kNow - kDay));
    if (p.deleted)
        set.deletedAt = std::optional(at(kNow - kDay));
    return c.insertReturning(set).id;
}

// A "Family" package of 10 shirts and 2 pickups for 5,000, ending 30 days from the fixture's now.
PackageSale familySale(const Clock& clock, std::vector<std::string> services = {})
{
    // The id of the future customer package is made here, before anything is saved. A test can
    // therefore keep the sale outside run and later look up the stored row by sale.preview.id. The
    // left values start equal to the allowances, because nothing has been drawn yet, and left has
    // one entry for each entry of allowances.
    PackageSale sale;
    sale.package.id = "pkg-family";
    sale.package.name = "Family";
    sale.package.price = 5000;
    auto& v = sale.preview;
    v.id = db::newId(clock);
    v.name = "Family";
    v.price = 5000;
    v.startsAt = at(kNow);
    v.endsAt = at(kNow + 30 * kDay);
    v.allowances = {shirts(10)};
    v.left = {10};
    v.services = std::move(services);
    v.pickups = 2;
    v.pickupsLeft = 2;
    v.deliveries = 1;
    v.deliveriesLeft = 1;
    return sale;
}

// Leaves deposit, discount, label, notes and package sale at their defaults, so a test sets just
// the parts it is about. The ready-by time is two days after kNow, which lets it be told apart
// from the reception time.
NewOrder orderFor(const std::string& customerId, std::vector<DraftLine> lines)
{
    NewOrder o;
    o.userId = "user-1";
    o.customerId = customerId;
    o.readyBy = at(kNow + 2 * kDay);
    o.lines = std::move(lines);
    o.orderType = "walkin";
    return o;
}

// The result is dereferenced without a check, so the id must belong to a stored order.
db::Order orderRow(sql::Connection& c, const std::string& id) { return *c.selectOne<db::Order>("WHERE id = ?", {id}); }

// Sorting by rowid returns the lines in the order they were inserted, which is what lets tests
// compare them with the draft lines by index.
std::vector<db::OrderItem> linesOf(sql::Connection& c, const std::string& orderId)
{
    return c.select<db::OrderItem>("WHERE order_id = ? ORDER BY rowid", {orderId});
}

Texts tagsOf(const std::vector<db::OrderItem>& items)
{
    Texts out;
    for (const auto& i : items)
        out.push_back(i.tagNo);
    return out;
}

// Flattens each entry to "action: details", so one list comparison covers the kind of entry, its
// wording and the order in which the entries were written.
Texts activityOf(sql::Connection& c, const std::string& orderId)
{
    Texts out;
    for (const auto& a : c.select<db::Activity>("WHERE order_id = ? ORDER BY rowid", {orderId}))
        out.push_back(a.action + ": " + a.details);
    return out;
}

// The activity texts spell out amounts in the current currency, so NGN has to be set before each
// test for the expected ₦ strings to match. The member keep is built before SetUp runs and
// destroyed after the test body, so its lifetime spans the change of that process-wide setting.
class OrderCreationDb : public ::testing::Test, public test::DatabaseFixture {
protected:
    test::KeepCurrencyAndCountry keep;
    void SetUp() override { shell::setCurrentCurrency(shell::findCurrency("NGN")); }
};

// ---------------------------------------------------------------------------------------------
// Reading tag ranges

TEST(ParseTagRange, ReadsOnlyTheEndOfTheText)
{
    // A single number n reads as the range n to n. The range follows the last dash, so "12-34-5"
    // gives 5 and a prefix may contain dashes of its own. Blanks around "to" are optional but the
    // word must be lower case, and anything after the range voids the whole text. Twenty digits do
    // not fit the number type and give no range instead of a wrapped value.
    struct Case {
        const char* text;
        std::optional<TagRange> range;
    };
    const std::vector<Case> cases = {
        {"0042-3", TagRange{3, 3}},
        {"0042-4 to 6", TagRange{4, 6}},
        {"  B0042-4 to 6 \n", TagRange{4, 6}},
        {"0042-4to6", TagRange{4, 6}},
        {"0042-12   to   140", TagRange{12, 140}},
        {"12-34-5", TagRange{5, 5}},
        {"A-1-2 to 3", TagRange{2, 3}},
        {"10000-1", TagRange{1, 1}},
        {"", none},
        {"   ", none},
        {"0042", none},
        {"0042-", none},
        {"0042-4 to", none},
        {"0042-4 TO 6", none},
        {"0042-4 to 6 extra", none},
        {"0042-x", none},
        {"0042-99999999999999999999", none},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        EXPECT_EQ(parseTagRange(tc.text), tc.range);
    }
}

// ---------------------------------------------------------------------------------------------
// Order numbers

TEST_F(OrderCreationDb, OrderNumbersComeFromTheDevicesCounterAndPrefix)
{
    // The counter is stored as text, so it can hold anything. Blanks around it are ignored; text
    // that is not a plain positive decimal in range counts as 1, which makes the order 0001 and
    // leaves 2 behind. The largest 64-bit value is readable but falls back to 1 as well, since
    // adding one to it would overflow. Padding to four digits is a minimum width: 9999 is followed
    // by 10000, and nothing is cut.
    struct Case {
        const char* name;
        std::optional<std::string> counter; // none: no row
        std::optional<std::string> prefix;  // none: no row
        std::string number;
        std::string next;
    };
    const std::vector<Case> cases = {
        {"missing", none, none, "0001", "2"},
        {"empty", "", none, "0001", "2"},
        {"not a number", "abc", none, "0001", "2"},
        {"four digits", "9999", none, "9999", "10000"},
        {"five digits are not cut", "10000", none, "10000", "10001"},
        {"padded to four", "7", none, "0007", "8"},
        {"blanks around the digits", " 42 ", none, "0042", "43"},
        {"a sign is not plain decimal", "-5", none, "0001", "2"},
        {"zero", "0", none, "0001", "2"},
        {"past the range", "99999999999999999999", none, "0001", "2"},
        {"the largest number has no next one", std::to_string(kMax), none, "0001", "2"},
        {"with the device's prefix", "7", "B", "B0007", "8"},
        {"an empty prefix", "123", "", "0123", "124"},
    };
    const auto customer = run([](sql::Connection& c) { return addCustomer(c); });
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto result = run([&](sql::Connection& c) {
            // Both rows are removed first because the cases share one database; otherwise a case
            // without a counter or prefix would inherit those of the case before. The orders
            // themselves stay, and seven cases produce 0001, so the test also relies on order
            // numbers being allowed to repeat.
            c.execute("DELETE FROM settings WHERE key IN ('next_order_no', 'order_prefix')");
            if (tc.counter)
                db::writeSetting(c, "next_order_no", *tc.counter);
            if (tc.prefix)
                db::writeSetting(c, "order_prefix", *tc.prefix);
            const auto id = createOrder(c, orderFor(customer, {clothes("Shirt", 700)}));
            return std::pair{orderRow(c, id).number, db::readSetting(c, "next_order_no")};
        });
        EXPECT_EQ(result.first, tc.number);
        EXPECT_EQ(result.second, std::optional(tc.next));
    }
}

// ---------------------------------------------------------------------------------------------
// Lines and their tags

TEST_F(OrderCreationDb, ClothesLinesOwnRunsOfPieceNumbersAndExtraLinesNone)
{
    // Piece numbers run on through the whole order: a line of quantity q takes the next q numbers,
    // so 1, 3 and 2 pieces become 1, 2 to 4 and 5 to 6. The pickup between them takes none and
    // leaves no gap. In the expected tags N stands for the order number.
    struct Case {
        const char* name;
        std::vector<DraftLine> lines;
        Texts tags;
    };
    const std::vector<Case> cases = {
        {"qty 1, 3, a pickup between, then 2",
         {clothes("Shirt", 700), clothes("Trousers", 800, 3), extra("pickup", "Pickup", 500), clothes("Tie", 200, 2)},
         {"N-1", "N-2 to 4", "", "N-5 to 6"}},
        {"a weighed line has one piece whatever its weight",
         {clothes("Duvet", 1000, 1, 7.5), clothes("Shirt", 700)},
         {"N-1", "N-2"}},
        {"a line split by a package",
         {drawn(clothes("Shirt", 0, 2), "pkg"), clothes("Shirt", 700)},
         {"N-1 to 2", "N-3"}},
        {"extra lines only", {extra("pickup", "Pickup", 500), extra("delivery", "Delivery", 700)}, {"", ""}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto result = run([&](sql::Connection& c) {
            db::writeSetting(c, "next_order_no", "42");
            const auto id = createOrder(c, orderFor(addCustomer(c), tc.lines));
            return linesOf(c, id);
        });
        // The leading N becomes the padded number, so "N-2 to 4" turns into "0042-2 to 4". Empty
        // tags must be skipped: replacing at position 0 of an empty string is legal and would
        // insert "0042", which an extra line must not carry.
        Texts expected;
        for (auto t : tc.tags) {
            if (!t.empty())
                t.replace(0, 1, "0042");
            expected.push_back(t);
        }
        EXPECT_EQ(tagsOf(result), expected);
    }
}

// Gives each line values that must be kept next to values that must be tidied. Notes are trimmed,
// and one made of blanks alone is stored as null. An extra line keeps its package id, because a
// pickup can be drawn from a package too, but loses its notes and speed.
TEST_F(OrderCreationDb, LinesKeepWhatTheCounterGaveThem)
{
    auto shirt = fast(drawn(clothes("Shirt", 350, 2), "pkg-1"));
    shirt.notes = "  collar stain ";
    auto duvet = clothes("Duvet", 333, 1, 0.75);
    duvet.notes = "   ";
    auto pickup = drawn(extra("pickup", "Pickup", 0), "pkg-1");
    // These two values are set so that their absence in the stored row proves they were dropped; a
    // pickup line without them would pass even if createOrder copied every field.
    pickup.notes = "ignored on extra lines";
    pickup.speed = "express";
    const auto [items, orderId] = run([&](sql::Connection& c) {
        NewOrder o = orderFor(addCustomer(c), {shirt, duvet, pickup});
        const auto id = createOrder(c, o);
        return std::pair{linesOf(c, id), id};
    });
    ASSERT_EQ(items.size(), 3u);
    const auto& s = items[0];
    EXPECT_EQ(s.orderId, orderId);
    EXPECT_EQ(s.garmentTypeId, std::optional<std::string>("shirt"));
    EXPECT_EQ(s.serviceId, std::optional<std::string>("wash"));
    EXPECT_EQ(s.itemName, "Shirt");
    EXPECT_EQ(s.serviceName, "Wash & Iron");
    EXPECT_EQ(s.qty, 2);
    EXPECT_EQ(s.unitPrice, 350);
    EXPECT_EQ(s.weightKg, none);
    EXPECT_EQ(s.notes, std::optional<std::string>("collar stain"));
    EXPECT_EQ(s.kind, none);
    EXPECT_EQ(s.customerPackageId, std::optional<std::string>("pkg-1"));
    EXPECT_EQ(s.speed, std::optional<std::string>("express"));
    EXPECT_EQ(items[1].weightKg, std::optional(0.75));
    EXPECT_EQ(items[1].notes, none) << "a blank note is no note";
    const auto& p = items[2];
    EXPECT_EQ(p.kind, std::optional<std::string>("pickup"));
    EXPECT_EQ(p.customerPackageId, std::optional<std::string>("pkg-1"));
    EXPECT_EQ(p.garmentTypeId, none);
    EXPECT_EQ(p.serviceId, none);
    EXPECT_EQ(p.notes, none);
    EXPECT_EQ(p.speed, none);
    EXPECT_EQ(p.tagNo, "");
}

// ---------------------------------------------------------------------------------------------
// The order row, deposit and discount

TEST_F(OrderCreationDb, DepositAndDiscountWriteOnlyWhenAboveZero)
{
    // The discount is stored as given while the total stops at zero: 5,000 off 4,400 leaves a
    // total of 0 with 5,000 still recorded. A deposit of 0 writes no payment row and a discount of
    // 0 no activity entry. An empty label reads like a missing one, so no empty brackets appear in
    // the text.
    struct Case {
        const char* name;
        std::int64_t deposit;
        std::string method;
        std::int64_t discount;
        std::optional<std::string> label;
        std::int64_t total;
        std::vector<std::pair<std::string, std::int64_t>> payments; // note, amount
        Texts activity;
    };
    // Lines worth 700 × 2 + 2.5 kg × 1,000 + 500 = 4,400.
    const std::vector<Case> cases = {
        {"neither", 0, "cash", 0, none, 4400, {}, {}},
        {"a deposit", 1500, "pos", 0, none, 4400, {{"Deposit", 1500}}, {}},
        {"a discount without a label", 0, "cash", 300, none, 4100, {}, {"discount: ₦300 discount on #N"}},
        {"an empty label is no label", 0, "cash", 300, "", 4100, {}, {"discount: ₦300 discount on #N"}},
        {"a discount larger than the subtotal", 0, "cash", 5000, "Staff", 0, {},
         {"discount: ₦5,000 discount (Staff) on #N"}},
        {"both", 1000, "transfer", 440, "Regular (10%)", 3960, {{"Deposit", 1000}},
         {"discount: ₦440 discount (Regular (10%)) on #N"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        struct Result {
            db::Order order;
            std::vector<db::Payment> payments;
            Texts activity;
        };
        const auto r = run([&](sql::Connection& c) {
            NewOrder o = orderFor(addCustomer(c),
                                  {clothes("Shirt", 700, 2), clothes("Duvet", 1000, 1, 2.5), extra("pickup", "Pickup", 500)});
            o.deposit = tc.deposit;
            o.depositMethod = tc.method;
            o.discount = tc.discount;
            o.discountLabel = tc.label;
            const auto id = createOrder(c, o);
            return Result{orderRow(c, id), c.select<db::Payment>("WHERE order_id = ?", {id}), activityOf(c, id)};
        });
        EXPECT_EQ(r.order.subtotal, 4400);
        EXPECT_EQ(r.order.discount, tc.discount);
        EXPECT_EQ(r.order.total, tc.total);
        std::int64_t paid = 0;
        std::vector<std::pair<std::string, std::int64_t>> payments;
        for (const auto& p : r.payments) {
            // A missing note is turned into visible text, so it shows up as a mismatch with
            // "Deposit" in the list comparison instead of being dereferenced.
            payments.emplace_back(p.note.value_or("(none)"), p.amount);
            EXPECT_EQ(p.method, tc.method);
            EXPECT_EQ(p.receivedBy, std::optional<std::string>("user-1"));
            EXPECT_EQ(p.reversesId, none);
            paid += p.amount;
        }
        // The paid amount is kept on the order row as well as in the payments, so the two are
        // compared here. Whoever changes how a deposit is written has to keep the row equal to the
        // sum of its payments.
        EXPECT_EQ(payments, tc.payments);
        EXPECT_EQ(r.order.paid, paid);
        Texts expected;
        // Each expected text ends in the placeholder N, and the last byte is swapped for the
        // number the order really got. The number differs from case to case because the counter
        // moves on in the shared database. Working from the end is also unaffected by the ₦
        // earlier in the text, which takes several bytes.
        for (auto t : tc.activity)
            expected.push_back(t.replace(t.size() - 1, 1, r.order.number));
        EXPECT_EQ(r.activity, expected);
    }
}

TEST_F(OrderCreationDb, TheOrderRowHoldsTheCountersValues)
{
    // One line with a speed is enough to mark the whole order express, and it counts even when the
    // line is drawn from a package. The order's own notes follow the same rule as line notes:
    // trimmed, and null when nothing is left.
    struct Case {
        const char* name;
        std::vector<DraftLine> lines;
        std::string notes;
        bool express;
        std::optional<std::string> storedNotes;
    };
    const std::vector<Case> cases = {
        {"normal speed", {clothes("Shirt", 700)}, "  Starch lightly ", false, "Starch lightly"},
        {"one line at a speed", {clothes("Shirt", 700), fast(clothes("Tie", 300))}, "   ", true, none},
        {"a speed on a line drawn from a package", {fast(drawn(clothes("Shirt", 350), "p"))}, "", true, none},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto order = run([&](sql::Connection& c) {
            NewOrder o = orderFor(addCustomer(c), tc.lines);
            o.notes = tc.notes;
            o.orderType = "delivery";
            o.userId = none;
            return orderRow(c, createOrder(c, o));
        });
        EXPECT_EQ(order.express, tc.express);
        EXPECT_EQ(order.notes, tc.storedNotes);
        EXPECT_EQ(order.status, "received");
        EXPECT_EQ(order.orderType, "delivery");
        EXPECT_EQ(order.createdBy, none);
        EXPECT_EQ(order.dueAt, at(kNow + 2 * kDay));
        EXPECT_EQ(order.receivedAt, at(kNow));
        EXPECT_EQ(order.revision, 0);
        EXPECT_EQ(order.paid, 0);
        EXPECT_EQ(order.collectedAt, none);
    }
}

// ---------------------------------------------------------------------------------------------
// Selling a package with the order

TEST_F(OrderCreationDb, AnOrderThatOnlySellsAPackageIsCollectedAtOnce)
{
    // With nothing to wash, the order goes straight to the stage "collected", yet its collection
    // time stays empty. That pair matters later: addItemsToOrder goes by the time, not the stage,
    // so such an order still accepts lines. An empty service list is stored as "[]" and stands for
    // every service.
    struct Case {
        const char* name;
        std::int64_t discount;
        std::vector<std::string> services;
        std::string servicesText;
    };
    const std::vector<Case> cases = {
        {"every service, no discount", 0, {}, "[]"},
        {"listed services, a discount", 500, {"wash", "iron"}, R"(["wash","iron"])"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        struct Result {
            db::Order order;
            std::vector<db::OrderItem> items;
            db::CustomerPackage sold;
            Texts activity;
            std::string customerId;
        };
        // Built outside run so that the same preview id is at hand for the save, for reading the
        // sold package back and for the check on the order line that points to it.
        const auto sale = familySale(clock, tc.services);
        const auto r = run([&](sql::Connection& c) {
            NewOrder o = orderFor(addCustomer(c), {});
            o.discount = tc.discount;
            o.packageSale = sale;
            const auto id = createOrder(c, o);
            return Result{orderRow(c, id), linesOf(c, id),
                          *c.selectOne<db::CustomerPackage>("WHERE id = ?", {sale.preview.id}), activityOf(c, id),
                          o.customerId};
        });
        EXPECT_EQ(r.order.status, "collected");
        EXPECT_EQ(r.order.collectedAt, none);
        EXPECT_FALSE(r.order.express);
        EXPECT_EQ(r.order.subtotal, 5000);
        EXPECT_EQ(r.order.total, 5000 - tc.discount);
        // The draft had no lines, so the one found here was added by createOrder for the sale
        // itself. It bears the package's price, has no tag because it is no piece of clothing, and
        // names the new customer package.
        ASSERT_EQ(r.items.size(), 1u);
        const auto& line = r.items[0];
        EXPECT_EQ(line.itemName, "Family package");
        EXPECT_EQ(line.serviceName, "");
        EXPECT_EQ(line.kind, std::optional<std::string>("package"));
        EXPECT_EQ(line.tagNo, "");
        EXPECT_EQ(line.qty, 1);
        EXPECT_EQ(line.unitPrice, 5000);
        EXPECT_EQ(line.customerPackageId, std::optional(sale.preview.id));

        const auto& p = r.sold;
        EXPECT_EQ(p.customerId, r.customerId);
        EXPECT_EQ(p.packageId, std::optional<std::string>("pkg-family"));
        EXPECT_EQ(p.name, "Family");
        EXPECT_EQ(p.price, 5000);
        EXPECT_EQ(p.startsAt, at(kNow));
        EXPECT_EQ(p.endsAt, at(kNow + 30 * kDay));
        EXPECT_EQ(p.contents, customers::encodePackageContents({shirts(10)}));
        EXPECT_EQ(p.services, tc.servicesText);
        EXPECT_EQ(p.pickups, 2);
        EXPECT_EQ(p.deliveries, 1);
        EXPECT_EQ(p.orderId, std::optional(r.order.id));
        EXPECT_EQ(p.closedAt, none);
        EXPECT_EQ(p.replacesId, none);

        // The sale is logged before the discount, and the comparison depends on that order. The
        // discount text is fixed at ₦500, so it fits just the one discounted case of this table.
        Texts activity = {"package_sold: Sold Family package (₦5,000) to Ada on #" + r.order.number};
        if (tc.discount > 0)
            activity.push_back("discount: ₦500 discount on #" + r.order.number);
        EXPECT_EQ(r.activity, activity);
    }
}

TEST_F(OrderCreationDb, CarryOverStretchesOnlyTheCustomersRunningPackages)
{
    // A package is stretched when it belongs to the buyer, is neither closed nor removed, ends
    // strictly after now and ends before the new one. The limits are covered on both sides: an end
    // 60 seconds ahead is stretched, an end exactly now is not. A package that ends in 60 days
    // keeps its date, so carrying over can lengthen a package but not shorten it.
    struct Package {
        const char* name;
        bool otherCustomer;
        RunningPackage p;
        bool stretched; // with carry-over on
    };
    const std::vector<Package> packages = {
        {"running, ends next week", false, {.endsOffset = 7 * kDay}, true},
        {"running, ends in a minute", false, {.endsOffset = 60}, true},
        {"ended yesterday", false, {.endsOffset = -kDay}, false},
        {"ends right now", false, {.endsOffset = 0}, false},
        {"closed", false, {.endsOffset = 7 * kDay, .closed = true}, false},
        {"removed", false, {.endsOffset = 7 * kDay, .deleted = true}, false},
        {"ends after the new one", false, {.endsOffset = 60 * kDay}, false},
        {"ends with the new one", false, {.endsOffset = 30 * kDay}, false},
        {"another customer's", true, {.endsOffset = 7 * kDay}, false},
    };
    for (const bool carryOver : {true, false}) {
        SCOPED_TRACE(carryOver ? "carry-over on" : "carry-over off");
        auto sale = familySale(clock);
        sale.carryOver = carryOver;
        // Each pass adds its own two customers and a new set of packages, so those left in the
        // database by the first pass belong to other people and cannot disturb the second.
        const auto rows = run([&](sql::Connection& c) {
            const auto customer = addCustomer(c);
            const auto other = addCustomer(c, "Bola");
            std::vector<std::string> ids;
            for (const auto& p : packages)
                ids.push_back(addRunningPackage(c, p.otherCustomer ? other : customer, p.p));
            NewOrder o = orderFor(customer, {clothes("Shirt", 700)});
            o.packageSale = sale;
            createOrder(c, o);
            std::vector<db::CustomerPackage> out;
            for (const auto& id : ids)
                out.push_back(*c.selectOne<db::CustomerPackage>("WHERE id = ?", {id}));
            return out;
        });
        for (std::size_t i = 0; i < packages.size(); ++i) {
            SCOPED_TRACE(packages[i].name);
            const bool stretched = carryOver && packages[i].stretched;
            // The new package ends 30 days from now, so a stretched one moves to exactly that
            // date: an end at 7 days becomes 30. The others must still have the end they were
            // stored with.
            EXPECT_EQ(rows[i].endsAt, stretched ? at(kNow + 30 * kDay) : at(kNow + packages[i].p.endsOffset));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The worked example of the Counter

TEST_F(OrderCreationDb, TwoExpressShirtsOneFromAPackagePickupDiscountAndDeposit)
{
    // Shirt 700, express +50 %: 1,050. The customer's package has 1 shirt left, which pays the
    // normal price of one shirt but not its surcharge of 350.
    struct Result {
        db::Order order;
        std::vector<db::OrderItem> items;
        std::vector<db::Payment> payments;
        Texts activity;
        std::string packageId;
        bool packageActiveBefore;
        bool packageUsedUp;
        std::size_t activePackages;
    };
    const auto r = run([](sql::Connection& c) {
        Result r;
        const auto customer = addCustomer(c);
        r.packageId = addRunningPackage(c, customer, {.endsOffset = 20 * kDay, .shirts = 1});
        // Read before the order is saved, as the counterpart to the same query further down: the
        // count goes from 1 to 0 because the order draws the only shirt the package had, not
        // because the package was never active.
        r.packageActiveBefore = customers::activeCustomerPackages(c, customer).size() == 1;
        NewOrder o = orderFor(customer, {fast(drawn(clothes("Shirt", 350), r.packageId)), fast(clothes("Shirt", 1050)),
                                         extra("pickup", "Pickup", 505)});
        o.orderType = "pickup";
        // The discount is passed in ready-made; createOrder does not work it out from the label.
        // The lines add up to 350 + 1,050 + 505 = 1,905, ten percent of which is 190.5, given here
        // as 191, and the total is 1,905 - 191 = 1,714.
        o.discount = 191;
        o.discountLabel = "Regular (10%)";
        o.deposit = 1000;
        o.depositMethod = "cash";
        const auto id = createOrder(c, o);
        r.order = orderRow(c, id);
        r.items = linesOf(c, id);
        r.payments = c.select<db::Payment>("WHERE order_id = ?", {id});
        r.activity = activityOf(c, id);
        const auto row = c.selectOne<db::CustomerPackage>("WHERE id = ?", {r.packageId});
        r.packageUsedUp = customers::loadCustomerPackageView(c, *row).isUsedUp();
        r.activePackages = customers::activeCustomerPackages(c, customer).size();
        return r;
    });
    EXPECT_EQ(r.order.number, "0001");
    EXPECT_EQ(r.order.subtotal, 1905);
    EXPECT_EQ(r.order.discount, 191);
    EXPECT_EQ(r.order.total, 1714);
    EXPECT_EQ(r.order.paid, 1000);
    EXPECT_TRUE(r.order.express);
    EXPECT_EQ(r.order.status, "received");
    EXPECT_EQ(r.order.orderType, "pickup");
    EXPECT_EQ(tagsOf(r.items), (Texts{"0001-1", "0001-2", ""}));
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].unitPrice, 350);
    EXPECT_EQ(r.items[0].customerPackageId, std::optional(r.packageId));
    EXPECT_EQ(r.items[1].unitPrice, 1050);
    EXPECT_EQ(r.items[1].customerPackageId, none);
    EXPECT_EQ(r.items[2].itemName, "Pickup");
    EXPECT_EQ(r.items[2].unitPrice, 505);
    ASSERT_EQ(r.payments.size(), 1u);
    EXPECT_EQ(r.payments[0].note, std::optional<std::string>("Deposit"));
    EXPECT_EQ(r.payments[0].amount, 1000);
    EXPECT_EQ(r.payments[0].method, "cash");
    EXPECT_EQ(r.activity, (Texts{"discount: ₦191 discount (Regular (10%)) on #0001"}));
    EXPECT_TRUE(r.packageActiveBefore);
    EXPECT_TRUE(r.packageUsedUp);
    EXPECT_EQ(r.activePackages, 0u);
}

// ---------------------------------------------------------------------------------------------
// One transaction: a failure at any write leaves nothing behind

TEST(OrderCreationCrash, AFailureAtAnyWriteLeavesEveryTableAsItWas)
{
    // Each entry names one write of a save and a trigger condition that makes exactly that write
    // fail. A write that no longer happens, or happens through another kind of statement, leaves
    // its trigger silent, and the case then fails for want of an error. When createOrder gains a
    // new write, it needs an entry here.
    struct Write {
        const char* name;
        std::string trigger; // the trigger's event and condition
    };
    // The condition counts the lines the order has just before the insert, so n is a zero-based
    // position: 0 stops the first line, 2 the pickup. Position 3 is the package line, which means
    // it has to be written after the three draft lines.
    const auto nthLine = [](int n) {
        return "BEFORE INSERT ON main.order_items WHEN (SELECT count(*) FROM main.order_items WHERE order_id = "
               "new.order_id) = " +
               std::to_string(n);
    };
    // The counter row already exists when these run, so the first entry works only because the
    // setting is written by an INSERT that resolves the conflict; a plain UPDATE would not fire
    // it. The entry for "paid" likewise expects the amount to be set by an UPDATE after the order
    // row is in place.
    const std::vector<Write> writes = {
        {"next_order_no", "BEFORE INSERT ON main.settings WHEN new.key = 'next_order_no'"},
        {"order row", "BEFORE INSERT ON main.orders"},
        {"package sold", "BEFORE INSERT ON main.customer_packages"},
        {"carry-over", "BEFORE UPDATE ON main.customer_packages"},
        {"package_sold entry", "BEFORE INSERT ON main.activity_log WHEN new.action = 'package_sold'"},
        {"first line", nthLine(0)},
        {"second line", nthLine(1)},
        {"pickup line", nthLine(2)},
        {"package line", nthLine(3)},
        {"deposit", "BEFORE INSERT ON main.payments"},
        {"paid", "BEFORE UPDATE OF paid ON main.orders"},
        {"discount entry", "BEFORE INSERT ON main.activity_log WHEN new.action = 'discount'"},
    };
    struct Setup {
        NewOrder order;
        std::string draftId;
        std::string runningPackage;
    };
    // createOrder alone, and as the Counter's save runs it: with the deletion of the draft row
    // in one outer transaction.
    const auto save = [](sql::Connection& c, const Setup& s, bool withDraft) {
        if (!withDraft)
            return createOrder(c, s.order);
        // createOrder has to work inside a transaction that is already open, and its error has to
        // undo the outer one too. The draft must survive a failed save, or the user would lose
        // both the order and the draft it came from.
        return c.transaction([&] {
            auto id = createOrder(c, s.order);
            c.deleteWhere(db::OrderDraftRow::table(), "id = ?", {s.draftId});
            return id;
        });
    };
    // This test has no fixture class whose SetUp could choose the currency, because it needs a new
    // database for each combination of write and draft. The currency is therefore set once here,
    // ahead of both loops.
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    for (const bool withDraft : {false, true}) {
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(w.name) + (withDraft ? ", with the draft" : ""));
            test::DatabaseFixture fx;
            const auto sale = familySale(fx.clock);
            // The order is made so that every listed write takes place: it has a sale, a deposit
            // and a discount. The running package ends in 7 days, before the 30 of the new one,
            // and the sale's carry-over is left at its default, so the stretching update happens
            // as well.
            const auto setup = fx.run([&](sql::Connection& c) {
                Setup s;
                const auto customer = addCustomer(c);
                s.runningPackage = addRunningPackage(c, customer, {.endsOffset = 7 * kDay});
                s.draftId = c.insertReturning(db::OrderDraftsCompanion::insert("{}")).id;
                db::writeSetting(c, "next_order_no", "41");
                s.order = orderFor(customer, {clothes("Shirt", 700, 2), fast(clothes("Trousers", 800)),
                                              extra("pickup", "Pickup", 500)});
                s.order.packageSale = sale;
                s.order.deposit = 1000;
                s.order.discount = 100;
                s.order.discountLabel = "Staff";
                return s;
            });
            const auto before = fx.run([&](sql::Connection& c) {
                // A temporary trigger belongs to the connection, not to the stored schema, and
                // names its table with main. RAISE(ABORT) undoes just the statement that fired it
                // and leaves the transaction open with its earlier writes. Putting those back is
                // therefore left to the transaction around the save, which is what the test is
                // after.
                c.execute("CREATE TEMP TRIGGER refuse " + w.trigger +
                          " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
                return test::snapshotDatabase(c);
            });
            const auto failed = fx.run([&](sql::Connection& c) {
                std::string error;
                // Only the SQL error is caught here. An exception of another type would leave run
                // and fail the test, so the save has to pass the database's error on in its own
                // type.
                try {
                    save(c, setup, withDraft);
                } catch (const sql::SqlError& e) {
                    error = e.what();
                }
                return std::pair{error, c.takeNotices()};
            });
            EXPECT_NE(failed.first.find("refused by the test"), std::string::npos) << "the error reaches the caller";
            EXPECT_TRUE(failed.second.empty()) << "nothing changed, so nobody is told of a change";
            const auto after = fx.run([](sql::Connection& c) {
                // Checked on the same connection after the failure: a transaction left open would
                // still show its own unfinished writes and would swallow the next save.
                EXPECT_FALSE(c.inTransaction());
                return std::pair{test::snapshotDatabase(c), db::readSetting(c, "next_order_no")};
            });
            EXPECT_EQ(after.first, before);
            EXPECT_EQ(after.second, std::optional<std::string>("41")) << "no number is used up";

            // The same save goes through once the failure is gone.
            const auto done = fx.run([&](sql::Connection& c) {
                c.execute("DROP TRIGGER temp.refuse");
                // The retry uses the very same order and sale, preview id included, so it also
                // shows that the failed attempt left nothing behind that the second one could
                // collide with. The number is still 0041, because the counter was put back
                // together with the rest.
                const auto id = save(c, setup, withDraft);
                return std::tuple{orderRow(c, id), linesOf(c, id).size(), c.takeNotices(),
                                  c.select<db::OrderDraftRow>().size(),
                                  c.selectOne<db::CustomerPackage>("WHERE id = ?", {setup.runningPackage})->endsAt};
            });
            const auto& [order, lines, notices, drafts, runningEnds] = done;
            EXPECT_EQ(order.number, "0041");
            EXPECT_EQ(order.paid, 1000);
            // The subtotal is 1,400 + 800 + 500 + 5,000 = 7,700, with the package price included
            // and the discount of 100 not yet taken off. The four lines are the three drafts and
            // the package line.
            EXPECT_EQ(order.subtotal, 700 * 2 + 800 + 500 + 5000);
            EXPECT_EQ(lines, 4u);
            EXPECT_EQ(runningEnds, at(kNow + 30 * kDay));
            EXPECT_EQ(drafts, withDraft ? 0u : 1u);
            sql::TableSet tables = {"activity_log", "customer_packages", "order_items", "orders", "payments",
                                    "settings"};
            // The expected tables are in alphabetical order, and position 2 puts order_drafts
            // between customer_packages and order_items. Without the draft its table must not be
            // named, since that row was not touched.
            if (withDraft)
                tables.insert(tables.begin() + 2, "order_drafts");
            EXPECT_EQ(notices, std::vector<sql::TableSet>{tables}) << "one notice for the whole save";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Money that does not fit

TEST_F(OrderCreationDb, AmountsPastTheRangeAreRefusedWithNothingWritten)
{
    // Each case breaks a different step of the sum. kMax / 2 + 1 is 2^62, so two pieces make 2^63,
    // one more than fits; two separate lines of that price pass on their own and fail when added.
    // 4 × 10^18 times 10 kg is past the range as well. The smallest possible discount fails in the
    // subtraction, because 100 minus it is larger than kMax.
    struct Case {
        const char* name;
        std::vector<DraftLine> lines;
        std::int64_t discount = 0;
    };
    const std::vector<Case> cases = {
        {"pieces", {clothes("Shirt", kMax / 2 + 1, 2)}},
        {"a negative product", {clothes("Shirt", std::numeric_limits<std::int64_t>::min() / 2 - 1, 2)}},
        {"a weight", {clothes("Duvet", 4'000'000'000'000'000'000, 1, 10.0)}},
        {"a weight that is not a number", {clothes("Duvet", 1000, 1, std::nan(""))}},
        {"an endless weight", {clothes("Duvet", 1000, 1, std::numeric_limits<double>::infinity())}},
        {"the sum of the lines", {clothes("Shirt", kMax / 2 + 1), clothes("Coat", kMax / 2 + 1)}},
        {"the discount", {clothes("Shirt", 100)}, std::numeric_limits<std::int64_t>::min()},
    };
    const auto customer = run([](sql::Connection& c) {
        // A stored counter gives the snapshot something to lose: if a number were taken before the
        // amounts are checked and not given back, 5 would have become 6.
        db::writeSetting(c, "next_order_no", "5");
        return addCustomer(c);
    });
    const auto before = run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        NewOrder o = orderFor(customer, tc.lines);
        o.discount = tc.discount;
        o.deposit = 100;
        // The return type is spelled out so that the message is copied into a string while the
        // exception is still alive. Left to deduction it would be a plain pointer, which would
        // dangle once the catch block ends.
        const auto error = run([&](sql::Connection& c) -> std::string {
            try {
                createOrder(c, o);
            } catch (const MoneyOverflowError& e) {
                return e.what();
            }
            return "";
        });
        EXPECT_EQ(error, "The amounts on this order are too large to add up. Check the prices, quantities, weights and fees.");
        EXPECT_EQ(run([](sql::Connection& c) { return test::snapshotDatabase(c); }), before);
    }
}

TEST(CheckedMoney, SumsAndProductsInsideTheRangeAreExact)
{
    // A weighed amount is rounded to the nearest whole unit: 333 × 0.75 = 249.75 gives 250.
    // Cutting off the fraction would give 249.
    EXPECT_EQ(checkedLineAmount(333, 1, 0.75), 250);
    // Without a weight the product has to stay in integers. A double cannot hold kMax exactly and
    // would round it up to 2^63, which is already out of range.
    EXPECT_EQ(checkedLineAmount(kMax, 1, none), kMax);
    EXPECT_EQ(checkedLineAmount(-700, 3, none), -2100);
    EXPECT_EQ(addMoney(kMax - 1, 1), kMax);
    // The negative side reaches one further than the positive, so -kMax still fits, while taking 1
    // from the smallest value does not and has to throw.
    EXPECT_EQ(subtractMoney(0, kMax), -kMax);
    EXPECT_THROW(addMoney(kMax, 1), MoneyOverflowError);
    EXPECT_THROW(subtractMoney(std::numeric_limits<std::int64_t>::min(), 1), MoneyOverflowError);
    EXPECT_EQ(orderTotal(1000, 1500), 0);
    EXPECT_EQ(orderTotal(1905, 191), 1714);
}

// ---------------------------------------------------------------------------------------------
// Adding lines to an order

struct StoredLine {
    std::string tag;
    std::optional<std::string> kind = none;
    bool removed = false;
};

// The collection time is set apart from the stage, because the two can disagree: a package sale is
// "collected" without a time, and an order released early has a time at an earlier stage.
struct StoredOrder {
    std::string status = "washing";
    bool collected = false;
    std::vector<StoredLine> lines = {};
};

// The money agrees with itself, 1,000 less 100 giving 900, and the other fields avoid the values a
// new order would have. Express is on, 300 is paid and the revision is 2, so an addition that
// resets one of them or sets the revision to a constant shows up.
std::string addStoredOrder(sql::Connection& c, const StoredOrder& s)
{
    auto set = db::OrdersCompanion::insert("0007", addCustomer(c), at(kNow + 3 * kDay), 1000, 900);
    set.status = s.status;
    set.express = true;
    set.discount = 100;
    set.paid = 300;
    set.revision = 2;
    if (s.collected)
        set.collectedAt = std::optional(at(kNow - 60));
    const auto id = c.insertReturning(set).id;
    for (const auto& l : s.lines) {
        // A stored line is worth nothing, while the order row claims a subtotal of 1,000. An
        // addition must therefore build on the subtotal in the row; summing the lines again would
        // lose that 1,000.
        auto item = db::OrderItemsCompanion::insert(id, "Shirt", "Wash", 1, 0, l.tag);
        item.kind = l.kind;
        if (l.removed)
            item.deletedAt = std::optional(at(kNow - 60));
        c.insert(item);
    }
    return id;
}

TEST_F(OrderCreationDb, AddedLinesAreNumberedAfterEveryTagTheOrderEverHad)
{
    // New pieces start one past the highest end among all the tags of the order, removed lines
    // included, so a number already pinned to a garment is not given out twice. With 1 to 3 stored
    // and 4 to 5 removed, two shirts get 6 to 7 and the duvet 8. The highest end counts, not the
    // latest line, and blank tags count for nothing.
    struct Case {
        const char* name;
        std::vector<StoredLine> lines;
        Texts tags;
    };
    const std::vector<Case> cases = {
        {"the highest range was removed",
         {{"0007-1 to 3"}, {"0007-4 to 5", none, true}, {"", "pickup"}},
         {"0007-6 to 7", "", "0007-8"}},
        {"ranges out of order", {{"0007-9"}, {"0007-1 to 8"}}, {"0007-10 to 11", "", "0007-12"}},
        {"only extra lines", {{"", "pickup"}, {"", "package"}}, {"0007-1 to 2", "", "0007-3"}},
        {"no lines", {}, {"0007-1 to 2", "", "0007-3"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto r = run([&](sql::Connection& c) {
            const auto id = addStoredOrder(c, {.lines = tc.lines});
            const auto added = addItemsToOrder(c, id, {clothes("Shirt", 700, 2), extra("delivery", "Delivery", 600),
                                                       clothes("Duvet", 1000, 1, 2.5)},
                                               "user-1");
            std::vector<db::OrderItem> items;
            // Looks the lines up by the returned ids, which follow the order of the draft lines.
            // Reading all lines of the order would mix in the stored ones.
            for (const auto& lineId : added.ids)
                items.push_back(*c.selectOne<db::OrderItem>("WHERE id = ?", {lineId}));
            return std::pair{added, items};
        });
        EXPECT_EQ(r.first.refusal, none);
        EXPECT_EQ(tagsOf(r.second), tc.tags);
    }
}

TEST_F(OrderCreationDb, AddingLinesChangesOnlyTheOrdersMoneyAndRevision)
{
    const auto r = run([this](sql::Connection& c) {
        const auto id = addStoredOrder(c, {.lines = {{"0007-1"}}});
        const auto before = orderRow(c, id);
        // Throws away the notices of the setup, which ran in the same call, so the list read at
        // the end holds just what the addition announced.
        c.takeNotices();
        // One hour in milliseconds, so the new update time is kNow + 3600 seconds and cannot be
        // mistaken for the time the order was stored.
        clock.advance(3'600'000);
        const auto added =
            addItemsToOrder(c, id, {clothes("Shirt", 700, 2), clothes("Duvet", 1000, 1, 2.5)}, std::string("user-2"));
        const auto entries = c.select<db::Activity>("WHERE order_id = ?", {id});
        return std::tuple{before, orderRow(c, id), added.ids.size(), entries, c.takeNotices()};
    });
    const auto& [before, after, count, entries, notices] = r;
    EXPECT_EQ(count, 2u);
    // Starts from a copy of the old row and changes four fields, so the comparison catches a
    // change to a field nobody thought of. The subtotal grows from 1,000 to 4,900, the stored
    // discount of 100 stays, the total becomes 4,800 and the revision goes from 2 to 3.
    auto expected = before;
    expected.subtotal = 1000 + 1400 + 2500;
    expected.total = expected.subtotal - 100;
    expected.revision = 3;
    expected.updatedAt = at(kNow + 3600);
    EXPECT_EQ(after, expected) << "stage, express, ready-by and paid stay";
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "items_added");
    // The amount in the entry is the worth of the added lines alone, 1,400 + 2,500, not the new
    // subtotal. A weighed line is described by its weight, the others by their count.
    EXPECT_EQ(entries[0].details, "Added 2 x Shirt, 2.5 kg Duvet (₦3,900) to #0007");
    EXPECT_EQ(entries[0].userId, std::optional<std::string>("user-2"));
    EXPECT_EQ(notices, (std::vector<sql::TableSet>{{"activity_log", "order_items", "orders"}}));
}

TEST_F(OrderCreationDb, AnOrderNoLongerOpenTakesNoLines)
{
    // The collection time decides, not the stage: "ready" with a time is refused, "collected"
    // without one is accepted. A refusal comes back as text to show to the user and not as an
    // exception, and then no ids are returned, no notice is raised and no row changes.
    struct Case {
        const char* name;
        StoredOrder order;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases = {
        {"cancelled", {.status = "cancelled"}, "This order was cancelled, so nothing can be added to it."},
        {"collected", {.status = "collected", .collected = true},
         "This order was already collected, so nothing can be added to it. Start a new order."},
        {"released before its last stage", {.status = "ready", .collected = true},
         "This order was already collected, so nothing can be added to it. Start a new order."},
        {"a package sale waits for no collection", {.status = "collected"}, none},
        {"in the shop", {.status = "ready"}, none},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto id = run([&](sql::Connection& c) { return addStoredOrder(c, tc.order); });
        // Taken anew for each case, after its order has been stored, because the cases share the
        // database and the accepted ones change it.
        const auto before = run([](sql::Connection& c) { return test::snapshotDatabase(c); });
        const auto r = run([&](sql::Connection& c) {
            auto added = addItemsToOrder(c, id, {clothes("Shirt", 700)}, "user-1");
            return std::pair{added, c.takeNotices()};
        });
        EXPECT_EQ(r.first.refusal, tc.refusal);
        if (tc.refusal) {
            EXPECT_TRUE(r.first.ids.empty());
            EXPECT_TRUE(r.second.empty());
            EXPECT_EQ(run([](sql::Connection& c) { return test::snapshotDatabase(c); }), before);
        } else {
            EXPECT_EQ(r.first.ids.size(), 1u);
        }
    }
}

TEST_F(OrderCreationDb, AddingToAMissingOrderOrPastTheRangeFailsWithNothingWritten)
{
    const auto id = run([](sql::Connection& c) {
        const auto id = addStoredOrder(c, {});
        // Just 10 below the limit, so a shirt at 700 is harmless as a line and overflows when
        // added to the stored subtotal. A missing order is also reported by an exception, unlike a
        // closed one, which is a normal answer. The single snapshot at the end covers both
        // failures.
        c.execute("UPDATE orders SET subtotal = ? WHERE id = ?", {kMax - 10, id});
        return id;
    });
    const auto before = run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    EXPECT_THROW(run([&](sql::Connection& c) { return addItemsToOrder(c, id, {clothes("Shirt", 700)}, none); }),
                 MoneyOverflowError);
    EXPECT_THROW(run([&](sql::Connection& c) { return addItemsToOrder(c, "no-such-order", {clothes("Shirt", 7)}, none); }),
                 std::runtime_error);
    EXPECT_EQ(run([](sql::Connection& c) { return test::snapshotDatabase(c); }), before);
}

} // namespace
