#include "database/app_database.h"
#include "database/tables/all_tables.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using namespace vp::db;
using vp::sql::ColumnValues;
using vp::sql::Connection;
using vp::sql::DateTime;
using vp::sql::SqlError;
using vp::sql::SqlValue;
using vp::sql::Value;
using vp::test::await;

constexpr const char* kRequired = "This value was required, but isn't present";
constexpr const char* kNotNullable =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";

// 2024-05-06 11:00:00.250 UTC: the quarter second must not reach the stored times.
constexpr std::int64_t kNowMs = 1714993200250;
const DateTime kNow = DateTime::fromSeconds(1714993200);
const DateTime kDue = DateTime::fromSeconds(1715166000);

std::int64_t rowCount(Connection& c, const std::string& table)
{
    return c.query("SELECT COUNT(*) FROM " + vp::sql::quoteIdentifier(table)).at(0).integer(0);
}

// A version-7 id made by the pinned clock: its first twelve hexadecimal digits are that
// millisecond.
void expectNewId(const std::string& id)
{
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(id.substr(0, 13), "018f4d8f-7c7a") << id;
    EXPECT_EQ(id[14], '7') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
}

CustomersCompanion customer(std::string name, std::string phone)
{
    CustomersCompanion c;
    c.name = std::move(name);
    c.phone = std::move(phone);
    return c;
}

class Companions : public ::testing::Test, public vp::test::DatabaseFixture {
protected:
    Companions() : DatabaseFixture(kNowMs) {}
};

TEST_F(Companions, RefusedInsertsListEveryMissingColumnAndWriteNothing)
{
    CustomersCompanion noPhone;
    noPhone.name = std::string("Ada");

    PackagesCompanion bare;
    bare.days = std::int64_t{10};

    OrdersCompanion noDue;
    noDue.number = std::string("0001");
    noDue.customerId = std::string("c1");
    noDue.subtotal = std::int64_t{5000};
    noDue.total = std::int64_t{5000};

    OrderItemsCompanion noTag;
    noTag.orderId = std::string("o1");
    noTag.itemName = std::string("Shirt");
    noTag.serviceName = std::string("Wash & iron");
    noTag.qty = std::int64_t{2};
    noTag.unitPrice = std::int64_t{500};

    UsersCompanion noSalt;
    noSalt.name = std::string("Ada");
    noSalt.role = std::string("owner");
    noSalt.pinHash = std::string("hash");

    CustomerPackagesCompanion onlyCustomer;
    onlyCustomer.customerId = std::string("c1");

    SettingsCompanion onlyKey;
    onlyKey.key = std::string("paper");

    struct Case {
        const char* what;
        const char* table;
        std::function<void(Connection&)> write;
        std::string valueSet;
        std::string failures;
    };
    const std::vector<Case> cases{
        {"customer without phone", "customers",
         [=](Connection& c) { c.insertReturning(noPhone); },
         "CustomersCompanion(id: Value.absent(), createdAt: Value.absent(), updatedAt: Value.absent(), "
         "deviceId: Value.absent(), branchId: Value.absent(), deletedAt: Value.absent(), name: Value(Ada), "
         "phone: Value.absent(), email: Value.absent(), address: Value.absent(), notes: Value.absent(), "
         "preferences: Value.absent(), rowid: Value.absent())",
         "\u2022 phone: This value was required, but isn't present\n"},
        {"package without name, price and contents", "packages", [=](Connection& c) { c.insert(bare); },
         vp::sql::toText(bare),
         "\u2022 name: This value was required, but isn't present\n"
         "\u2022 price: This value was required, but isn't present\n"
         "\u2022 contents: This value was required, but isn't present\n"},
        {"order without due_at", "orders", [=](Connection& c) { c.insert(noDue); }, vp::sql::toText(noDue),
         "\u2022 dueAt: This value was required, but isn't present\n"},
        {"order line without tag_no", "order_items", [=](Connection& c) { c.insert(noTag); },
         vp::sql::toText(noTag), "\u2022 tagNo: This value was required, but isn't present\n"},
        {"user without pin_salt", "users", [=](Connection& c) { c.insert(noSalt); }, vp::sql::toText(noSalt),
         "\u2022 pinSalt: This value was required, but isn't present\n"},
        {"customer package with only its customer", "customer_packages",
         [=](Connection& c) { c.insert(onlyCustomer); }, vp::sql::toText(onlyCustomer),
         "\u2022 name: This value was required, but isn't present\n"
         "\u2022 price: This value was required, but isn't present\n"
         "\u2022 startsAt: This value was required, but isn't present\n"
         "\u2022 endsAt: This value was required, but isn't present\n"
         "\u2022 contents: This value was required, but isn't present\n"},
        {"setting without value, through the upsert", "settings",
         [=](Connection& c) { c.insertOnConflictUpdate(onlyKey); }, vp::sql::toText(onlyKey),
         "\u2022 value: This value was required, but isn't present\n"},
    };

    for (const auto& tc : cases) {
        auto [before, message, after] = run([&tc](Connection& c) {
            const std::int64_t n = rowCount(c, tc.table);
            std::string what = "nothing thrown";
            try {
                tc.write(c);
            } catch (const vp::sql::InvalidDataError& e) {
                what = e.what();
            }
            return std::make_tuple(n, what, rowCount(c, tc.table));
        });
        EXPECT_EQ(message, "Sorry, " + tc.valueSet + " cannot be used for that because: \n" + tc.failures)
            << tc.what;
        EXPECT_EQ(after, before) << tc.what;
    }
}

