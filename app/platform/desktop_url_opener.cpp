#include "platform/desktop_url_opener.h"

#include <QDesktopServices>

namespace vp {

bool DesktopUrlOpener::handOver(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace vp
