/*
 * Pins down the text of problem log entries and where they go: to the console, and also to a file
 * once opening has succeeded. The log is state shared by the whole process, so the fixture resets
 * it around each test and then installs a manual clock. A test prepares the folder, opens the log,
 * writes, and compares the file and the captured console with exact text. The expected times hold
 * only when local time is UTC+1, because the clock is set from UTC fields.
 */
#include "shell/problem_log.h"

#include "support/console_capture.h"
#include "support/temp_dir.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vp::shell;
using vp::ManualClock;

namespace {

namespace fs = std::filesystem;

using vp::test::ConsoleCapture;

// Takes UTC fields so that the input does not depend on the machine's zone and only the log itself
// converts to local time. Hour 13 here is expected as hour 14 in an entry.
std::int64_t utcMs(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// Binary mode keeps line ends as stored, so comparisons are exact to the byte. A file that cannot
// be opened gives an empty string, the same as an empty file, so tests that care about the
// difference ask fs::exists.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. It makes no folders and reports no failure, so the parent folder
// has to exist before the call.
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A support folder that cannot be had at all.
class MissingSupportPaths final : public vp::Paths {
public:
    std::string applicationSupportFolder() const override
    {
        // This text must reach the console notice unchanged; the test that uses this class
        // compares the whole line.
        throw std::runtime_error("no support folder on this machine");
    }
    std::string temporaryFolder() const override { return "/tmp"; }
};

class ProblemLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProblemLog();
        setProblemLogClock(clock_);
    }
    // Runs before the fixture's members are destroyed, so the log is reset while the clock and the
    // temporary folder still exist.
    void TearDown() override { resetProblemLog(); }

    // Repeats the layout the log is expected to choose under the support folder. Tests use it both
    // to plant files before opening and to find the result.
    std::string logFolder() const { return dir_.path() + "/support/logs"; }
    std::string logFile() const { return logFolder() + "/vostrapine.log"; }

    vp::test::TempDir dir_;
    // 2024-03-05 14:07:09.999 in Lagos (UTC+1); the fraction must not show.
    ManualClock clock_{utcMs(2024, 3, 5, 13, 7, 9, 999)};
    ConsoleCapture console_;
};

