/*
 * Turns errors that nothing else caught into log entries, tagged "error" or "screen"; screen
 * errors are printed to the console as well. The exception_ptr overloads make text of the
 * exception and pass it to the text overloads. The guard templates come in through reportCaught,
 * which adds a stack trace and picks the reporter by kind.
 */
#include "shell/error_hooks.h"

#include <cstdlib>
#include <memory>

#if __has_include(<execinfo.h>) && __has_include(<cxxabi.h>)
#define VP_HAS_BACKTRACE 1
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace vp::shell {

namespace {

constexpr std::string_view kScreenTag = "screen";
constexpr std::string_view kErrorTag = "error";

#ifdef VP_HAS_BACKTRACE
// backtrace_symbols gives "file(mangled+0x1f) [0x...]"; the mangled name becomes readable.
std::string readableFrame(const char* symbol)
{
    std::string frame = symbol;
    const auto open = frame.find('(');
    // The search starts at the bracket, so a plus sign in the file name is not taken for the
    // offset.
    const auto plus = frame.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
        return frame;
    // For "app(_Z3foov+0x1f) [0x1]" open is 3 and plus is 11, which cuts out "_Z3foov"; the frame
    // becomes "app(foo()+0x1f) [0x1]".
    const std::string mangled = frame.substr(open + 1, plus - open - 1);
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    // Names that are not mangled, such as "main", fail here and the frame stays as it was.
    if (status != 0 || !demangled)
        return frame;
    return frame.substr(0, open + 1) + demangled.get() + frame.substr(plus);
}
#endif

} // namespace

bool reportPlatformError(std::string_view error, std::optional<std::string_view> stackTrace)
{
    writeLog(kErrorTag, error, stackTrace);
    return true;
}

bool reportPlatformError(std::exception_ptr error, std::optional<std::string_view> stackTrace)
{
    return reportPlatformError(describeError(error), stackTrace);
}

void reportFrameworkError(std::string_view error, std::optional<std::string_view> stackTrace)
{
    std::string report = "Error while building or painting a screen: ";
    report += error;
    // The trace can be present but empty, as captureStackTrace returns it where there is no
    // backtrace.
    if (stackTrace && !stackTrace->empty()) {
        report += '\n';
        report += *stackTrace;
    }
    printToConsole(report);
    writeLog(kScreenTag, error, stackTrace);
}

void reportFrameworkError(std::exception_ptr error, std::optional<std::string_view> stackTrace)
{
    reportFrameworkError(describeError(error), stackTrace);
}

std::string captureStackTrace()
{
#ifdef VP_HAS_BACKTRACE
    constexpr int kMaxFrames = 32;
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // The array and its strings are one malloc block, so a single free releases everything and no
    // string may be freed by itself.
    const std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                               &std::free);
    if (!symbols)
        return {};
    std::string trace;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        trace += readableFrame(symbols.get()[i]);
        trace += '\n';
    }
    return trace;
#else
    return {};
#endif
}

namespace detail {

void reportCaught(ErrorKind kind, std::exception_ptr error)
{
    const std::string trace = captureStackTrace();
    if (kind == ErrorKind::framework)
        reportFrameworkError(error, trace);
    else
        reportPlatformError(error, trace);
}

} // namespace detail

} // namespace vp::shell
