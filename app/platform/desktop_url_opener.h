#pragma once

#include "platform/url_opener.h"

namespace vp {

// Hands links to the desktop's default program through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
protected:
    bool handOver(const QUrl& url) override;
};

} // namespace vp