TEST(CompanionIntegrity, NullInANotNullColumnIsRefusedOnInsertAndUpdate)
{
    // Typed value sets cannot even hold such a null; the check guards every other column map.
    static_assert(!std::is_constructible_v<decltype(CustomersCompanion::phone), std::nullopt_t>);
    static_assert(!std::is_constructible_v<decltype(PackagesCompanion::days), std::nullopt_t>);
    static_assert(std::is_constructible_v<decltype(PackagesCompanion::note), std::nullopt_t>);

    auto withNull = [](ColumnValues values, const vp::sql::TableDef& t, const char* column) {
        values.push_back({t.column(column), SqlValue{}});
        return values;
    };
    CustomersCompanion named;
    named.name = std::string("Ada");
    PackagesCompanion complete;
    complete.name = std::string("Weekly");
    complete.price = std::int64_t{20000};
    complete.contents = std::string("[]");
    SettingsCompanion keyed;
    keyed.key = std::string("paper");

    using Failures = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        const vp::sql::TableDef& table;
        ColumnValues values;
        bool inserting;
        Failures expected;
    };
    const std::vector<Case> cases{
        {"customer phone given as null", Customer::table(),
         withNull(vp::sql::columnValues(named), Customer::table(), "phone"), true, {{"phone", kNotNullable}}},
        {"customer name missing and phone null, in column order", Customer::table(),
         withNull({}, Customer::table(), "phone"), true, {{"name", kRequired}, {"phone", kNotNullable}}},
        {"package days null on insert", Package::table(),
         withNull(vp::sql::columnValues(complete), Package::table(), "days"), true, {{"days", kNotNullable}}},
        {"package days null on update", Package::table(), withNull({}, Package::table(), "days"), false,
         {{"days", kNotNullable}}},
        {"package note null", Package::table(),
         withNull(vp::sql::columnValues(complete), Package::table(), "note"), true, {}},
        {"setting value null", Setting::table(),
         withNull(vp::sql::columnValues(keyed), Setting::table(), "value"), true, {{"value", kNotNullable}}},
    };
    for (const auto& c : cases) {
        Failures got;
        for (const auto& f : vp::sql::checkIntegrity(c.table, c.values, c.inserting))
            got.emplace_back(f.field, f.message);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(Companions, UpdatesRequireNothingAndLeaveAbsentColumnsAsStored)
{
    const DateTime later = DateTime::fromSeconds(1715000000);
    auto [customerBefore, customerAfter, orderBefore, orderAfter, packageBefore, packageAfter] =
        run([later](Connection& c) {
            CustomersCompanion full = customer("Ada", "2348012345678");
            full.email = std::optional<std::string>("ada@example.com");
            full.notes = std::optional<std::string>("Ring first");
            const Customer cu = c.insertReturning(full);

            OrdersCompanion o = OrdersCompanion::insert("A0001", cu.id, kDue, 5000, 4500);
            o.express = true;
            o.discount = std::int64_t{500};
            o.notes = std::optional<std::string>("Light starch");
            o.createdBy = std::optional<std::string>("u1");
            o.orderType = std::string("pickup");
            o.revision = std::int64_t{3};
            o.collectedName = std::optional<std::string>("Bola");
            const Order order = c.insertReturning(o);

            CustomerPackagesCompanion p =
                CustomerPackagesCompanion::insert(cu.id, "Weekly", 20000, kNow, kDue, R"([{"n":10}])");
            p.orderId = std::optional<std::string>(order.id);
            const CustomerPackage pkg = c.insertReturning(p);

            CustomersCompanion touch;
            touch.updatedAt = later;
            EXPECT_EQ(c.update(touch, "id = ?", {cu.id}), 1);

            OrdersCompanion ready;
            ready.status = std::string("ready");
            ready.updatedAt = later;
            EXPECT_EQ(c.update(ready, "id = ?", {order.id}), 1);

            CustomerPackagesCompanion close;
            close.closedAt = std::optional<DateTime>(later);
            close.updatedAt = later;
            EXPECT_EQ(c.update(close, "id = ?", {pkg.id}), 1);

            return std::make_tuple(cu, *c.selectOne<Customer>("WHERE id = ?", {cu.id}), order,
                                   *c.selectOne<Order>("WHERE id = ?", {order.id}), pkg,
                                   *c.selectOne<CustomerPackage>("WHERE id = ?", {pkg.id}));
        });

    Customer expectedCustomer = customerBefore;
    expectedCustomer.updatedAt = later;
    EXPECT_EQ(vp::sql::toText(customerAfter), vp::sql::toText(expectedCustomer));

    Order expectedOrder = orderBefore;
    expectedOrder.status = "ready";
    expectedOrder.updatedAt = later;
    EXPECT_EQ(vp::sql::toText(orderAfter), vp::sql::toText(expectedOrder));
    EXPECT_EQ(orderAfter.collectedName, std::optional<std::string>("Bola"));

    CustomerPackage expectedPackage = packageBefore;
    expectedPackage.closedAt = later;
    expectedPackage.updatedAt = later;
    EXPECT_EQ(vp::sql::toText(packageAfter), vp::sql::toText(expectedPackage));
}

TEST_F(Companions, PresentNullClearsANullableColumn)
{
    auto [stored, cleared] = run([](Connection& c) {
        UsersCompanion u = UsersCompanion::insert("Ada", "owner", "hash", "salt");
        u.signature = std::optional<std::string>("iVBORw0KGgo=");
        const User user = c.insertReturning(u);
        UsersCompanion clear;
        clear.signature = std::optional<std::string>();
        clear.updatedAt = DateTime::fromSeconds(1715000000);
        c.update(clear, "id = ?", {user.id});
        return std::make_tuple(user, *c.selectOne<User>("WHERE id = ?", {user.id}));
    });
    EXPECT_EQ(stored.signature, std::optional<std::string>("iVBORw0KGgo="));
    EXPECT_EQ(cleared.signature, std::nullopt);
    EXPECT_EQ(cleared.pinHash, "hash");
}

TEST_F(Companions, InsertFormsLeaveTheRestToTheColumnDefaults)
{
    auto [service, garment, order, package, user, drafted] = run([](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        PackagesCompanion p;
        p.name = std::string("Weekly");
        p.price = std::int64_t{20000};
        p.contents = std::string(R"([{"n":10}])");
        return std::make_tuple(c.insertReturning(ServicesCompanion::insert("Dry clean")),
                               c.insertReturning(GarmentTypesCompanion::insert("Agbada")),
                               c.insertReturning(OrdersCompanion::insert("0001", cu.id, kDue, 5000, 5000)),
                               c.insertReturning(p),
                               c.insertReturning(UsersCompanion::insert("Ada", "owner", "hash", "salt")),
                               c.insertReturning(OrderDraftsCompanion::insert("{}")));
    });

    expectNewId(service.id);
    EXPECT_EQ(vp::sql::toText(service),
              vp::sql::toText(Service{.id = service.id, .createdAt = kNow, .updatedAt = kNow,
                                      .name = "Dry clean", .turnaroundHours = 48, .expressHours = 24,
                                      .sort = 0}));

    expectNewId(garment.id);
    EXPECT_EQ(vp::sql::toText(garment),
              vp::sql::toText(GarmentType{.id = garment.id, .createdAt = kNow, .updatedAt = kNow,
                                          .name = "Agbada", .category = "Clothes", .sort = 0,
                                          .active = true, .perKg = false}));

    expectNewId(order.id);
    EXPECT_EQ(vp::sql::toText(order),
              vp::sql::toText(Order{.id = order.id, .createdAt = kNow, .updatedAt = kNow,
                                    .number = "0001", .customerId = order.customerId, .status = "received",
                                    .express = false, .receivedAt = kNow, .dueAt = kDue, .subtotal = 5000,
                                    .discount = 0, .total = 5000, .paid = 0, .revision = 0,
                                    .orderType = "walkin"}));

    expectNewId(package.id);
    EXPECT_EQ(vp::sql::toText(package),
              vp::sql::toText(Package{.id = package.id, .createdAt = kNow, .updatedAt = kNow,
                                      .name = "Weekly", .price = 20000, .days = 30,
                                      .contents = R"([{"n":10}])", .services = "[]", .pickups = 0,
                                      .deliveries = 0, .active = true, .sort = 0}));

    expectNewId(user.id);
    EXPECT_EQ(vp::sql::toJson(user).dump(),
              vp::sql::toJson(User{.id = user.id, .createdAt = kNow, .updatedAt = kNow, .name = "Ada",
                                   .role = "owner", .pinHash = "hash", .pinSalt = "salt", .active = true})
                  .dump());

    expectNewId(drafted.id);
    EXPECT_EQ(drafted.createdAt, kNow);
}

TEST_F(Companions, ActivityKeepsAGivenIdAndOtherwiseGetsANewOne)
{
    auto [plain, signIn, storedTimes] = run([](Connection& c) {
        ActivityLogCompanion withId = ActivityLogCompanion::insert("sign_in", "Ada signed in");
        withId.id = std::string("si_0190abcd");
        const Activity a = c.insertReturning(ActivityLogCompanion::insert("note", "Called the customer"));
        const Activity b = c.insertReturning(withId);
        const auto raw = c.query("SELECT created_at, updated_at FROM activity_log WHERE id = ?", {a.id});
        return std::make_tuple(a, b, std::make_pair(raw.at(0).at(0), raw.at(0).at(1)));
    });
    expectNewId(plain.id);
    EXPECT_EQ(plain.orderId, std::nullopt);
    EXPECT_EQ(plain.userId, std::nullopt);
    EXPECT_EQ(plain.createdAt, kNow);
    EXPECT_EQ(plain.updatedAt, kNow);
    // Whole seconds in the file, the quarter second of the clock dropped.
    EXPECT_EQ(storedTimes.first, SqlValue(std::int64_t{1714993200}));
    EXPECT_EQ(storedTimes.second, SqlValue(std::int64_t{1714993200}));
    EXPECT_EQ(signIn.id, "si_0190abcd");
    EXPECT_EQ(signIn.details, "Ada signed in");
}

TEST_F(Companions, PricesGetNewIdsAndOneRowPerItemAndService)
{
    auto [first, second, plainInsertFailed, addedBeforeRefusal, addedAfterRefusal, addedInAll, revived] =
        run([](Connection& c) {
        const std::int64_t seeded = rowCount(c, "prices");
        const auto shirt = c.insertReturning(GarmentTypesCompanion::insert("Shirt"));
        const auto trouser = c.insertReturning(GarmentTypesCompanion::insert("Trouser"));
        const auto wash = c.insertReturning(ServicesCompanion::insert("Wash & iron"));
        const Price p1 = c.insertReturning(PricesCompanion::insert(shirt.id, wash.id, 500, 750));
        const Price p2 = c.insertReturning(PricesCompanion::insert(trouser.id, wash.id, 600, 900));

        PricesCompanion remove;
        remove.deletedAt = std::optional<DateTime>(kNow);
        remove.updatedAt = kNow;
        c.update(remove, "id = ?", {p1.id});

        const std::int64_t beforeRefusal = rowCount(c, "prices") - seeded;
        bool failed = false;
        try {
            c.insert(PricesCompanion::insert(shirt.id, wash.id, 800, 1200));
        } catch (const SqlError&) {
            failed = true;
        }
        const std::int64_t afterRefusal = rowCount(c, "prices") - seeded;

        PricesCompanion set = PricesCompanion::insert(shirt.id, wash.id, 800, 1200);
        set.deletedAt = std::optional<DateTime>();
        set.updatedAt = DateTime::fromSeconds(1715000000);
        c.insertOnConflictUpdate(set, {"garment_type_id", "service_id"});
        return std::make_tuple(p1, p2, failed, beforeRefusal, afterRefusal, rowCount(c, "prices") - seeded,
                               *c.selectOne<Price>("WHERE garment_type_id = ? AND service_id = ?",
                                                   {shirt.id, wash.id}));
        });
    expectNewId(first.id);
    expectNewId(second.id);
    EXPECT_NE(first.id, second.id);

    EXPECT_TRUE(plainInsertFailed) << "a second price for a removed pair";
    EXPECT_EQ(addedBeforeRefusal, 2);
    EXPECT_EQ(addedAfterRefusal, 2);

    EXPECT_EQ(addedInAll, 2) << "the upsert revived the removed row instead of adding one";
    Price expected = first;
    expected.normal = 800;
    expected.express = 1200;
    expected.updatedAt = DateTime::fromSeconds(1715000000);
    expected.deletedAt = std::nullopt;
    EXPECT_EQ(vp::sql::toText(revived), vp::sql::toText(expected));
}

TEST_F(Companions, WholeRowWithNullFieldsInsertsThoseAsNull)
{
    const Customer row{.id = "c-1", .createdAt = kNow, .updatedAt = kNow, .name = "Ada",
                       .phone = "2348012345678", .email = std::nullopt, .address = std::string()};
    auto [stored, raw] = run([row](Connection& c) {
        c.insert(row);
        return std::make_tuple(
            *c.selectOne<Customer>("WHERE id = ?", {row.id}),
            c.query("SELECT email IS NULL, address IS NULL FROM customers WHERE id = ?", {row.id}).at(0));
    });
    EXPECT_EQ(stored, row);
    EXPECT_EQ(raw.integer(0), 1) << "email";
    EXPECT_EQ(raw.integer(1), 0) << "address stored as the empty text";
}

TEST_F(Companions, ReferencesAreEnforcedOnlyWhereDeclared)
{
    struct Case {
        const char* what;
        const char* table;
        std::function<void(Connection&, const Order&)> write;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"payment naming a missing order", "payments",
         [](Connection& c, const Order&) { c.insert(PaymentsCompanion::insert("no-such-order", "cash", 1000)); },
         false},
        {"order naming a missing customer", "orders",
         [](Connection& c, const Order&) {
             c.insert(OrdersCompanion::insert("0002", "no-such-customer", kDue, 100, 100));
         },
         false},
        {"price naming a missing item", "prices",
         [](Connection& c, const Order&) {
             const auto wash = c.insertReturning(ServicesCompanion::insert("Wash"));
             c.insert(PricesCompanion::insert("no-such-item", wash.id, 100, 150));
         },
         false},
        {"line naming a missing item and service", "order_items",
         [](Connection& c, const Order& o) {
             OrderItemsCompanion line = OrderItemsCompanion::insert(o.id, "Shirt", "Wash", 1, 500, "0001-1");
             line.garmentTypeId = std::optional<std::string>("no-such-item");
             line.serviceId = std::optional<std::string>("no-such-service");
             c.insert(line);
         },
         true},
        {"customer package naming missing rows", "customer_packages",
         [](Connection& c, const Order&) {
             CustomerPackagesCompanion p =
                 CustomerPackagesCompanion::insert("no-such-customer", "Weekly", 100, kNow, kDue, "[]");
             p.orderId = std::optional<std::string>("no-such-order");
             p.packageId = std::optional<std::string>("no-such-package");
             c.insert(p);
         },
         true},
    };
    const Order order = run([](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        return c.insertReturning(OrdersCompanion::insert("0001", cu.id, kDue, 500, 500));
    });
    for (const auto& tc : cases) {
        auto [before, error, after] = run([&tc, &order](Connection& c) {
            const std::int64_t n = rowCount(c, tc.table);
            std::string err;
            try {
                tc.write(c, order);
            } catch (const SqlError& e) {
                err = e.what();
            }
            return std::make_tuple(n, err, rowCount(c, tc.table));
        });
        if (tc.accepted) {
            EXPECT_EQ(error, "") << tc.what;
            EXPECT_EQ(after, before + 1) << tc.what;
        } else {
            EXPECT_EQ(error, "FOREIGN KEY constraint failed") << tc.what;
            EXPECT_EQ(after, before) << tc.what;
        }
    }
}

