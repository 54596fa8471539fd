/*
 * Checks that errors handed to the report functions, or thrown inside a guard, end up as tagged
 * entries in the problem log and do not travel further. Each test raises an error by a different
 * route, such as a timer, a signal, a future's continuation or a direct call, and then reads the
 * log file back and compares its lines. The log, its clock and the captured console lines are
 * shared by the process, so the fixture resets them around each test.
 */
#include "shell/error_hooks.h"

#include "shell/formatters.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QTime>
#include <QTimer>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vp::shell;
using vp::ManualClock;

namespace {

using vp::test::ConsoleCapture;

// Opened in binary mode so that line endings are not translated and a stray carriage return would
// show up in a comparison.
std::vector<std::string> fileLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first line of each entry; trace lines follow it.
std::vector<std::string> entryHeads(const std::string& path)
{
    // An entry starts with a date, a time, a blank and an opening bracket; a trace line such as
    // "#0 read" does not match and is left out.
    static const std::regex head(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d \[.*)");
    std::vector<std::string> heads;
    for (const std::string& line : fileLines(path))
        if (std::regex_match(line, head))
            heads.push_back(line);
    return heads;
}

class ErrorHooks : public ::testing::Test {
protected:
    // The clock is set before the log is opened, so no entry can carry the real time. The captured
    // lines are static and are emptied last, which also drops anything printed during setup.
    void SetUp() override
    {
        resetProblemLog();
        setProblemLogClock(clock_);
        openProblemLog(dir_.paths());
        ConsoleCapture::lines().clear();
    }
    // Runs before the members are destroyed, so the log is let go while its directory and clock
    // still exist.
    void TearDown() override { resetProblemLog(); }

    std::string logFile() const { return dir_.path() + "/support/logs/vostrapine.log"; }

    vp::test::TempDir dir_;
    // 2024-03-05 14:07:09 in Lagos.
    ManualClock clock_{
        QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9), Qt::UTC).toMSecsSinceEpoch()};
    ConsoleCapture console_;
};

// The clock holds 13:07:09 UTC, one hour behind Lagos, and no test here advances it, so every
// entry bears this same stamp.
constexpr const char* kStamp = "2024-03-05T14:07:09 ";

TEST_F(ErrorHooks, PlatformErrorIsAnErrorEntryAndCountsAsHandled)
{
    // The blank line inside the trace is dropped: three lines go in and two follow the entry. A
    // result of true tells the caller that the error was dealt with.
    EXPECT_TRUE(reportPlatformError("Socket closed", "#0 read\n\n#1 poll"));
    EXPECT_TRUE(reportPlatformError(std::make_exception_ptr(std::runtime_error("Timed out")),
                                    std::nullopt));

    EXPECT_EQ(fileLines(logFile()),
              (std::vector<std::string>{std::string(kStamp) + "[error] Socket closed", "#0 read",
                                        "#1 poll", std::string(kStamp) + "[error] Timed out"}));
}

TEST_F(ErrorHooks, FrameworkErrorPrintsItsReportBeforeTheScreenEntry)
{
    reportFrameworkError(std::make_exception_ptr(std::out_of_range("Row 7 has no price")),
                         "#0 paintRow\n#1 paintEvent");

    const std::string entry = std::string(kStamp) + "[screen] Row 7 has no price\n#0 paintRow\n"
                                                    "#1 paintEvent";
    // The console gets two items in a fixed order: first a report that mentions the message in
    // some other form, then exactly the text of the log entry.
    ASSERT_EQ(ConsoleCapture::lines().size(), 2u);
    EXPECT_NE(ConsoleCapture::lines()[0].find("Row 7 has no price"), std::string::npos);
    EXPECT_NE(ConsoleCapture::lines()[0], entry);
    EXPECT_EQ(ConsoleCapture::lines()[1], entry);
    // The file has one head only, so the longer report stays on the console.
    EXPECT_EQ(entryHeads(logFile()),
              (std::vector<std::string>{std::string(kStamp) + "[screen] Row 7 has no price"}));
}

TEST_F(ErrorHooks, TimerExceptionBecomesAnErrorEntryAndTheLoopRunsOn)
{
    // Qt does not support exceptions leaving a slot, so the guard has to catch this one before it
    // reaches the event loop. The later timer firing shows that the loop survived.
    QTimer::singleShot(0, guarded([] { throw std::runtime_error("timer broke"); }));
    bool laterTimerFired = false;
    QTimer::singleShot(30, [&] { laterTimerFired = true; });
    ASSERT_TRUE(vp::test::pumpUntil([&] { return laterTimerFired; }));

    EXPECT_EQ(entryHeads(logFile()),
              (std::vector<std::string>{std::string(kStamp) + "[error] timer broke"}));

    // A repeating timer whose slot throws every time goes on firing, one entry per failure.
    QTimer repeating;
    int ticks = 0;
    QObject::connect(&repeating, &QTimer::timeout, guarded([&] {
                         ++ticks;
                         throw std::runtime_error("tick " + std::to_string(ticks));
                     }));
    repeating.start(0);
    // The loop may fire more than three times before the condition is looked at, so the checks
    // below count from ticks and not from 3.
    ASSERT_TRUE(vp::test::pumpUntil([&] { return ticks >= 3; }));
    // Stopped before the file is read, so that no further tick adds an entry between reading and
    // counting.
    repeating.stop();

    const std::vector<std::string> heads = entryHeads(logFile());
    // The earlier "timer broke" entry sits at index 0, so tick 1 is at index 1 and three ticks
    // make four heads.
    ASSERT_EQ(heads.size(), 1u + static_cast<std::size_t>(ticks));
    for (int i = 1; i <= ticks; ++i)
        EXPECT_EQ(heads[static_cast<std::size_t>(i)],
                  std::string(kStamp) + "[error] tick " + std::to_string(i));
}

