#pragma once

// A link opener that opens nothing and records the links it was given. It goes through the
// same check as the real one, so a refused link throws here as well and is not recorded.

#include "platform/url_opener.h"

#include <string>
#include <vector>

namespace vp::test {

class FakeUrlOpener final : public UrlOpener {
public:
    std::vector<QUrl> opened;
    // What the system answers: whether a program took the link.
    bool taken = true;
    // Why nothing opened, when `taken` is false.
    std::string reason = "No program on this computer opens web links: install a web browser, then try again.";

protected:
    std::string handOver(const QUrl& url) override
    {
        opened.push_back(url);
        return taken ? std::string() : reason;
    }
};

} // namespace vp::test