TEST_F(Companions, YesNoColumnsRefuseAnythingButZeroAndOne)
{
    auto ids = run([](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        PackagesCompanion p;
        p.name = std::string("Weekly");
        p.price = std::int64_t{100};
        p.contents = std::string("[]");
        return std::vector<std::string>{
            c.insertReturning(GarmentTypesCompanion::insert("Shirt")).id,
            c.insertReturning(p).id,
            c.insertReturning(UsersCompanion::insert("Ada", "owner", "h", "s")).id,
            c.insertReturning(OrdersCompanion::insert("0001", cu.id, kDue, 1, 1)).id,
        };
    });
    struct Case {
        const char* table;
        const char* column;
        SqlValue id;
    };
    const std::vector<Case> cases{
        {"garment_types", "active", ids[0]}, {"garment_types", "per_kg", ids[0]},
        {"packages", "active", ids[1]},      {"users", "active", ids[2]},
        {"orders", "express", ids[3]},       {"sync_state", "enabled", std::int64_t{1}},
    };
    for (const auto& tc : cases) {
        const std::string col = vp::sql::quoteIdentifier(tc.column);
        const std::string table = vp::sql::quoteIdentifier(tc.table);
        auto [error, value] = run([&](Connection& c) {
            std::string err;
            try {
                c.execute("UPDATE " + table + " SET " + col + " = 2 WHERE id = ?", {tc.id});
            } catch (const SqlError& e) {
                err = e.what();
            }
            return std::make_pair(err, c.query("SELECT " + col + " FROM " + table + " WHERE id = ?", {tc.id})
                                           .at(0)
                                           .integer(0));
        });
        EXPECT_NE(error.find("CHECK constraint failed"), std::string::npos)
            << tc.table << "." << tc.column << ": " << error;
        EXPECT_TRUE(value == 0 || value == 1) << tc.table << "." << tc.column << " holds " << value;
    }
}

