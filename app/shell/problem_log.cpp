/*
 * Writes problem reports to the console and, once openProblemLog has found a usable file, appends
 * them to that file. The file path and clock live in one shared state guarded by a mutex, so the
 * functions can be called from several threads. The writeLog overloads for exceptions turn the
 * error into text and pass it to the text overload, which builds the entry, prints it and then
 * appends it.
 */
#include "shell/problem_log.h"

#include "shell/formatters.h"

#include <QDateTime>
#include <QDebug>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace vp::shell {

namespace {

namespace fs = std::filesystem;

// Compared only when the log is opened, so the file can grow past this during a run. A file of
// exactly this size is not moved aside.
constexpr std::uintmax_t kRotateAboveBytes = 307200;
constexpr int kKeptTraceLines = 12;

struct LogState {
    std::mutex mutex;
    std::optional<fs::path> file;
    // Borrowed, not owned: the clock must outlive its use here, until resetProblemLog or another
    // clock replaces it. Null means the system clock.
    const Clock* clock = nullptr;
};

LogState& logState()
{
    static LogState state;
    return state;
}

// Paths travel as UTF-8 text; going through u8string keeps non-ASCII folder names intact on
// systems whose narrow encoding is not UTF-8.
fs::path pathFromUtf8(std::string_view text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string keptTrace(std::string_view trace)
{
    std::string kept;
    int count = 0;
    std::size_t start = 0;
    // Blank lines are skipped without counting towards the limit, so "a\n\nb" gives "a\nb". On the
    // last line `end` is the text's size, and the step past it ends the loop.
    while (start <= trace.size() && count < kKeptTraceLines) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string_view::npos)
            end = trace.size();
        const std::string_view line = trace.substr(start, end - start);
        if (isNotBlank(line)) {
            if (count > 0)
                kept += '\n';
            kept += line;
            ++count;
        }
        start = end + 1;
    }
    return kept;
}

std::string localTimestamp(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        .toStdString();
}

std::int64_t nowMs()
{
    LogState& state = logState();
    // The lock is released on return, which lets writeLog take the same non-recursive mutex
    // afterwards. The clock is read under it, so a clock must not write to this log.
    const std::lock_guard lock(state.mutex);
    return (state.clock ? state.clock : &systemClock())->nowMs();
}

} // namespace

void openProblemLog(const Paths& paths)
{
    std::optional<fs::path> opened;
    std::string failure;
    try {
        const fs::path folder = pathFromUtf8(paths.applicationSupportFolder()) / "logs";
        fs::create_directories(folder);
        const fs::path file = folder / "vostrapine.log";
        if (fs::exists(file) && fs::file_size(file) > kRotateAboveBytes) {
            fs::path previous = file;
            previous += ".1";
            // Renaming replaces an existing ".1" file, so one earlier log is kept.
            fs::rename(file, previous);
        }
        // Set last, so a failure in any step above leaves no file and later entries go to the
        // console only.
        opened = file;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    {
        LogState& state = logState();
        const std::lock_guard lock(state.mutex);
        state.file = opened;
    }
    // Printed outside the lock: a message handler that itself logs must not deadlock.
    if (!opened)
        printToConsole("Problem log unavailable: " + failure);
}

void writeLog(std::string_view tag, std::string_view message,
              std::optional<std::string_view> stackTrace)
{
    try {
        std::string entry = localTimestamp(nowMs());
        entry += " [";
        entry += tag;
        entry += "] ";
        entry += message;
        if (stackTrace) {
            const std::string kept = keptTrace(*stackTrace);
            if (!kept.empty()) {
                entry += '\n';
                entry += kept;
            }
        }
        printToConsole(entry);
        // Added after the console print, since qDebug ends its line itself.
        entry += '\n';

        LogState& state = logState();
        // Held from opening to flushing, so entries from different threads do not mix in the file.
        const std::lock_guard lock(state.mutex);
        if (state.file) {
            std::ofstream out(*state.file, std::ios::app | std::ios::binary);
            out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
            out.flush();
        }
    } catch (...) {
        // The log is the last resort for reporting; a failure here has nowhere left to go.
    }
}

void writeLog(std::string_view tag, const std::exception& error,
              std::optional<std::string_view> stackTrace)
{
    writeLog(tag, std::string_view(error.what()), stackTrace);
}

void writeLog(std::string_view tag, std::exception_ptr error,
              std::optional<std::string_view> stackTrace)
{
    writeLog(tag, describeError(error), stackTrace);
}

std::string describeError(std::exception_ptr error)
{
    if (!error)
        return "unknown error";
    try {
        // Rethrowing is how the handlers below get at the type of the stored exception.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? text : "unknown error";
    } catch (...) {
        return "unknown error";
    }
}

void printToConsole(std::string_view text)
{
    // Without noquote, QDebug would put the string in quotes and escape its line breaks.
    qDebug().noquote() << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> problemLogPath()
{
    LogState& state = logState();
    const std::lock_guard lock(state.mutex);
    if (!state.file)
        return std::nullopt;
    return utf8FromPath(*state.file);
}

void setProblemLogClock(const Clock& clock)
{
    LogState& state = logState();
    const std::lock_guard lock(state.mutex);
    state.clock = &clock;
}

void resetProblemLog()
{
    LogState& state = logState();
    const std::lock_guard lock(state.mutex);
    state.file.reset();
    state.clock = nullptr;
}

} // namespace vp::shell
