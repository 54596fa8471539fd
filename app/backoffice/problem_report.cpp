/*
 * Builds the plain-text messages a shop sends to support and passes them to an opener as links.
 * The text functions depend only on the facts they are given, so a caller gathers those first, the
 * log tail among them, then passes the finished text to a send function. All link opening goes
 * through whyNotOpened, which turns a refused or untaken link into a returned reason instead of an
 * exception. Reading the log never reports an error; it gives an empty text.
 */
#include "backoffice/problem_report.h"

#include "platform/links.h"
#include "shell/lock_model.h"
#include "shell/whatsapp.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QSysInfo>
#include <QUrl>

#include <vector>

namespace vp::backoffice {

namespace {

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

std::string syncLine(const std::optional<ReportSyncState>& sync)
{
    if (!sync)
        return "Sync: unknown";
    std::string line = "Sync: " + sync->phase;
    // Sixteen characters of an ISO date and time reach to the minute, as in YYYY-MM-DDTHH:MM,
    // dropping seconds and anything after them.
    if (sync->lastSuccess)
        line += ", last ok " + QString::fromStdString(*sync->lastSuccess).left(16).toStdString();
    // An empty message is treated like none, so the line does not end in a bare comma.
    if (sync->message && !sync->message->empty())
        line += ", " + *sync->message;
    return line;
}

// Runs one way of opening a link; "" when a program took it, else why none did.
template <class Open>
std::string whyNotOpened(Open open)
{
    // Only these two exception types become a returned reason; anything else thrown while opening
    // passes through to the caller.
    try {
        open();
        return {};
    } catch (const UrlRefused& refused) {
        return refused.what();
    } catch (const UrlNotOpened& notOpened) {
        return notOpened.what();
    }
}

std::string send(UrlOpener& opener, const SupportContacts& contacts, SendWay way, const std::string& subject,
                 const std::string& text)
{
    // Only the e-mail carries the subject; the WhatsApp chat gets the text alone, whose first line
    // already says what it is.
    if (way == SendWay::email)
        return whyNotOpened([&] { opener.openOrThrow(mailtoUrl(contacts.email, subject, text)); });
    return whyNotOpened([&] { shell::openWhatsApp(opener, contacts.whatsApp, text); });
}

} // namespace

SupportContacts supportContacts()
{
    // Filled by position in the order of the struct's fields. All three are strings, so a swapped
    // pair would still compile.
    return {VOSTRAPINE_SUPPORT_WHATSAPP, VOSTRAPINE_SUPPORT_EMAIL, VOSTRAPINE_HELP_URL};
}

RunningSystem runningSystem()
{
#ifdef Q_OS_WIN
    return {"windows", QSysInfo::productVersion().toStdString()};
#else
    // The distribution and its release say more to the makers than the kernel's number.
    return {"linux", QSysInfo::prettyProductName().toStdString()};
#endif
}

std::string problemReportText(const ProblemReportFacts& facts)
{
    // The empty strings become blank lines once joined. The shop line stays even without a name,
    // while the sender line below is left out when nobody is given.
    std::vector<std::string> lines{"Problem report for Vostrapine", "", trimmed(facts.text), "",
                                   "Shop: " + facts.shopName.value_or("")};
    if (facts.from)
        lines.push_back("From: " + facts.from->name + " (" + shell::roleLabel(facts.from->role) + ")");
    if (facts.technicalDetails) {
        lines.push_back("App: " + facts.appVersion.value_or("?") + " on " + facts.system.name + " " +
                        facts.system.version);
        lines.push_back("Device: " + facts.deviceId);
        lines.push_back(syncLine(facts.sync));
        lines.push_back("");
        lines.push_back("Recent errors:");
        // Trimming serves only to test for a blank log; the tail itself goes in untouched, with
        // its own spacing.
        lines.push_back(trimmed(facts.logTail).empty() ? "(none)" : facts.logTail);
    }
    return joinLines(lines);
}

std::string featureRequestText(const FeatureRequestFacts& facts)
{
    std::vector<std::string> lines{"Feature request for Vostrapine", "", trimmed(facts.text), "",
                                   "Shop: " + facts.shopName.value_or("")};
    if (facts.shopPhone && !facts.shopPhone->empty())
        lines.push_back("Shop phone: " + *facts.shopPhone);
    if (facts.fromName)
        lines.push_back("From: " + *facts.fromName);
    // Unlike in a problem report, the device line does not depend on a technical-details choice.
    lines.push_back("Device: " + facts.deviceId);
    return joinLines(lines);
}

std::string logTailOf(QIODevice& device, std::size_t length)
{
    // A character takes at most four bytes, so the last 4 × length bytes hold the last length
    // characters whole; whatever the read cuts at its start lies before them and is left out. A
    // file longer than the window has more characters than asked for, whatever they are.
    const qint64 size = device.size();
    // For a length of 1500 the window is 6004 bytes, so a 10,000-byte log is read from byte 3996.
    // A character cut there leaves at most three stray bytes, and the other 6001 still hold 1500
    // characters of four bytes each.
    const qint64 window = static_cast<qint64>(length) * 4 + 4;
    const qint64 start = size > window ? size - window : 0;
    if (!device.seek(start))
        return {};
    const QByteArray bytes = device.read(size - start);
    // A short read gives nothing at all, since a partial piece would not be the end of the log.
    if (bytes.size() != size - start)
        return {};
    // Counting in UCS-4 makes each code point one unit; in QString's UTF-16 an emoji takes two and
    // could be split by the cut.
    const QList<uint> characters = QString::fromUtf8(bytes).toUcs4();
    const auto count = static_cast<std::size_t>(characters.size());
    // Both conditions are needed: the whole file was read, and it fits. A log of exactly `length`
    // characters comes back without the ellipsis.
    if (start == 0 && count <= length)
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), characters.size())
            .toStdString();
    // The subtraction is unsigned and would wrap to a huge offset if `count` were the smaller.
    const std::size_t from = count > length ? count - length : 0;
    return "…" + QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData() + from),
                                   static_cast<qsizetype>(count - from))
                     .toStdString();
}

