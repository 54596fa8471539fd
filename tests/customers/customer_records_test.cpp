/*
 * Tests searching, looking up and saving customers, and the providers that follow those reads.
 * Rows are mostly stored straight into the table, past the checks made on saving, which allows
 * states that a save would refuse, such as two customers with one number. Small helpers then run
 * each customer function inside one query and return its result. A refused save comes back as a
 * value naming the field and the message, while an edit of an unknown id throws. The current
 * country is set before each test, because it decides how a typed phone becomes the stored one.
 */
#include "customers/customer_providers.h"
#include "customers/customer_records.h"

#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using customers::CustomerDetails;
using customers::CustomerField;
using customers::CustomerRefusal;
using customers::CustomerSaveResult;
using sql::DateTime;
using vp::test::pumpUntil;

using Names = std::vector<std::string>;
constexpr std::nullopt_t none = std::nullopt;

struct Stored {
    std::string name;
    std::string phone;
    bool removed = false;
};

// Keeps the order of the rows, so comparing the names also checks the sorting.
Names namesOf(const std::vector<db::Customer>& rows)
{
    Names names;
    for (const auto& row : rows)
        names.push_back(row.name);
    return names;
}

class CustomerRecordsTest : public ::testing::Test {
protected:
    // With Nigeria current, a typed 0803 123 4567 is compared as 2348031234567: the leading zero
    // gives way to 234. The expected matches and the wording of the phone refusals depend on this.
    void SetUp() override { shell::setCurrentCountry(shell::findCountry(std::string("NG"))); }

    // Stores the customers in the order given; returns their ids.
    std::vector<std::string> store(const std::vector<Stored>& customers)
    {
        // Inserts the phone as given, with no check for validity or for another holder. The ids
        // come back in the order of the input, so ids[1] belongs to the second customer.
        return app.query<std::vector<std::string>>([customers](sql::Connection& c) {
            std::vector<std::string> ids;
            for (const auto& s : customers) {
                db::CustomersCompanion row;
                row.name = s.name;
                row.phone = s.phone;
                if (s.removed)
                    row.deletedAt = DateTime::fromSeconds(1000);
                ids.push_back(c.insertReturning(row).id);
            }
            return ids;
        });
    }

    Names search(const std::string& text)
    {
        return namesOf(app.query<std::vector<db::Customer>>(
            [text](sql::Connection& c) { return customers::searchCustomers(c, text); }));
    }

    // An id of none adds a customer; any other id edits the row that has it. The result holds
    // either the saved row or a refusal, and the tests check which one before reading it.
    CustomerSaveResult save(const std::optional<std::string>& id, const CustomerDetails& typed)
    {
        return app.query<CustomerSaveResult>(
            [id, typed](sql::Connection& c) { return customers::saveCustomer(c, id, typed); });
    }

    // The customer with the id in except is passed over, which is how an edit can ask whether
    // anyone else holds the number.
    std::optional<db::Customer> byPhone(const std::string& phone, const std::optional<std::string>& except = none)
    {
        return app.query<std::optional<db::Customer>>(
            [phone, except](sql::Connection& c) { return customers::findCustomerByPhone(c, phone, except); });
    }

    // Reads the table without a filter, removed customers included, so a comparison before and
    // after covers every row. The order by name makes the two lists comparable.
    std::vector<db::Customer> all()
    {
        return app.query<std::vector<db::Customer>>(
            [](sql::Connection& c) { return c.select<db::Customer>("ORDER BY name"); });
    }

    // Declared before app, so it is built first and destroyed last. Both are in place before SetUp
    // changes the current country, a setting that lives outside this fixture.
    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
};

