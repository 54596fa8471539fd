/*
 * Covers what a shop sends when it asks for help. Facts about the shop and the device become the
 * text of a report or request, with the end of the log among them; the text is then put into an
 * e-mail or WhatsApp link and handed to an opener. The log can also be shared as a file. The
 * opener and the share target are fakes that record what they receive, so the tests compare texts
 * and links exactly, down to blanks and encoding.
 */
#include "backoffice/problem_report.h"

#include "support/fake_share.h"
#include "support/fake_url_opener.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QString>

#include <fstream>
#include <string>
#include <vector>

namespace vp::backoffice {
namespace {

using test::FakeUrlOpener;
using test::TempDir;

// In the order WhatsApp number, e-mail address, help page. The number is digits only, as it goes
// straight into the link.
const SupportContacts kContacts{"447700900461", "help@example.com", "https://example.com/help"};

// Binary mode keeps line ends and broken characters exactly as given.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A log of `count` characters, each line numbered, so a tail taken from the wrong place shows.
std::string numberedLog(std::size_t count)
{
    std::string out;
    for (int line = 0; out.size() < count; ++line)
        out += "2026-12-18T08:00:00 [error] entry " + std::to_string(line) + "\n";
    // The loop may overshoot by part of a line, so the text is cut to the exact count. It is plain
    // ASCII, where bytes and characters agree, so the tests can take the expected tail with
    // substr.
    out.resize(count);
    return out;
}

// Every fact is filled in, and each case below takes away or changes what it is about. The blanks
// around the text are there to be trimmed.
ProblemReportFacts fullFacts()
{
    ProblemReportFacts f;
    f.text = "  The phone did not show the order.\n ";
    f.technicalDetails = true;
    f.shopName = "Bright Wash";
    f.from = ReportSender{"Ada", "owner"};
    f.appVersion = "1.6.14+39";
    f.system = {"linux", "Debian GNU/Linux 12 (bookworm)"};
    f.deviceId = "VP-1A2B-3C4D";
    // The report gives the time of the last success only to the minute: 07:55:42.123 comes out as
    // 07:55.
    f.sync = ReportSyncState{"error", "2026-12-18T07:55:42.123", "No internet"};
    f.logTail = "2026-12-18T07:55:42 [sync] No internet\n";
    return f;
}

TEST(ProblemReportText, NamesWhatTheFactsHoldLineByLine)
{
    struct Case {
        std::string name;
        std::function<void(ProblemReportFacts&)> change;
        std::string expected;
    };
    const std::string head = "Problem report for Vostrapine\n\nThe phone did not show the order.\n\n";
    const std::string details = "App: 1.6.14+39 on linux Debian GNU/Linux 12 (bookworm)\nDevice: VP-1A2B-3C4D\n";
    // The sync line has no line end of its own, so the first break ends it and the second leaves
    // an empty line. The log keeps its final line end.
    const std::string errors = "\n\nRecent errors:\n2026-12-18T07:55:42 [sync] No internet\n";
    const std::vector<Case> cases{
        {"everything", [](ProblemReportFacts&) {},
         head + "Shop: Bright Wash\nFrom: Ada (Owner)\n" + details +
             "Sync: error, last ok 2026-12-18T07:55, No internet" + errors},
        {"no technical details", [](ProblemReportFacts& f) { f.technicalDetails = false; },
         head + "Shop: Bright Wash\nFrom: Ada (Owner)"},
        {"a role outside the three", [](ProblemReportFacts& f) { f.from->role = "trainee"; },
         head + "Shop: Bright Wash\nFrom: Ada (trainee)\n" + details +
             "Sync: error, last ok 2026-12-18T07:55, No internet" + errors},
        {"a cashier",
         [](ProblemReportFacts& f) {
             // The roles the report knows are written with a capital, as here Cashier; one it does
             // not know, such as trainee, is printed as stored.
             f.from->role = "cashier";
             f.technicalDetails = false;
         },
         head + "Shop: Bright Wash\nFrom: Ada (Cashier)"},
        {"nobody signed in, no shop name",
         [](ProblemReportFacts& f) {
             // The two gaps are treated differently: without a sender the whole line goes, while
             // the shop line stays with nothing behind its label.
             f.from.reset();
             f.shopName.reset();
             f.technicalDetails = false;
         },
         head + "Shop: "},
        {"version not read yet, sync idle without a success",
         [](ProblemReportFacts& f) {
             // An unread version shows as a question mark. With no last success and no error
             // message, the sync line ends after the state.
             f.appVersion.reset();
             f.sync = ReportSyncState{"idle", std::nullopt, std::nullopt};
         },
         head + "Shop: Bright Wash\nFrom: Ada (Owner)\nApp: ? on linux Debian GNU/Linux 12 (bookworm)\n" +
             "Device: VP-1A2B-3C4D\nSync: idle" + errors},
        {"sync state not known",
         [](ProblemReportFacts& f) { f.sync.reset(); },
         head + "Shop: Bright Wash\nFrom: Ada (Owner)\n" + details + "Sync: unknown" + errors},
        {"an empty log", [](ProblemReportFacts& f) { f.logTail = ""; },
         head + "Shop: Bright Wash\nFrom: Ada (Owner)\n" + details +
             "Sync: error, last ok 2026-12-18T07:55, No internet\n\nRecent errors:\n(none)"},
        {"a log of blanks", [](ProblemReportFacts& f) { f.logTail = " \n\t\n"; },
         head + "Shop: Bright Wash\nFrom: Ada (Owner)\n" + details +
             "Sync: error, last ok 2026-12-18T07:55, No internet\n\nRecent errors:\n(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one change does not carry over into the next.
        ProblemReportFacts f = fullFacts();
        c.change(f);
        EXPECT_EQ(problemReportText(f), c.expected);
    }
}

TEST(FeatureRequestText, LeavesOutWhatIsNotKnown)
{
    struct Case {
        std::string name;
        FeatureRequestFacts facts;
        std::string expected;
    };
    // The facts are listed as text, shop name, shop phone, sender and device id. An empty phone
    // number counts as none and its line goes, but the shop line stays even without a name.
    const std::vector<Case> cases{
        {"everything",
         {" SMS when clothes are ready \n", "Bright Wash", "+44 20 7946 0000", "Ada", "VP-1A2B-3C4D"},
         "Feature request for Vostrapine\n\nSMS when clothes are ready\n\nShop: Bright Wash\n"
         "Shop phone: +44 20 7946 0000\nFrom: Ada\nDevice: VP-1A2B-3C4D"},
        {"empty phone, nobody signed in",
         {"SMS", "Bright Wash", "", std::nullopt, "VP-1A2B-3C4D"},
         "Feature request for Vostrapine\n\nSMS\n\nShop: Bright Wash\nDevice: VP-1A2B-3C4D"},
        {"no shop settings at all",
         {"SMS", std::nullopt, std::nullopt, "Ada", "VP-1A2B-3C4D"},
         "Feature request for Vostrapine\n\nSMS\n\nShop: \nFrom: Ada\nDevice: VP-1A2B-3C4D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(featureRequestText(c.facts), c.expected);
    }
}

TEST(SetupHelpMessage, NamesMyShopOnlyWhenTheNameWasNeverSet)
{
    EXPECT_EQ(setupHelpMessage(std::nullopt, "VP-1A2B-3C4D"),
              "Hello Vostrapine, I've installed the app for my shop. Please help me set up my price list. "
              "(Device VP-1A2B-3C4D)");
    // An empty name is not the same as one never set: it is used as it stands and leaves a gap
    // before the full stop.
    EXPECT_EQ(setupHelpMessage(std::string(), "VP-1A2B-3C4D"),
              "Hello Vostrapine, I've installed the app for . Please help me set up my price list. "
              "(Device VP-1A2B-3C4D)");
    EXPECT_EQ(setupHelpMessage(std::string("Bright Wash"), "VP-1A2B-3C4D"),
              "Hello Vostrapine, I've installed the app for Bright Wash. Please help me set up my price list. "
              "(Device VP-1A2B-3C4D)");
}

TEST(LogTail, GivesTheWholeShortLogAndTheEndOfALongOne)
{
    TempDir tmp;
    const std::string big = numberedLog(20000);
    struct Case {
        std::string name;
        std::string log;
        std::size_t length;
        std::string expected;
    };
    // The tails are 1500 characters for WhatsApp and 6000 for e-mail. The ellipsis marks a cut and
    // comes on top of that length, so 1501 characters give 1500 and the mark, while exactly 1500
    // stay whole. The 1500 é take 3000 bytes and would be cut if bytes were counted.
    const std::vector<Case> cases{
        {"20,000 characters over WhatsApp", big, kWhatsAppLogTail, "…" + big.substr(20000 - 1500)},
        {"20,000 characters by e-mail", big, kEmailLogTail, "…" + big.substr(20000 - 6000)},
        {"shorter than the tail", "one line\n", kWhatsAppLogTail, "one line\n"},
        {"exactly the tail", std::string(1500, 'x'), kWhatsAppLogTail, std::string(1500, 'x')},
        {"one more than the tail", "y" + std::string(1500, 'x'), kWhatsAppLogTail, "…" + std::string(1500, 'x')},
        {"empty", "", kWhatsAppLogTail, ""},
        {"characters, not bytes", repeated("é", 1500), kWhatsAppLogTail, repeated("é", 1500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file; opening it for writing empties it first.
        const std::string path = tmp.file("vostrapine.log");
        writeBytes(path, c.log);
        EXPECT_EQ(logTail(path, c.length), c.expected);
    }
}

TEST(LogTail, IsEmptyWithoutAReadableLog)
{
    // None of these may throw, because a report has to go out even when there is no log to add.
    TempDir tmp;
    EXPECT_EQ(logTail(std::nullopt, kEmailLogTail), "") << "no log open";
    EXPECT_EQ(logTail(tmp.file("gone.log"), kEmailLogTail), "") << "a missing file";
    EXPECT_EQ(logTail(tmp.path(), kEmailLogTail), "") << "a folder in its place";
}

// A device that counts the bytes handed out of the file under it.
class CountingDevice final : public QIODevice {
public:
    // The buffer is given the address of data_ first and the content moves in afterwards, which is
    // fine as long as that happens before open().
    explicit CountingDevice(QByteArray data) : buffer_(&data_) { data_ = std::move(data); }
    bool open(OpenMode mode) override
    {
        // Both layers have to be open: the base class serves the caller and the buffer supplies
        // the bytes.
        buffer_.open(mode);
        return QIODevice::open(mode);
    }
    // With a known size and random access, a reader can jump close to the end instead of reading
    // its way there.
    qint64 size() const override { return buffer_.size(); }
    bool isSequential() const override { return false; }
    // The base class and the buffer each keep a position, and readData() reads from the buffer's,
    // so the two must move together.
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && buffer_.seek(pos); }
    qint64 bytesHandedOut = 0;

protected:
    // The base class may fetch more than its caller asked for, so the count is of what was really
    // taken from below.
    qint64 readData(char* to, qint64 max) override
    {
        const qint64 n = buffer_.read(to, max);
        // An end or an error gives 0 or -1, which must not lower the count.
        if (n > 0)
            bytesHandedOut += n;
        return n;
    }
    // The base class demands this method; the device is for reading only.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Declared ahead of the buffer that points to it, so it is built first and destroyed last.
    QByteArray data_;
    QBuffer buffer_;
};

TEST(LogTail, ReadsOnlyTheEndOfABigLog)
{
    // Reading all of it would count 10,000,000 bytes, against the 24,004 allowed below.
    const std::string log = numberedLog(10'000'000);
    CountingDevice device(QByteArray::fromStdString(log));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(logTailOf(device, kEmailLogTail), "…" + log.substr(log.size() - kEmailLogTail));
    // The longest 6000 characters take four bytes each, and one more tells that there is more.
    EXPECT_LE(device.bytesHandedOut, static_cast<qint64>(kEmailLogTail * 4 + 4));
}

TEST(LogTail, ACharacterCutWhereReadingStartsIsDropped)
{
    TempDir tmp;
    // Each prefix shifts where the read starts against the characters' bytes, so some start
    // on a character's first byte and some inside it.
    for (const std::string piece : {"é", "€", "😀"}) {
        for (int prefix = 0; prefix < 4; ++prefix) {
            SCOPED_TRACE(piece + " after " + std::to_string(prefix) + " bytes");
            const std::string path = tmp.file("vostrapine.log");
            writeBytes(path, std::string(static_cast<std::size_t>(prefix), 'x') + repeated(piece, 3000));
            // With 3000 characters in the file, the x's at its start are far from the last ten, so
            // the expected text is the same for every prefix.
            EXPECT_EQ(logTail(path, 10), "…" + repeated(piece, 10));
        }
    }
}

TEST(LogTail, ALineCutInsideACharacterLeavesTheRestReadable)
{
    TempDir tmp;
    const std::string path = tmp.file("vostrapine.log");
    // A crash in the middle of writing "€" (three bytes) left two of them.
    writeBytes(path, "2026-12-18T08:00:00 [error] price \xE2\x82\n2026-12-18T08:01:00 [sync] No internet\n");
    const std::string tail = logTail(path, kWhatsAppLogTail);
    // Going through QString replaces broken bytes, so the text comes back unchanged only if it was
    // valid already.
    EXPECT_TRUE(QString::fromStdString(tail).toStdString() == tail) << "valid UTF-8";
    // Only the start and the end are compared, because the two stray bytes may turn into one
    // replacement character or more.
    const std::string before = "2026-12-18T08:00:00 [error] price \uFFFD";
    const std::string after = "\n2026-12-18T08:01:00 [sync] No internet\n";
    EXPECT_EQ(tail.substr(0, before.size()), before) << tail;
    // Stops here if the tail is too short, since the subtraction below would wrap around.
    ASSERT_GE(tail.size(), after.size());
    EXPECT_EQ(tail.substr(tail.size() - after.size()), after) << tail;
}

TEST(SupportLinks, AreAddressedAndEncodedExactly)
{
    struct Case {
        std::string name;
        std::function<std::string(UrlOpener&)> send;
        std::string link;
    };
    // Nearly every character means something in a link: & starts another parameter, # ends the
    // query, and + may be read as a blank.
    const std::string text = "A & B\n+é?#";
    // A blank becomes %20 and not +, the line break %0A, and é its two UTF-8 bytes.
    const std::string encoded = "A%20%26%20B%0A%2B%C3%A9%3F%23";
    const std::vector<Case> cases{
        {"problem report by e-mail",
         [&](UrlOpener& o) { return sendProblemReport(o, kContacts, SendWay::email, text); },
         "mailto:help@example.com?subject=Problem%20report&body=" + encoded},
        {"problem report on WhatsApp",
         [&](UrlOpener& o) { return sendProblemReport(o, kContacts, SendWay::whatsApp, text); },
         "https://wa.me/447700900461?text=" + encoded},
        {"feature request by e-mail",
         [&](UrlOpener& o) { return sendFeatureRequest(o, kContacts, SendWay::email, text); },
         "mailto:help@example.com?subject=Feature%20request&body=" + encoded},
        {"feature request on WhatsApp",
         [&](UrlOpener& o) { return sendFeatureRequest(o, kContacts, SendWay::whatsApp, text); },
         "https://wa.me/447700900461?text=" + encoded},
        {"set-up chat",
         [](UrlOpener& o) { return openSetupHelpChat(o, kContacts, std::string("Wash & Go"), "VP-1A2B-3C4D"); },
         "https://wa.me/447700900461?text=Hello%20Vostrapine%2C%20I've%20installed%20the%20app%20for%20Wash%20%26%20Go."
         "%20Please%20help%20me%20set%20up%20my%20price%20list.%20(Device%20VP-1A2B-3C4D)"},
        {"help page", [](UrlOpener& o) { return openHelpPage(o, kContacts); }, "https://example.com/help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUrlOpener taken;
        // An empty answer means that the link was taken.
        EXPECT_EQ(c.send(taken), "");
        ASSERT_EQ(taken.opened.size(), 1u);
        // The encoded form is compared, because the readable form of a QUrl would show some of the
        // escapes decoded.
        EXPECT_EQ(taken.opened[0].toEncoded().toStdString(), c.link);

        // When nothing takes the link, the caller hears why.
        FakeUrlOpener refusing;
        refusing.taken = false;
        EXPECT_EQ(c.send(refusing), refusing.reason);
        // One attempt and no more: after a refusal no other link is tried.
        EXPECT_EQ(refusing.opened.size(), 1u);
    }
}

TEST(SupportLinks, TheBuiltInContactsMakeLinksTheOpenerLetsThrough)
{
    const SupportContacts built = supportContacts();
    EXPECT_FALSE(built.whatsApp.empty());
    // WhatsApp links take the number in international form as bare digits, without a plus sign or
    // blanks.
    EXPECT_EQ(built.whatsApp.find_first_not_of("0123456789"), std::string::npos) << built.whatsApp;
    EXPECT_NE(built.email.find('@'), std::string::npos) << built.email;
    // The help page has to pass the same check that decides which addresses may be opened; an
    // empty answer means no objection.
    EXPECT_EQ(urlRefusal(QUrl(QString::fromStdString(built.helpPage))), "") << built.helpPage;
}

TEST(ShareProblemLog, HandsTheLogOverNamingTheShop)
{
    TempDir tmp;
    const std::string path = tmp.file("vostrapine.log");
    writeBytes(path, "2026-12-18T08:00:00 [error] boom\n");
    test::FakeShare share;
    EXPECT_TRUE(test::await(shareProblemLog(share, path, std::string("Bright Wash"))));
    EXPECT_TRUE(test::await(shareProblemLog(share, path, std::nullopt)));
    // The entries are read by index below, so the test stops here if one is missing.
    ASSERT_EQ(share.shared.size(), 2u);
    EXPECT_EQ(share.shared[0].path, path);
    EXPECT_EQ(share.shared[0].bytes, QByteArray("2026-12-18T08:00:00 [error] boom\n"));
    EXPECT_EQ(share.shared[0].text, "Vostrapine problem log (Bright Wash)");
    // Without a shop name the brackets stay, with nothing in them.
    EXPECT_EQ(share.shared[1].text, "Vostrapine problem log ()");
}

} // namespace
} // namespace vp::backoffice
