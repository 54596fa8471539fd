/*
 * Builds the More menu from a registry of pages and entries for a given user, then checks what it
 * shows and what its buttons do. Some tests fill the registry with the shell's own entries, others
 * add a few by hand to watch their callbacks or their text. The registry is filled before the menu
 * is built from it, and entry buttons are found by object name, entry_ followed by the title.
 * Clicking an entry pushes its page on the navigator or runs its action; locking clears the
 * signed-in user and leaves a row in the activity log.
 */
#include "shell/ui/more_menu.h"
#include "kit/avatar.h"
#include "kit/icon.h"
#include "kit/navigator.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

using vp::test::pumpUntil;

TEST(MoreMenu, EntriesFollowTheRole)
{
    struct Case {
        std::string role;
        std::vector<std::string> titles;
        bool cashierNote;
        std::string roleLabel;
    };
    // An unknown role is treated like a cashier, with no entries and the note, but its label is
    // its own text.
    const std::vector<Case> cases{
        {"owner", {"Order stages", "Staff", "Activity log", "Garment tags", "Shop settings"}, false, "Owner"},
        {"manager", {"Order stages"}, false, "Manager"},
        {"cashier", {}, true, "Cashier"},
        {"Head washer", {}, true, "Head washer"},
    };
    vp::test::AppFixture app;
    vp::shell::ui::ScreenRegistry screens;
    vp::shell::ui::registerShellScreens(screens);
    for (const auto& c : cases) {
        // Built by hand and not stored: the menu works from the object it is given.
        vp::db::User u;
        u.id = "u";
        u.name = "\u00c9mile";
        u.role = c.role;
        u.active = true;
        std::vector<std::string> titles;
        for (const auto& e : screens.moreEntriesFor(u))
            titles.push_back(e.title);
        EXPECT_EQ(titles, c.titles) << c.role;

        vp::shell::ui::MoreMenu menu(app.container, u, screens);
        // The count rules out extra entries and the loop below finds the expected ones by name;
        // together they fix the exact set.
        EXPECT_EQ(menu.findChildren<QPushButton*>(QRegularExpression("^entry_")).size(), c.titles.size()) << c.role;
        EXPECT_EQ(menu.findChild<QLabel*>("cashierNote") != nullptr, c.cashierNote) << c.role;
        EXPECT_EQ(menu.findChild<QLabel*>("userRole")->text().toStdString(), c.roleLabel);
        EXPECT_EQ(menu.findChild<QLabel*>("versionLine"), nullptr) << "the version is the line of Check for updates";
        for (const auto& t : c.titles)
            EXPECT_NE(menu.findChild<QPushButton*>(QString::fromStdString("entry_" + t)), nullptr) << t;
    }
}

TEST(MoreMenu, EntriesAndLockShowTheirMaterialIcons)
{
    vp::test::AppFixture app;
    vp::db::User owner;
    owner.id = "u";
    owner.name = "Ada";
    owner.role = "owner";
    owner.active = true;
    // Compared as a list, so the order of the entries matters as well as the icon names.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Order stages", "linear_scale"}, {"Staff", "badge"},          {"Activity log", "manage_search"},
        {"Garment tags", "qr_code_2"},    {"Shop settings", "storefront"},
    };
    vp::shell::ui::ScreenRegistry screens;
    vp::shell::ui::registerShellScreens(screens);
    std::vector<std::pair<std::string, std::string>> icons;
    for (const auto& e : screens.moreEntriesFor(owner))
        icons.emplace_back(e.title, e.icon);
    EXPECT_EQ(icons, expected);

    vp::shell::ui::MoreMenu menu(app.container, owner, screens);
    for (const auto& [title, icon] : expected) {
        SCOPED_TRACE(title);
        // A misspelt icon name could agree in both lists, so the font is asked for it too.
        EXPECT_TRUE(vp::kit::iconCodepoint(icon).has_value()) << "the font has it";
        auto* entry = menu.findChild<QPushButton*>(QString::fromStdString("entry_" + title));
        ASSERT_NE(entry, nullptr);
        auto* mark = entry->findChild<vp::kit::IconMark*>("entryIcon");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->iconName(), icon);
    }
    EXPECT_EQ(menu.findChild<QPushButton*>("lockButton")->icon().name(), "lock") << "a padlock on Lock";
}