TEST_F(CustomerRecordsTest, SearchMatchesNamesInAnyCaseAndPhonesFromThreeDigits)
{
    // Many rows are near misses. Club 500 would match 50% if the sign were a wildcard, and AxB
    // Stores would match a_b. Ned Uko's number holds 803 in the middle, so 0803 finds it but +234
    // 803, matched from the start, does not. Removed Nedu fits the name searches, "removed" and
    // 0803777, and must be absent from all of them.
    store({
        {"Nedu Obi", "2348031234567"},
        {"Chinedum Ade", "2348059998888"},
        {"Ifenedu", "2347012345678"},
        {"NEDU Kalu", "2348121112233"},
        {"Ned Uko", "2348180312222"},
        {"Room 12 Hotel", "2349099990000"},
        {"Kemi", "2349012000000"},
        {"50% Off Ltd", "2349011110000"},
        {"Club 500", "2349011110001"},
        {"A_B Stores", "2349022220000"},
        {"AxB Stores", "2349033330000"},
        {"Back\\slash", "2349044440000"},
        {"Removed Nedu", "2348037777777", true},
        {"Shop 080", "2349055550000"},
    });
    struct Case {
        const char* text;
        Names found;
    };
    // Expected names are in full result order. In byte order a space sorts before a letter, which
    // puts Ned Uko ahead of Nedu Obi, and the capital E puts NEDU Kalu ahead of Nedu Obi.
    const std::vector<Case> cases = {
        // Start, middle and end of a name, any case; upper-case letters sort first.
        {"nedu", {"Chinedum Ade", "Ifenedu", "NEDU Kalu", "Nedu Obi"}},
        {"  NEDU  ", {"Chinedum Ade", "Ifenedu", "NEDU Kalu", "Nedu Obi"}},
        {"NeDu", {"Chinedum Ade", "Ifenedu", "NEDU Kalu", "Nedu Obi"}},
        // 080 leaves two digits after the trunk zero: names only.
        {"080", {"Shop 080"}},
        // 0803 is 803 inside stored numbers.
        {"0803", {"Ned Uko", "Nedu Obi"}},
        // A short text with the code is the start of a stored number: the code stays.
        {"+234 803", {"Nedu Obi"}},
        {"+234 803 123 4567", {"Nedu Obi"}},
        // Two digits look at names only; Kemi's number holds 12 too.
        {"12", {"Room 12 Hotel"}},
        // What a user types is matched as it stands, wildcards included.
        {"50%", {"50% Off Ltd"}},
        {"%", {"50% Off Ltd"}},
        {"a_b", {"A_B Stores"}},
        {"_", {"A_B Stores"}},
        {"k\\s", {"Back\\slash"}},
        {"removed", {}},
        {"0803777", {}},
        {"nobody", {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        EXPECT_EQ(search(tc.text), tc.found);
    }
}

TEST_F(CustomerRecordsTest, ABlankSearchListsTheFirstTwoHundredByName)
{
    std::vector<Stored> many;
    // Stored backwards, so the insertion order alone gives the wrong list.
    for (int i = 249; i >= 0; --i) {
        char name[32];
        // Three padded digits make the text order equal the number order. Without them, Customer
        // 10 would sort before Customer 9 and the expected first 200 would be wrong.
        std::snprintf(name, sizeof name, "Customer %03d", i);
        // Gives every customer a different 13-digit number, for example 2348010000249 for i = 249.
        many.push_back({name, "23480" + std::to_string(10000000 + i)});
    }
    // Sorts ahead of every Customer row. If removed rows were counted before the limit is applied,
    // this one would take a place and push Customer 199 out.
    many.push_back({"Aaron Removed", "2348099999999", true});
    store(many);
    Names first200;
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Customer %03d", i);
        first200.push_back(name);
    }
    // The last text isn't blank: it matches all 250 live names, which shows that the limit of 200
    // holds for a real search too.
    for (const char* text : {"", "   ", "customer"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(search(text), first200);
    }
}

TEST_F(CustomerRecordsTest, FindByPhoneSkipsRemovedCustomersAndNamesTheFirstOfSeveralHolders)
{
    const auto ids = store({
        {"Zainab", "2348031234567"},
        {"Bola", "2348031234567"},
        {"Ada Removed", "2348031234567", true},
        {"Ade", "2348059998888"},
    });
    ASSERT_TRUE(byPhone("2348031234567"));
    // Zainab was stored first and Ada Removed comes first by name, so Bola is the answer only if
    // removed rows are skipped and the rest are ordered by name.
    EXPECT_EQ(byPhone("2348031234567")->name, "Bola");
    // With Bola excepted, the other holder of the number is found. On the next line, excepting the
    // sole holder leaves nobody.
    EXPECT_EQ(byPhone("2348031234567", ids[1])->name, "Zainab");
    EXPECT_EQ(byPhone("2348059998888", ids[3]), none);
    EXPECT_EQ(byPhone("8031234567"), none);  // stored numbers match exactly, not inside
    EXPECT_EQ(byPhone("2348037777777"), none);

    // A removed customer is still read by id.
    const auto removed = app.query<std::optional<db::Customer>>(
        [id = ids[2]](sql::Connection& c) { return customers::getCustomer(c, id); });
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->name, "Ada Removed");
}

TEST_F(CustomerRecordsTest, SavingStoresTrimmedTextsAndTheStoredPhone)
{
    // The number carries its own country code, so it is kept as a 44 number although Nigeria is
    // current; the plus and the spaces are dropped. Texts are trimmed at both ends, and an
    // optional one with nothing left is stored as none, not as an empty string.
    const auto added = save(none, {.name = "  Ada Obi ",
                                   .phone = "+44 7700 900123",
                                   .email = "   ",
                                   .address = " 4 Allen Avenue ",
                                   .notes = "",
                                   .preferences = " light starch"});
    ASSERT_FALSE(added.refusal);
    ASSERT_TRUE(added.saved);
    const db::Customer ada = *added.saved;
    EXPECT_FALSE(ada.id.empty());
    EXPECT_EQ(ada.name, "Ada Obi");
    EXPECT_EQ(ada.phone, "447700900123");
    EXPECT_EQ(ada.email, none);
    EXPECT_EQ(ada.address, std::optional<std::string>("4 Allen Avenue"));
    EXPECT_EQ(ada.notes, none);
    EXPECT_EQ(ada.preferences, std::optional<std::string>("light starch"));
    // The clock counts in milliseconds and the column is compared in whole seconds, hence the
    // division.
    EXPECT_EQ(ada.createdAt.seconds(), app.clock.nowMs() / 1000);

    // Moves the clock by one hour, 3,600 seconds. Without it both saves would fall at the same
    // time, and the changed updatedAt checked below couldn't be told from the old one.
    app.clock.advance(3'600'000);
    // An edit replaces the whole record. Address and preferences are left out here, so they are
    // cleared rather than kept from the first save; a caller must pass on every field it wants to
    // keep.
    const auto edited = save(ada.id, {.name = "Ada Obi", .phone = "+44 7700 900123", .email = "ada@example.com"});
    ASSERT_FALSE(edited.refusal);
    ASSERT_TRUE(edited.saved);
    EXPECT_EQ(edited.saved->id, ada.id);
    EXPECT_EQ(edited.saved->createdAt, ada.createdAt);
    EXPECT_EQ(edited.saved->updatedAt.seconds(), app.clock.nowMs() / 1000);
    EXPECT_NE(edited.saved->updatedAt, ada.updatedAt);
    // The emptied fields are stored as none.
    EXPECT_EQ(edited.saved->address, none);
    EXPECT_EQ(edited.saved->preferences, none);
    EXPECT_EQ(edited.saved->email, std::optional<std::string>("ada@example.com"));
    // One row in the table shows that the edit changed the customer in place and didn't add a
    // second.
    EXPECT_EQ(all().size(), 1u);
}

TEST_F(CustomerRecordsTest, RefusalsWriteNothing)
{
    const auto ids = store({
        {"Zainab", "2348031234567"},
        {"Bola", "2348031234567"},
        {"Ade", "2348059998888"},
        {"Old Removed", "2348070000000", true},
    });
    // Taken once, ahead of all the cases: as none of them may write, the same snapshot holds for
    // each.
    const auto before = all();
    struct Case {
        const char* what;
        std::optional<std::string> id;
        CustomerDetails typed;
        CustomerRefusal refusal;
    };
    const std::string nigerian = "Enter a valid Nigeria number, e.g. 0800 000 0000";
    // The name is checked before the phone: with a blank name and the phone 12, both bad, the
    // refusal is about the name. The phone 803 123 456 has nine digits, one short of 803 123 4567.
    // In an edit the customer's own row is passed over in the search for holders, yet Bola can't
    // keep the shared number, since Zainab still has it.
    const std::vector<Case> cases = {
        {"blank name", none, {.name = "   ", .phone = "0805 999 8888"}, {CustomerField::name, "Enter the customer's name"}},
        {"blank name first", none, {.name = "", .phone = "12"}, {CustomerField::name, "Enter the customer's name"}},
        {"bad phone", none, {.name = "Tunde", .phone = "803 123 456"}, {CustomerField::phone, nigerian}},
        {"empty phone", ids[2], {.name = "Ade", .phone = ""}, {CustomerField::phone, nigerian}},
        {"a new customer with Ade's number", none, {.name = "Tunde", .phone = "0805 999 8888"},
         {CustomerField::phone, "This number belongs to Ade"}},
        {"Ade taking Bola's number", ids[2], {.name = "Ade", .phone = "2348031234567"},
         {CustomerField::phone, "This number belongs to Bola"}},
        // Two holders already: the first by name is named, not an error.
        {"a new customer with the shared number", none, {.name = "Tunde", .phone = "0803 123 4567"},
         {CustomerField::phone, "This number belongs to Bola"}},
        {"Bola keeping the shared number", ids[1], {.name = "Bola", .phone = "0803 123 4567"},
         {CustomerField::phone, "This number belongs to Zainab"}},
        {"Zainab keeping the shared number", ids[0], {.name = "Zainab", .phone = "0803 123 4567"},
         {CustomerField::phone, "This number belongs to Bola"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const auto result = save(tc.id, tc.typed);
        EXPECT_FALSE(result.saved);
        ASSERT_TRUE(result.refusal);
        EXPECT_EQ(*result.refusal, tc.refusal);
        // Compares the whole table after every case, so a refusal that had already stored part of
        // the change would show up here.
        EXPECT_EQ(all(), before);
    }

    // A removed customer's number is free; one of two sharers may move to another number; an
    // edit that keeps its own number passes its own check.
    EXPECT_TRUE(save(none, {.name = "Tunde", .phone = "0807 000 0000"}).saved);
    EXPECT_TRUE(save(ids[1], {.name = "Bola", .phone = "0809 111 2222"}).saved);
    // Depends on the line above: the same number was refused to Zainab earlier, and it is accepted
    // now because Bola has moved to another one.
    EXPECT_TRUE(save(ids[0], {.name = "Zainab A.", .phone = "0803 123 4567"}).saved);
    EXPECT_TRUE(save(ids[2], {.name = "Ade", .phone = "2348059998888"}).saved);
}

TEST_F(CustomerRecordsTest, SavingAnIdThatNoRowHasFails)
{
    // The name and the number are both valid and the table is empty, so no refusal applies and the
    // missing row is what makes the save fail. It throws, because there is no form field to blame
    // for an unknown id.
    EXPECT_THROW(save(std::string("no-such-id"), {.name = "Ghost", .phone = "0803 123 4567"}), std::exception);
    // The unknown id must not be turned into a new customer.
    EXPECT_TRUE(all().empty());
}

TEST_F(CustomerRecordsTest, TheProvidersFollowWritesToCustomers)
{
    const auto ids = store({{"Nedu Obi", "2348031234567"}, {"Kemi", "2348059998888"}});
    std::vector<Names> seen;
    // The leading space is deliberate: the provider finds the same names as the trimmed text
    // would.
    auto sub = app.container.listen<customers::CustomerSearchValue>(
        customers::customerSearchProvider(" nedu"), [&](const customers::CustomerSearchValue& v) {
            if (v.hasValue())
                seen.push_back(namesOf(v.value()));
        });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), (Names{"Nedu Obi"}));

    ASSERT_TRUE(save(none, {.name = "Chinedu", .phone = "0807 000 0000"}).saved);
    // Nobody asks for the search again. The saved row makes the provider run its query once more,
    // and Chinedu matches because the text is found inside the name.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), (Names{"Chinedu", "Nedu Obi"}));

    // The outer optional tells whether a value has been delivered, and the inner one whether the
    // customer exists. A single optional would mix up "not yet" with "no such customer".
    std::optional<std::optional<db::Customer>> kemi;
    auto one = app.container.listen<customers::CustomerValue>(customers::customerProvider(ids[1]),
                                                                [&](const customers::CustomerValue& v) {
                                                                    if (v.hasValue())
                                                                        kemi = v.value();
                                                                });
    ASSERT_TRUE(pumpUntil([&] { return kemi.has_value(); }));
    ASSERT_TRUE(kemi->has_value());
    EXPECT_EQ((*kemi)->name, "Kemi");

    // A removed customer leaves the search and is still read by id.
    kemi.reset();
    // The variable was emptied just before, so the wait below ends on a delivery made after this
    // write and not on the earlier one.
    app.query<int>([id = ids[1]](sql::Connection& c) {
        db::CustomersCompanion change;
        change.deletedAt = DateTime::fromSeconds(5000);
        // The new name would match the search for nedu, so deletedAt, set in the same update, is
        // the one thing that keeps this customer out of the results.
        change.name = std::string("Kemi Nedu");
        c.update(change, "id = ?", {id});
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] { return kemi.has_value(); }));
    ASSERT_TRUE(kemi->has_value());
    EXPECT_EQ((*kemi)->name, "Kemi Nedu");
    EXPECT_TRUE((*kemi)->deletedAt.has_value());
    // The search still shows its two names, whether or not the write made it deliver the list
    // again.
    EXPECT_EQ(seen.back(), (Names{"Chinedu", "Nedu Obi"}));

    // Once nobody watches a text, its member is released with its query.
    sub.reset();
    app.container.read(customers::customerSearchProvider("zz"));
    // Looks for the member by the same text that was listened to, space included, after another
    // text has been read in the container.
    EXPECT_FALSE(app.container.exists(&customers::customerSearchProvider(" nedu")));
}

} // namespace
