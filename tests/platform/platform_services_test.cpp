/*
 * Checks both states of the providers for dialogs, sharing, links, printing and the like. Read
 * from an empty container they throw std::runtime_error with a fixed sentence; once
 * FakePlatform::install has run on the container, the same providers hand out the fakes.
 */
#include "platform/platform_services.h"

#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace vp {
namespace {

// Nothing is registered in tests: a screen that reaches for a service without a fake fails
// instead of opening a real dialog or browser.
TEST(PlatformServices, UnregisteredServicesFailWithAMessage)
{
    state::Container container;
    struct Case {
        std::function<void()> read;
        std::string message;
    };
    const std::vector<Case> cases{
        {[&] { container.read(fileDialogsProvider); }, "File dialogs are not available on this computer"},
        {[&] { container.read(shareProvider); }, "Sharing files is not available on this computer"},
        {[&] { container.read(urlOpenerProvider); }, "Opening links is not available on this computer"},
        {[&] { container.read(printingProvider); }, "Printing is not available on this computer"},
        {[&] { container.read(machineIdProvider); }, "This computer's identifier is not available"},
        {[&] { container.read(notificationsProvider); }, "Desktop notifications are not available on this computer"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            // Reached only if the read returned. ADD_FAILURE does not throw, so the remaining
            // cases still run.
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(PlatformServices, FakesStandInForTheRealOnes)
{
    test::FakePlatform fakes;
    // Declared after the fakes, so it is destroyed first, while the objects it hands out still
    // exist.
    state::Container container;
    fakes.install(container);
    // Equal addresses show that the container gives out the fake's own member, so what is done
    // through it can be read back from fakes.
    EXPECT_EQ(container.read(fileDialogsProvider).get(), &fakes.dialogs);
    EXPECT_EQ(container.read(shareProvider).get(), &fakes.share);
    EXPECT_EQ(container.read(printingProvider).get(), &fakes.printing);
    container.read(urlOpenerProvider)->open(QUrl("https://vostrapine.example/"));
    ASSERT_EQ(fakes.urls.opened.size(), 1u);
    EXPECT_EQ(fakes.urls.opened[0], QUrl("https://vostrapine.example/"));
}

} // namespace
} // namespace vp
