#pragma once

// What the shop sends the program's makers: problem reports and feature requests, typed in a
// dialog and handed, addressed and filled in, to the mail program or to WhatsApp; the problem
// log shared as a file; the set-up help chat and the help page. A report carries technical
// details (version, system, device, sync state, the end of the problem log), never customer data.

#include "platform/share.h"
#include "platform/url_opener.h"

#include <QFuture>

#include <cstddef>
#include <optional>
#include <string>

class QIODevice;

namespace vp::backoffice {

// The makers' contact points, fixed when the program is built.
struct SupportContacts {
    std::string whatsApp; // international digits, no "+"
    std::string email;
    std::string helpPage; // https
};
SupportContacts supportContacts();

// The system the program runs on, as a report names it: "windows" or "linux", and its version.
struct RunningSystem {
    std::string name;
    std::string version;
};
RunningSystem runningSystem();

// Who sends a report, when somebody is signed in.
struct ReportSender {
    std::string name;
    std::string role; // as stored: "owner", "manager", "cashier" or anything else
};

// The sync state a report names: the phase ("off", "idle", "syncing" or "error"), the last
// success as local ISO 8601 date and time, and the status message.
struct ReportSyncState {
    std::string phase;
    std::optional<std::string> lastSuccess;
    std::optional<std::string> message;
};

// How long a piece of the problem log each way of sending carries.
inline constexpr std::size_t kWhatsAppLogTail = 1500;
inline constexpr std::size_t kEmailLogTail = 6000;

struct ProblemReportFacts {
    std::string text; // as typed; the report trims it
    bool technicalDetails = true;
    std::optional<std::string> shopName; // the setting shop_name; none when never set
    std::optional<ReportSender> from;
    std::optional<std::string> appVersion; // none while it is not yet read
    RunningSystem system;
    std::string deviceId;
    // None while the program cannot tell its sync state: the line says "unknown".
    std::optional<ReportSyncState> sync;
    std::string logTail;
};

// The report, its lines joined by "\n": the heading, the user's text, the shop, the sender and,
// with technical details, the app, device and sync lines and the recent errors.
std::string problemReportText(const ProblemReportFacts& facts);

struct FeatureRequestFacts {
    std::string text; // as typed; the request trims it
    std::optional<std::string> shopName;
    std::optional<std::string> shopPhone;
    std::optional<std::string> fromName;
    std::string deviceId;
};
std::string featureRequestText(const FeatureRequestFacts& facts);

// The last `length` characters of the problem log after "…", or the whole log when it is no
// longer; "" when there is no log (`path` none), or it cannot be read. Only the end of the file
// is read, however long it has grown, and a character cut where the reading starts is dropped
// rather than shown broken.
std::string logTail(const std::optional<std::string>& path, std::size_t length);
// The same over an open, seekable device.
std::string logTailOf(QIODevice& device, std::size_t length);

// "Hello Vostrapine, I've installed the app for <shop>. ..." with "my shop" when the shop's name
// was never set.
std::string setupHelpMessage(const std::optional<std::string>& shopName, const std::string& deviceId);

enum class SendWay { email, whatsApp };

// Each hands its link to the system and gives "" when a program took it, else why none did (a
// link the opener refused counts as not taken). The e-mail goes to the support address with the
// subject "Problem report" or "Feature request"; WhatsApp opens the support number's chat.
std::string sendProblemReport(UrlOpener& opener, const SupportContacts& contacts, SendWay way,
                              const std::string& report);
std::string sendFeatureRequest(UrlOpener& opener, const SupportContacts& contacts, SendWay way,
                               const std::string& request);
std::string openSetupHelpChat(UrlOpener& opener, const SupportContacts& contacts,
                              const std::optional<std::string>& shopName, const std::string& deviceId);
std::string openHelpPage(UrlOpener& opener, const SupportContacts& contacts);

// Shares the problem log file with "Vostrapine problem log (<shop>)"; the future is Share's.
QFuture<bool> shareProblemLog(Share& share, const std::string& logPath, const std::optional<std::string>& shopName);

} // namespace vp::backoffice