std::string logTail(const std::optional<std::string>& path, std::size_t length)
{
    if (!path)
        return {};
    QFile file(QString::fromStdString(*path));
    // A log that cannot be opened gives the same empty text as no log, which problemReportText
    // shows as "(none)".
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return logTailOf(file, length);
}

std::string setupHelpMessage(const std::optional<std::string>& shopName, const std::string& deviceId)
{
    return "Hello Vostrapine, I've installed the app for " + shopName.value_or("my shop") +
           ". Please help me set up my price list. (Device " + deviceId + ")";
}

std::string sendProblemReport(UrlOpener& opener, const SupportContacts& contacts, SendWay way,
                              const std::string& report)
{
    return send(opener, contacts, way, "Problem report", report);
}

std::string sendFeatureRequest(UrlOpener& opener, const SupportContacts& contacts, SendWay way,
                               const std::string& request)
{
    return send(opener, contacts, way, "Feature request", request);
}

std::string openSetupHelpChat(UrlOpener& opener, const SupportContacts& contacts,
                              const std::optional<std::string>& shopName, const std::string& deviceId)
{
    return whyNotOpened([&] { shell::openWhatsApp(opener, contacts.whatsApp, setupHelpMessage(shopName, deviceId)); });
}

std::string openHelpPage(UrlOpener& opener, const SupportContacts& contacts)
{
    // Strict parsing makes a malformed address an invalid QUrl, where the default mode would try
    // to repair it.
    return whyNotOpened(
        [&] { opener.openOrThrow(QUrl(QString::fromStdString(contacts.helpPage), QUrl::StrictMode)); });
}

QFuture<bool> shareProblemLog(Share& share, const std::string& logPath, const std::optional<std::string>& shopName)
{
    // Passes on the path of the whole log file, not the shortened tail that a written report
    // carries.
    return share.shareFile(logPath, "Vostrapine problem log (" + shopName.value_or("") + ")");
}

} // namespace vp::backoffice
