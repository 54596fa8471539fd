#pragma once

#include "platform/clock.h"
#include "platform/paths.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

// The problem log: "vostrapine.log" in the folder "logs" of the application-support folder.
// Every entry also goes to the debug console, so a run without a usable log folder still shows
// its problems somewhere.
namespace vp::shell {

// Makes the log folder, moves a log of more than 307200 bytes to its name + ".1" (replacing an
// older one) and sends later entries to the file. Never throws: when any step fails, the
// console gets "Problem log unavailable: " and the error, and entries stay console-only.
// Rotation happens only here, so a long run lets the file grow.
void openProblemLog(const Paths& paths);

// Writes one entry: local time as YYYY-MM-DDTHH:MM:SS, " [", the tag, "] ", the message and,
// when the trace has a non-blank line, "\n" and its first 12 non-blank lines; then "\n".
// The entry is printed to the debug console and, once the log is open, appended to the file,
// which is opened, flushed and closed per entry so the entry survives a crash right after it.
// Never throws; a failed append is ignored. Safe before openProblemLog and from any thread.
// Callers keep secrets out of the message.
void writeLog(std::string_view tag, std::string_view message,
              std::optional<std::string_view> stackTrace = std::nullopt);
// The message is the error's text (describeError).
void writeLog(std::string_view tag, const std::exception& error,
              std::optional<std::string_view> stackTrace = std::nullopt);
void writeLog(std::string_view tag, std::exception_ptr error,
              std::optional<std::string_view> stackTrace = std::nullopt);

// The text an error is logged under: what() for a std::exception, the text itself for a thrown
// string, "unknown error" for anything else.
std::string describeError(std::exception_ptr error);

// Prints one line of text to the debug console (through Qt's message handler).
void printToConsole(std::string_view text);

// The file entries are appended to, or none while the log is not open.
std::optional<std::string> problemLogPath();

// The clock that stamps entries; the system clock unless set. The clock must outlive its use.
void setProblemLogClock(const Clock& clock);

// Closes the log (entries go to the console only) and restores the system clock, so each test
// starts from a process that has not opened its log.
void resetProblemLog();

} // namespace vp::shell