TEST_F(ProblemLog, EntryIsLocalTimeTagMessageAndKeptTrace)
{
    struct Case {
        const char* name;
        std::int64_t nowMs;
        std::string tag;
        std::string message;
        // No value calls writeLog without a trace argument, while an empty string passes a trace
        // that has nothing in it. Both must give the same entry.
        std::optional<std::string> trace;
        std::string expected;
    };
    const std::int64_t march5 = utcMs(2024, 3, 5, 13, 7, 9, 999);
    // In the second case 23:05:03 UTC on 31 December becomes 00:05:03 on 1 January, so day, month
    // and year all have to come from local time. A message that already ends in a line break still
    // gets the entry's own, which is why "second" is followed by two.
    const std::vector<Case> cases = {
        {"plain", march5, "backup", "Disk full", std::nullopt,
         "2024-03-05T14:07:09 [backup] Disk full\n"},
        {"local day differs from UTC, fields zero-padded", utcMs(2023, 12, 31, 23, 5, 3, 500),
         "update", "No answer", std::nullopt, "2024-01-01T00:05:03 [update] No answer\n"},
        {"free-text tag", march5, "sync apply orders/0190a1b2", "Bad row", std::nullopt,
         "2024-03-05T14:07:09 [sync apply orders/0190a1b2] Bad row\n"},
        {"line breaks in the message stay", march5, "printer", "first\nsecond\n", std::nullopt,
         "2024-03-05T14:07:09 [printer] first\nsecond\n\n"},
        {"empty trace adds nothing", march5, "error", "Oops", std::string(),
         "2024-03-05T14:07:09 [error] Oops\n"},
        {"blank-only trace adds nothing", march5, "error", "Oops", std::string("\n  \n\t\r\n\n"),
         "2024-03-05T14:07:09 [error] Oops\n"},
        {"blank lines dropped, kept lines unchanged", march5, "restore", "Locked",
         std::string("\n  #0 open\n\n   \n#1 main  \n"),
         "2024-03-05T14:07:09 [restore] Locked\n  #0 open\n#1 main  \n"},
        {"non-ASCII text", march5, "customer", "Adébáyọ̀ ₦", std::nullopt,
         "2024-03-05T14:07:09 [customer] Adébáyọ̀ ₦\n"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a reset log, no file and an empty console, so the whole file and
        // the whole capture can be compared with a single entry.
        resetProblemLog();
        setProblemLogClock(clock_);
        std::error_code ignored;
        // The first case has no file to remove, and the error_code overload keeps a failure here
        // from throwing.
        fs::remove(logFile(), ignored);
        ConsoleCapture::lines().clear();
        clock_.set(c.nowMs);

        openProblemLog(dir_.paths());
        if (c.trace)
            writeLog(c.tag, c.message, *c.trace);
        else
            writeLog(c.tag, c.message);

        EXPECT_EQ(readFile(logFile()), c.expected);
        // The console shows the same entry (its own line end aside).
        ASSERT_EQ(ConsoleCapture::lines().size(), 1u);
        EXPECT_EQ(ConsoleCapture::lines()[0] + "\n", c.expected);
    }
}

TEST_F(ProblemLog, TraceKeepsItsFirstTwelveNonBlankLines)
{
    std::string trace;
    // Every third frame is followed by an empty line and a line of spaces. Counting those towards
    // the limit of twelve would end the trace at frame 8; dropping them first keeps frames 1 to
    // 12.
    for (int i = 1; i <= 20; ++i)
        trace += "frame " + std::to_string(i) + (i % 3 == 0 ? "\n\n   \n" : "\n");

    openProblemLog(dir_.paths());
    writeLog("error", "Too deep", trace);

    std::string expected = "2024-03-05T14:07:09 [error] Too deep\n";
    for (int i = 1; i <= 12; ++i)
        expected += "frame " + std::to_string(i) + "\n";
    EXPECT_EQ(readFile(logFile()), expected);
}

TEST_F(ProblemLog, EntriesAreAppendedInCallOrderAfterEarlierRuns)
{
    // writeFile cannot make the folder, so it is made here. The planted line must survive opening,
    // which shows that the log appends and does not truncate.
    fs::create_directories(logFolder());
    writeFile(logFile(), "from the last run\n");

    openProblemLog(dir_.paths());
    writeLog("backup", "one");
    // 61 seconds move 14:07:09.999 to 14:08:10.999, so both minute and second change. The further
    // second below gives 14:08:11.
    clock_.advance(61'000);
    writeLog("sync", std::runtime_error("two"));
    clock_.advance(1'000);
    // The three calls pass a text, an exception and an exception_ptr, and each must come out as
    // its plain message.
    writeLog("update", std::make_exception_ptr(std::runtime_error("three")));

    EXPECT_EQ(readFile(logFile()), "from the last run\n"
                                   "2024-03-05T14:07:09 [backup] one\n"
                                   "2024-03-05T14:08:10 [sync] two\n"
                                   "2024-03-05T14:08:11 [update] three\n");
    EXPECT_EQ(problemLogPath(), logFile());
}

TEST_F(ProblemLog, OpeningMakesTheFolderButTheFirstEntryMakesTheFile)
{
    // Removes the parent as well, so opening has to make both folder levels.
    fs::remove_all(dir_.path() + "/support");

    openProblemLog(dir_.paths());
    EXPECT_TRUE(fs::is_directory(logFolder()));
    EXPECT_FALSE(fs::exists(logFile()));

    writeLog("backup", "first");
    EXPECT_EQ(readFile(logFile()), "2024-03-05T14:07:09 [backup] first\n");
    // One line in all: a successful opening prints nothing of its own.
    EXPECT_EQ(ConsoleCapture::lines().size(), 1u);
}

TEST_F(ProblemLog, OpeningMovesALogOverTheLimitAside)
{
    struct Case {
        std::size_t existingBytes;
        bool olderGeneration;
        bool moved;
    };
    // The limit is 307200 bytes, which is 300 × 1024. A log of exactly that size stays and one
    // byte more moves it. The size is judged at opening, so the entry written afterwards may take
    // a log of 307200 bytes past the limit without moving it.
    const std::vector<Case> cases = {
        {307200, false, false},
        {307200, true, false},
        {307201, false, true},
        {307201, true, true},
    };
    const std::string entry = "2024-03-05T14:07:09 [backup] after open\n";

    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.existingBytes) + (c.olderGeneration ? " with .1" : ""));
        resetProblemLog();
        setProblemLogClock(clock_);
        // Also removes the ".1" file of the case before, which would otherwise break the check
        // that none exists.
        fs::remove_all(logFolder());
        fs::create_directories(logFolder());
        const std::string existing(c.existingBytes, 'x');
        writeFile(logFile(), existing);
        if (c.olderGeneration)
            writeFile(logFile() + ".1", "older generation\n");

        openProblemLog(dir_.paths());
        writeLog("backup", "after open");

        if (c.moved) {
            // When an older ".1" was there, its content is replaced by the log just moved; only
            // one older generation is kept.
            EXPECT_EQ(readFile(logFile() + ".1"), existing);
            EXPECT_EQ(readFile(logFile()), entry);
        } else {
            EXPECT_EQ(readFile(logFile()), existing + entry);
            if (c.olderGeneration)
                EXPECT_EQ(readFile(logFile() + ".1"), "older generation\n");
            else
                EXPECT_FALSE(fs::exists(logFile() + ".1"));
        }
    }
}

