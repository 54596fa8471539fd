#pragma once

// The settings pages as a signed-in person meets them: pushed over a first page of the program's
// page stack, with quick ways to sign in, read and write settings and find a page's controls.

#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "shell/ui/shop_settings_screen.h"
#include "support/app_fixture.h"
#include "support/fake_platform.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace vp::test {

class SettingsPageStack : public ::testing::Test {
protected:
    // The first page, in a stack the height given and as wide as the pages are drawn for.
    void showStack(int height)
    {
        nav.push(new QWidget);
        nav.resize(720, height);
        nav.show();
    }

    void signInAs(const std::string& role) { app.signIn(app.addUser("Sam the " + role, role, "1234")); }

    std::optional<std::string> stored(const std::string& key) { return storedSetting(app, key); }
    // Writes as another device would, and waits until the live settings carry it.
    void put(const std::string& key, const std::string& value) { ASSERT_TRUE(putSetting(app, key, value)); }

    template <class Page>
    Page* open()
    {
        auto* page = new Page(app.container);
        nav.push(page);
        return page;
    }
    shell::ui::ShopSettingsScreen* openShopSettings()
    {
        auto* page = open<shell::ui::ShopSettingsScreen>();
        EXPECT_TRUE(pumpUntil([&] { return page->filled(); }));
        return page;
    }
    // Every message given so far and still on screen or waiting, oldest first.
    std::vector<std::string> messages()
    {
        auto* host = kit::SnackBarHost::of(&nav);
        std::vector<std::string> all;
        if (host->isShowing())
            all.push_back(host->currentText().toStdString());
        for (const auto& m : host->waiting())
            all.push_back(m.toStdString());
        return all;
    }
    void clearMessages()
    {
        auto* host = kit::SnackBarHost::of(&nav);
        while (host->isShowing())
            host->dismissCurrent();
    }

    template <class W = QWidget>
    W* find(QWidget* page, const char* name)
    {
        auto* w = page->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    AppFixture app;
    // The recording platform services, for the pages that put them in place of the real ones.
    FakePlatform fakes;
    kit::Navigator nav;
};

} // namespace vp::test
