#pragma once

// The recording fakes of the platform services, put in place of the real ones in a container.

#include "platform/platform_services.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_printing.h"
#include "support/fake_share.h"
#include "support/fake_url_opener.h"

#include <memory>

namespace vp::test {

struct FakePlatform {
    // Before the container first reads any of these providers.
    void install(state::Container& container)
    {
        container.overrideWithValue(fileDialogsProvider, std::shared_ptr<FileDialogs>(&dialogs, [](FileDialogs*) {}));
        container.overrideWithValue(shareProvider, std::shared_ptr<Share>(&share, [](Share*) {}));
        container.overrideWithValue(urlOpenerProvider, std::shared_ptr<UrlOpener>(&urls, [](UrlOpener*) {}));
        container.overrideWithValue(printingProvider, std::shared_ptr<Printing>(&printing, [](Printing*) {}));
    }

    FakeFileDialogs dialogs;
    FakeShare share;
    FakeUrlOpener urls;
    FakePrinting printing;
};

} // namespace vp::test