TEST(MoreMenu, TheUsersNameStandsOffTheAvatarAsAnEntrysTitleFromItsIcon)
{
    vp::test::AppFixture app;
    const auto ada = app.addUser("Ada", "owner", "1234");
    vp::shell::ui::ScreenRegistry screens;
    vp::shell::ui::registerShellScreens(screens);
    vp::shell::ui::MoreMenu menu(app.container, ada, screens);
    // A narrow and a wide window, so a gap that stretches with the width is caught.
    for (int width : {800, 1920}) {
        SCOPED_TRACE(width);
        menu.resize(width, 900);
        menu.show();
        vp::test::pumpEvents(10);
        auto* card = menu.findChild<QWidget*>("userCard");
        ASSERT_NE(card, nullptr);
        auto* avatar = card->findChild<vp::kit::InitialAvatar*>();
        auto* name = card->findChild<QLabel*>("userName");
        ASSERT_NE(avatar, nullptr);
        ASSERT_NE(name, nullptr);
        // QRect::right() is the last pixel inside, hence the -1: an avatar at 16 that is 40 wide
        // ends at 55, and a name at 72 leaves 72 - 55 - 1 = 16. Both positions are relative to the
        // parent, so the two widgets must share one.
        const int nameGap = name->geometry().left() - avatar->geometry().right() - 1;

        auto* entry = menu.findChild<QPushButton*>("entry_Staff");
        ASSERT_NE(entry, nullptr);
        auto* mark = entry->findChild<vp::kit::IconMark*>("entryIcon");
        QLabel* title = nullptr;
        // The title label is found by its text, which tells it from the entry's other labels.
        for (auto* l : entry->findChildren<QLabel*>())
            if (l->text() == "Staff")
                title = l;
        ASSERT_NE(mark, nullptr);
        ASSERT_NE(title, nullptr);
        const int titleGap = title->geometry().left() - mark->geometry().right() - 1;

        EXPECT_GE(nameGap, 12) << "the name does not crowd the avatar";
        EXPECT_EQ(nameGap, titleGap);
        auto* role = card->findChild<QLabel*>("userRole");
        ASSERT_NE(role, nullptr);
        // bottom() is inclusive in the same way, so this is the number of empty pixels between the
        // lines.
        EXPECT_LE(role->geometry().top() - name->geometry().bottom() - 1, 6) << "the role stays under the name";
    }
}

TEST(MoreMenu, LockSignsOutWithTheDefaultWords)
{
    vp::test::AppFixture app;
    const auto ada = app.addUser("Ada", "cashier", "1234");
    app.signIn(ada);
    vp::shell::ui::ScreenRegistry screens;
    vp::shell::ui::registerShellScreens(screens);
    vp::shell::ui::MoreMenu menu(app.container, ada, screens);
    menu.findChild<QPushButton*>("lockButton")->click();
    // The user is gone as soon as click() returns, so this is checked without waiting; the log row
    // comes through the database and is polled.
    EXPECT_FALSE(app.container.read(vp::shell::currentUserProvider)->state().has_value());
    ASSERT_TRUE(pumpUntil([&] {
        return app.query<std::int64_t>([](vp::sql::Connection& c) {
                   return c.query("SELECT COUNT(*) FROM activity_log WHERE details = 'Ada locked the app on Windows PC'")[0]
                       .integer(0);
               }) == 1;
    }));
}

TEST(MoreMenu, EntriesOpenTheirRegisteredPageOrRunTheirAction)
{
    vp::test::AppFixture app;
    const auto ada = app.addUser("Ada", "owner", "1234");
    vp::kit::Navigator navigator;
    // The menu is neither given this navigator nor placed in it, yet its page lands here, so the
    // navigator must be alive when the entry is clicked. The plain widget is the root, which makes
    // the depth 1 before a click.
    navigator.push(new QWidget);

    vp::shell::ui::ScreenRegistry screens;
    std::vector<std::string> calls;
    screens.addPage({.id = "staff", .label = "Staff", .makePage = [&](const vp::shell::ui::ScreenContext& c) {
                         calls.push_back("page for " + c.user.name);
                         return new QLabel("staff page");
                     }});
    // pageId ties the entry to the page with the same id; the entry with an action names no page.
    screens.addMoreEntry({.id = "staff", .title = "Staff", .subtitle = "People", .pageId = "staff"});
    screens.addMoreEntry({.id = "help", .title = "Help & guides", .subtitle = "Guides",
                          .action = [&](const vp::shell::ui::ScreenContext& c) {
                              calls.push_back("help for " + c.user.name);
                          }});
    vp::shell::ui::MoreMenu menu(app.container, ada, screens);

    menu.findChild<QPushButton*>("entry_Help & guides")->click();
    // The staff page is not in the list yet: makePage runs on the click, not when the menu is
    // built.
    EXPECT_EQ(calls, std::vector<std::string>{"help for Ada"});
    EXPECT_EQ(navigator.depth(), 1);

    menu.findChild<QPushButton*>("entry_Staff")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"help for Ada", "page for Ada"}));
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_EQ(qobject_cast<QLabel*>(navigator.current())->text(), "staff page");
}

TEST(MoreMenu, ShowsTheEntriesTitlesAndSecondLinesAsPlainText)
{
    vp::test::AppFixture app;
    const auto ada = app.addUser("Ada", "owner", "1234");
    vp::shell::ui::ScreenRegistry screens;
    screens.addPage({.id = "p", .label = "P", .makePage = [](const vp::shell::ui::ScreenContext&) {
                         return new QWidget;
                     }});
    screens.addMoreEntry({.id = "p", .title = "<b>Sync</b>", .subtitle = "On · <i>shared</i>", .pageId = "p"});
    vp::shell::ui::MoreMenu menu(app.container, ada, screens);
    auto* entry = menu.findChild<QPushButton*>("entry_<b>Sync</b>");
    ASSERT_NE(entry, nullptr);
    QStringList texts;
    for (auto* l : entry->findChildren<QLabel*>()) {
        // A QLabel left on its default format would take the tags in the title for markup and hide
        // them from the reader.
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        texts << l->text();
    }
    EXPECT_TRUE(texts.contains("<b>Sync</b>"));
    EXPECT_TRUE(texts.contains("On · <i>shared</i>"));
}

} // namespace