TEST_F(Companions, PackageCopyStoresTheSameValueSetUnderAnotherId)
{
    PackagesCompanion p;
    p.id = std::string("old");
    p.name = std::string("Weekly");
    p.price = std::int64_t{20000};
    p.note = std::optional<std::string>();
    p.contents = std::string(R"([{"n":10}])");
    p.active = false;
    p.updatedAt = kNow;
    // days, services, pickups, deliveries and deletedAt stay absent.

    const PackagesCompanion copy = p.copyWith("new");
    std::string expectedText = vp::sql::toText(p);
    expectedText.replace(expectedText.find("id: Value(old)"), 14, "id: Value(new)");
    EXPECT_EQ(vp::sql::toText(copy), expectedText);
    EXPECT_EQ(p.id.value(), "old") << "the original is left as it was";

    PackagesCompanion withoutId = p;
    withoutId.id = Value<std::string>::absent();
    EXPECT_EQ(vp::sql::toText(withoutId.copyWith("fresh")),
              vp::sql::toText([&] {
                  PackagesCompanion e = p;
                  e.id = std::string("fresh");
                  return e;
              }()));

    const Package stored = run([copy](Connection& c) { return c.insertReturning(copy); });
    EXPECT_EQ(stored.id, "new");
    EXPECT_EQ(stored.days, 30) << "an absent slot still takes its default";
    EXPECT_FALSE(stored.active);
}