TEST_F(ProblemLog, UnavailableFolderLeavesEntriesOnTheConsoleOnly)
{
    // The support folder is a regular file, so no "logs" folder can be made inside it.
    fs::remove_all(dir_.path() + "/support");
    writeFile(dir_.path() + "/support", "not a folder");

    openProblemLog(dir_.paths());

    ASSERT_EQ(ConsoleCapture::lines().size(), 1u);
    const std::string notice = ConsoleCapture::lines()[0];
    const std::string prefix = "Problem log unavailable: ";
    // rfind with position 0 matches only at the start of the line. The rest of the notice is the
    // system's own error text, so the test asks only that there is some.
    ASSERT_EQ(notice.rfind(prefix, 0), 0u) << notice;
    EXPECT_GT(notice.size(), prefix.size()) << "the error itself is missing";
    EXPECT_EQ(problemLogPath(), std::nullopt);

    writeLog("backup", "still reported");
    ASSERT_EQ(ConsoleCapture::lines().size(), 2u);
    EXPECT_EQ(ConsoleCapture::lines()[1], "2024-03-05T14:07:09 [backup] still reported");
    // Opening must not delete or overwrite the file that stands in the folder's place.
    EXPECT_EQ(readFile(dir_.path() + "/support"), "not a folder");
}

TEST_F(ProblemLog, ConsoleNamesTheErrorWhenNoSupportFolderIsGiven)
{
    openProblemLog(MissingSupportPaths());
    ASSERT_EQ(ConsoleCapture::lines().size(), 1u);
    EXPECT_EQ(ConsoleCapture::lines()[0],
              "Problem log unavailable: no support folder on this machine");
    EXPECT_EQ(problemLogPath(), std::nullopt);
}

TEST_F(ProblemLog, EntriesBeforeOpeningReachOnlyTheConsole)
{
    writeLog("restore", "early");
    // Opening does not replay earlier entries into the file. The console below holds just the two
    // entries, so opening adds no line there either.
    openProblemLog(dir_.paths());
    writeLog("restore", "late");

    EXPECT_EQ(readFile(logFile()), "2024-03-05T14:07:09 [restore] late\n");
    EXPECT_EQ(ConsoleCapture::lines(),
              (std::vector<std::string>{"2024-03-05T14:07:09 [restore] early",
                                        "2024-03-05T14:07:09 [restore] late"}));
}

TEST_F(ProblemLog, DescribeErrorGivesTheThrownText)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string expected;
    };
    // make_exception_ptr takes its argument by value, so the literal is thrown as a const char*, a
    // type of its own beside std::string. The last case is a null exception_ptr, which holds
    // nothing to rethrow and still has to give a text.
    const std::vector<Case> cases = {
        {"std::exception", std::make_exception_ptr(std::logic_error("bad state")), "bad state"},
        {"thrown string", std::make_exception_ptr(std::string("plain text")), "plain text"},
        {"thrown C string", std::make_exception_ptr("c text"), "c text"},
        {"other type", std::make_exception_ptr(42), "unknown error"},
        {"no error", std::exception_ptr(), "unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeError(c.error), c.expected);
    }
}

} // namespace
