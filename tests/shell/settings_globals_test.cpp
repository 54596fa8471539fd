/*
 * Checks settings shared between threads, first with AtomicSnapshot alone and then with the
 * globals for currency, country, order types and speeds that are filled from a settings map. In
 * the two stress tests the test thread publishes while a second thread reads and classifies what
 * it gets. Atomics start and stop the reader and pace the writer, and the reader's plain counters
 * are looked at only after join. The settings fingerprint and the per-thread currency override
 * have tests of their own.
 */
#include "platform/atomic_snapshot.h"
#include "shell/speeds.h"
#include "shell/country_currency.h"
#include "shell/order_types.h"
#include "shell/settings_globals.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace vp;

// The fingerprint joins currency, country, order types and speeds with slashes in that order. A
// missing key is written as "null" and an empty value as nothing, so the two stay distinct: four
// empty values give "///".
TEST(SettingsFingerprint, EveryPartKeepsItsPlaceEvenWhenEmpty)
{
    struct Case {
        std::optional<db::SettingsMap> settings; // none: no map received yet
        std::string fingerprint;
    };
    // Values go in unescaped, so the speeds text "x/y" adds a slash of its own. The result is good
    // for comparing, not for splitting back into parts.
    const std::vector<Case> cases{
        {std::nullopt, "null/null/null/null"},
        {db::SettingsMap{}, "null/null/null/null"},
        {db::SettingsMap{{"shop_name", "Sparkle"}}, "null/null/null/null"},
        {db::SettingsMap{{"shop_currency", "NGN"}, {"shop_country", "NG"}}, "NGN/NG/null/null"},
        {db::SettingsMap{{"shop_currency", ""}, {"shop_country", "NG"}}, "/NG/null/null"},
        {db::SettingsMap{{"shop_currency", ""}, {"shop_country", ""}, {"order_types", ""}, {"speeds", ""}}, "///"},
        {db::SettingsMap{{"shop_country", ""}}, "null//null/null"},
        {db::SettingsMap{{"shop_currency", "GHS"}, {"speeds", ""}}, "GHS/null/null/"},
        {db::SettingsMap{{"order_types", "[]"}, {"speeds", "x/y"}}, "null/null/[]/x/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fingerprint);
        // A null pointer stands for no map yet and must give the same text as an empty map.
        EXPECT_EQ(shell::settingsFingerprint(c.settings ? &*c.settings : nullptr), c.fingerprint);
    }
}

// A value whose fields must agree with each other: a reader that saw half of one publication
// and half of another would find them out of step.
struct Tally {
    int n = 0;
    std::string text = "0";
    std::vector<int> copies;

    // The number of copies runs from 0 to 6, so neighbouring publications differ in size as well
    // as in content. For 9 the value is 9, "9" and two copies of 9.
    static Tally of(int n) { return {n, std::to_string(n), std::vector<int>(static_cast<std::size_t>(n % 7), n)}; }
    // Works out text and copies again from n, so a text, a length or an element left from another
    // publication shows up as a mismatch.
    bool whole() const
    {
        if (text != std::to_string(n) || copies.size() != static_cast<std::size_t>(n % 7))
            return false;
        for (int c : copies)
            if (c != n)
                return false;
        return true;
    }
};

// Waits until the reader has finished `count` more reads, so at least one began after the
// last publication.
void waitForReads(const std::atomic<long>& reads, long count)
{
    // The first read counted may have begun before the publication; the second begins after the
    // first has finished, so a count of 2 is enough. The reader must still be running, otherwise
    // this loop does not end.
    const long from = reads.load();
    while (reads.load() < from + count)
        std::this_thread::yield();
}

TEST(AtomicSnapshot, AReaderOnAnotherThreadSeesOnlyWholeValuesInPublishingOrder)
{
    AtomicSnapshot<Tally> snapshot(Tally::of(0));
    constexpr int kPublications = 20'000;
    std::atomic<bool> readerStarted{false};
    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    // Plain integers are enough here: only the reader writes them until join, and the test thread
    // reads them after it.
    int torn = 0;
    int backwards = 0;
    int distinct = 0;
    std::thread reader([&] {
        int last = 0;
        readerStarted = true;
        while (!done.load()) {
            // One load serves all the checks of this round, since a second load could return a
            // later publication.
            const auto value = snapshot.load();
            if (!value->whole())
                ++torn;
            // An equal number is allowed, because the reader may get the same publication many
            // times.
            if (value->n < last)
                ++backwards;
            if (value->n != last)
                ++distinct;
            last = value->n;
            ++reads;
        }
    });
    while (!readerStarted.load())
        std::this_thread::yield();
    for (int i = 1; i <= kPublications; ++i) {
        snapshot.publish(Tally::of(i));
        // Now and then the reader is let to read this very value, so the reads are spread
        // over the publications rather than all before or after them.
        if (i % 100 == 0)
            waitForReads(reads, 2);
    }
    // Set only after the last waitForReads, which needs a reader that is still counting.
    done = true;
    reader.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    // The writer pauses after every 100th publication until that value has been read, so at least
    // 20000 / 100 = 200 different values are certain whatever the scheduling.
    EXPECT_GE(distinct, kPublications / 100);
    EXPECT_EQ(snapshot.load()->n, kPublications);
}

// Two shops' settings whose four values all differ, applied in turn while a reader on another
// thread reads the four globals as receipts formatted on the database worker do.
TEST(SettingsGlobals, AReaderOnTheWorkerGetsOneWholeValueOfEachWhileSettingsChange)
{
    test::KeepCurrencyAndCountry keep;
    const db::SettingsMap naira{
        {"shop_currency", "NGN"},
        {"shop_country", "NG"},
        {"order_types", R"([{"id":"walkin","name":"Counter"},{"id":"hotel","name":"Hotel run","pickup":true}])"},
        {"speeds", R"([{"id":"express","name":"Express","percent":50}])"},
    };
    const db::SettingsMap pound{
        {"shop_currency", "GBP"},
        {"shop_country", "GB"},
        {"order_types", R"([{"id":"walkin","name":"Walk-in"},{"id":"van","name":"Van","delivery":true},)"
                        R"({"id":"old","name":"Old","hidden":true}])"},
        {"speeds", R"([{"id":"rush","name":"Same day","percent":100},{"id":"express","name":"Next day","percent":40}])"},
    };
    // The expected values are made by the same lookups and parsers before the worker starts, so
    // the worker only compares.
    const shell::Currency currencies[2] = {shell::findCurrency("NGN"), shell::findCurrency("GBP")};
    const shell::Country countries[2] = {shell::findCountry("NG"), shell::findCountry("GB")};
    const shell::OrderTypes types[2] = {shell::parseOrderTypes(naira.at("order_types")),
                                        shell::parseOrderTypes(pound.at("order_types"))};
    const shell::SpeedOptions speeds[2] = {shell::parseSpeeds(naira), shell::parseSpeeds(pound)};
    // The two shops must differ in every global, or a mix could pass for a whole value.
    ASSERT_NE(types[0], types[1]);
    ASSERT_NE(speeds[0], speeds[1]);
    ASSERT_NE(speeds[0].size(), speeds[1].size());

    // Applied before the worker starts. Otherwise its first reads could find values belonging to
    // neither shop and count them as mixed.
    shell::applySettingsToGlobals(naira);
    std::atomic<bool> readerStarted{false};
    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    // First index the global, second the shop. The worker alone writes it until join.
    int seen[4][2] = {};
    int mixed = 0;
    std::thread worker([&] {
        readerStarted = true;
        // Compares a value as a whole with both shops' versions and counts it as mixed if neither
        // is equal. Each global is judged by itself, so one round may rightly see the currency of
        // one shop and the country of the other.
        const auto which = [&](int global, const auto& value, const auto& candidates) {
            for (int i = 0; i < 2; ++i)
                if (value == candidates[i]) {
                    ++seen[global][i];
                    return;
                }
            ++mixed;
        };
        while (!done.load()) {
            which(0, shell::currentCurrency(), currencies);
            which(1, shell::currentCountry(), countries);
            which(2, shell::currentOrderTypes(), types);
            which(3, shell::currentSpeeds(), speeds);
            ++reads;
        }
    });
    while (!readerStarted.load())
        std::this_thread::yield();
    for (int i = 0; i < 4'000; ++i) {
        // Even rounds apply pound, so the first one already changes something. The last round is
        // 3999, an odd number, which leaves naira in place for the checks after join.
        shell::applySettingsToGlobals(i % 2 ? naira : pound);
        // Multiples of 25 are even and odd in turn, so the pauses fall on both shops and each
        // version of each global is certain to be read.
        if (i % 25 == 0)
            waitForReads(reads, 2);
    }
    done = true;
    worker.join();

    EXPECT_EQ(mixed, 0) << "a global was read half old and half new";
    for (int global = 0; global < 4; ++global) {
        EXPECT_GT(seen[global][0], 0) << "global " << global;
        EXPECT_GT(seen[global][1], 0) << "global " << global;
    }
    EXPECT_EQ(shell::currentCurrency().code, "NGN");
    EXPECT_EQ(shell::currentOrderTypes(), types[0]);
    // Leaves the globals as an empty settings map sets them, not with this shop's values.
    shell::applySettingsToGlobals({});
}

TEST(SettingsGlobals, ACurrencyOverrideIsSeenOnlyByTheThreadThatMadeIt)
{
    test::KeepCurrencyAndCountry keep;
    shell::applySettingsToGlobals({{"shop_currency", "NGN"}, {"shop_country", "NG"}});
    std::string onWorker;
    {
        shell::CurrencyOverride question(shell::findCurrency("GHS"));
        EXPECT_EQ(shell::currentCurrency().code, "GHS");
        std::thread worker([&] { onWorker = shell::currentCurrency().code; });
        // Joined inside the block, so the worker reads while the override is still in force on
        // this thread.
        worker.join();
    }
    EXPECT_EQ(onWorker, "NGN") << "a receipt printed meanwhile keeps the shop's currency";
    EXPECT_EQ(shell::currentCurrency().code, "NGN");
}

} // namespace