TEST(CompanionUserCopy, SignatureIsReplacedOnlyWhenGiven)
{
    const User u{.id = "u1", .createdAt = kNow, .updatedAt = kNow, .name = "Ada", .role = "owner",
                 .pinHash = "hash", .pinSalt = "salt", .active = true,
                 .signature = std::optional<std::string>("iVBORw0KGgo=")};

    const User same = u.copyWith(Value<std::optional<std::string>>::absent());
    EXPECT_EQ(same, u);
    EXPECT_EQ(vp::sql::hashRow(same), vp::sql::hashRow(u));

    User unsigned_ = u;
    unsigned_.signature = std::nullopt;
    EXPECT_EQ(u.copyWith(std::optional<std::string>()), unsigned_);

    User resigned = u;
    resigned.signature = std::optional<std::string>("AAAA");
    EXPECT_EQ(u.copyWith(std::string("AAAA")), resigned);
}

TEST(CompanionTableObjects, IdentityIsTableAliasAndDatabase)
{
    vp::test::TempDir tmpA, tmpB;
    AppDatabase dbA(tmpA.paths());
    AppDatabase dbB(tmpB.paths());

    const auto customers = dbA.table(Customer::table());
    const auto again = dbA.table(Customer::table());
    EXPECT_EQ(customers, again);
    EXPECT_EQ(customers.hash(), again.hash());
    EXPECT_EQ(customers.columnTableName(), "customers");

    const auto excluded = customers.withAlias("excluded");
    EXPECT_NE(excluded, customers);
    EXPECT_NE(excluded, again);
    EXPECT_EQ(excluded, again.withAlias("excluded"));
    EXPECT_EQ(excluded.hash(), again.withAlias("excluded").hash());
    EXPECT_EQ(excluded.tableName(), "customers");
    EXPECT_EQ(excluded.aliasedName(), "excluded");
    EXPECT_EQ(excluded.columnTableName(), "excluded");

    EXPECT_NE(customers, dbB.table(Customer::table())) << "another database";
    EXPECT_NE(customers, dbA.table(Service::table())) << "another table";

    const auto first = dbA.allTableObjects();
    const auto second = dbA.allTableObjects();
    std::vector<std::string> names;
    for (const auto& t : first)
        names.push_back(t.tableName());
    EXPECT_EQ(names, (std::vector<std::string>{"customers", "services", "garment_types", "prices", "orders",
                                               "order_items", "payments", "packages", "customer_packages",
                                               "users", "order_drafts", "activity_log", "sync_outbox",
                                               "sync_state", "settings"}));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], customers);
}

} // namespace
