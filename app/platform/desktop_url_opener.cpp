#include "platform/desktop_url_opener.h"

#include "platform/link_handler.h"

#include <QDesktopServices>

namespace vp {

std::string DesktopUrlOpener::handOver(const QUrl& url)
{
    const std::string scheme = url.scheme().toStdString();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // A folder goes to the file manager by its type, not by a scheme handler.
    if (const auto handler = url.isLocalFile() ? std::nullopt : findSchemeHandler(scheme)) {
        if (std::string problem = schemeHandlerProblem(scheme, *handler); !problem.empty())
            return problem;
    }
#endif
    if (!QDesktopServices::openUrl(url))
        return desktopDidNotOpen(scheme);
    return {};
}

} // namespace vp