TEST_F(ErrorHooks, GuardedSlotGetsTheSignalsArguments)
{
    QObject till;
    std::vector<std::string> names;
    // The guard must pass the signal's argument through. Sender and slot share a thread, so the
    // slot runs inside setObjectName and no events need pumping.
    QObject::connect(&till, &QObject::objectNameChanged, guarded([&](const QString& name) {
                         names.push_back(name.toStdString());
                         if (name.startsWith(QLatin1String("bad")))
                             throw std::runtime_error("refused " + name.toStdString());
                     }));

    till.setObjectName(QStringLiteral("front till"));
    till.setObjectName(QStringLiteral("bad till"));
    till.setObjectName(QStringLiteral("back till"));

    // The third name shows that the connection outlives the exception raised by the second.
    EXPECT_EQ(names, (std::vector<std::string>{"front till", "bad till", "back till"}));
    EXPECT_EQ(entryHeads(logFile()),
              (std::vector<std::string>{std::string(kStamp) + "[error] refused bad till"}));
}

TEST_F(ErrorHooks, GuardedContinuationLogsInsteadOfFailingItsFuture)
{
    QObject context;
    // The context object makes the continuation run through its thread's event loop, so the future
    // finishes only while await pumps events.
    QFuture<void> done = QtFuture::makeReadyFuture(42).then(
        &context, guarded([](int value) {
            throw std::runtime_error("continuation got " + std::to_string(value));
        }));

    // The guard swallows the exception, so the future completes normally and await has nothing to
    // rethrow; the log is the only place where the failure shows.
    EXPECT_NO_THROW(vp::test::await(done));
    EXPECT_EQ(entryHeads(logFile()),
              (std::vector<std::string>{std::string(kStamp) + "[error] continuation got 42"}));
}

TEST_F(ErrorHooks, EachGuardReportsUnderItsOwnTag)
{
    // run: calls the body through one guard; the run* forms also say whether it ran through.
    using Body = std::function<void()>;
    struct Case {
        const char* name;
        std::function<std::optional<bool>(Body)> run;
        bool throws;
        // The run forms give true when the body finished and false when it threw. The wrapping
        // forms return nothing, which the table writes as nullopt.
        std::optional<bool> expectedResult;
        std::vector<std::string> expectedHeads;
    };
    const std::string errorHead = std::string(kStamp) + "[error] broken";
    const std::string screenHead = std::string(kStamp) + "[screen] broken";
    // The wrappers give both run forms the one signature the table needs, turning their bool into
    // an optional.
    const auto viaRun = [](Body f) -> std::optional<bool> { return runGuarded(f); };
    const auto viaRunScreen = [](Body f) -> std::optional<bool> { return runScreenGuarded(f); };
    const std::vector<Case> cases = {
        {"runGuarded, no error", viaRun, false, true, {}},
        {"runGuarded", viaRun, true, false, {errorHead}},
        {"runScreenGuarded, no error", viaRunScreen, false, true, {}},
        {"runScreenGuarded", viaRunScreen, true, false, {screenHead}},
        {"guarded",
         [](Body f) -> std::optional<bool> {
             guarded(f)();
             return std::nullopt;
         },
         true, std::nullopt, {errorHead}},
        {"screenGuarded",
         [](Body f) -> std::optional<bool> {
             screenGuarded(f)();
             return std::nullopt;
         },
         true, std::nullopt, {screenHead}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a fresh file, since entries left by the previous guard would
        // otherwise be counted for this one. The clock is set again after the reset and before the
        // log opens.
        resetProblemLog();
        setProblemLogClock(clock_);
        std::filesystem::remove(logFile());
        openProblemLog(dir_.paths());

        bool ran = false;
        const std::optional<bool> result = c.run([&] {
            ran = true;
            if (c.throws)
                throw std::runtime_error("broken");
        });

        // Shows that the guard really called the body; a guard that skipped it could still pass
        // the cases without an error.
        EXPECT_TRUE(ran);
        EXPECT_EQ(result, c.expectedResult);
        EXPECT_EQ(entryHeads(logFile()), c.expectedHeads);
    }
}

#if __has_include(<execinfo.h>)
// Built only where the platform has execinfo.h, the header that declares backtrace.
TEST_F(ErrorHooks, GuardedEntryCarriesAShortTraceOfWhereItWasCaught)
{
    // Deep enough that the catching stack has more than twelve frames.
    std::function<void(int)> descend = [&](int depth) {
        if (depth == 0)
            runGuarded([] { throw std::runtime_error("deep"); });
        else
            descend(depth - 1);
    };
    // Descends through twenty nested calls before the guard at depth 0 throws, so there are more
    // frames than the entry will hold.
    descend(20);

    const std::vector<std::string> lines = fileLines(logFile());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string(kStamp) + "[error] deep");
    // One head line plus twelve trace lines; the rest of the stack is cut off.
    EXPECT_EQ(lines.size(), 13u);
    // Starts at 1 to skip the head; a frame without a usable name must still give some text.
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(isNotBlank(lines[i])) << i;
}
#endif

} // namespace
