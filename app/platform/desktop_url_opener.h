#pragma once

#include "platform/url_opener.h"

namespace vp {

// Hands links to the desktop's default program through QDesktopServices. On Linux the desktop's
// launcher starts out of sight and says nothing when it fails, so the handler the desktop names
// for the link's scheme is checked first: a link that nothing would open is reported as such.
class DesktopUrlOpener final : public UrlOpener {
protected:
    std::string handOver(const QUrl& url) override;
};

} // namespace vp
