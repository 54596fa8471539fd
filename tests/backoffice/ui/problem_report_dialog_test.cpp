/*
 * Checks the two support dialogs, the entries they have in the More menu and the set-up chat.
 * Words typed into a dialog become a mail or WhatsApp link, which the fake platform records
 * instead of opening; the tests then take the text back out of the link and compare it. The flag
 * platform.urls.taken decides whether a link counts as accepted, which in turn decides whether a
 * dialog closes with thanks or stays with a hint. Shop name, user and machine id feed the message,
 * so they are set before a dialog is opened.
 */
#include "backoffice/ui/problem_report_dialog.h"

#include "backoffice/device_id.h"
#include "backoffice/problem_report.h"
#include "backoffice/ui/backoffice_screens.h"
#include "backoffice/ui/feature_request_dialog.h"
#include "backoffice/ui/free_setup_card.h"
#include "backoffice/ui/routes.h"
#include "database/settings_store.h"
#include "kit/icon.h"
#include "kit/switch.h"
#include "platform/app_version.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"
#include "shell/ui/more_menu.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_machine_id.h"
#include "support/fake_platform.h"
#include "support/page_stack.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vp::backoffice::ui {
namespace {

using namespace vp::test;

// A fixed id for the fake machine, so the device id derived from it is the same on every run.
constexpr const char* kMachine = "4c4c4544-0031-3510-8051-b2c04f4e3732";

// Holds what the dialogs need around them: a window with a page stack as their parent, a platform
// that records links and shared files, and the snack bar messages shown in that window. The
// container comes from the base class, so it outlives the window declared here.
class SupportDialogs : public AppFixture, public ::testing::Test {
protected:
    SupportDialogs()
    {
        platform.install(container);
        // The machine is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; the usual one would try to free a part of this object.
        container.overrideWithValue(machineIdProvider,
                                    std::shared_ptr<const MachineId>(&machine, [](const MachineId*) {}));
        nav = showPageStack(window, 900, 700);
        keepSnackBarMessages(window, messages);
    }
    // The problem log belongs to the whole process, not to the container. Left open, it would give
    // the next test a share button it doesn't expect.
    ~SupportDialogs() override { shell::resetProblemLog(); }

    // Waits until the settings provider holds the new value, because the messages take the shop's
    // name and phone from the loaded settings. A failed wait ends this helper but not the test
    // that called it.
    void setting(const std::string& key, const std::string& value)
    {
        query<int>([=](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
        ASSERT_TRUE(pumpUntil([&] {
            const auto* s = container.read(shell::settingsProvider).valueOrNull();
            return s && s->count(key) && s->at(key) == value;
        }));
    }
    void settingsLoaded()
    {
        // The pointer is null while the settings are loading, so any map at all, even an empty
        // one, ends the wait.
        ASSERT_TRUE(pumpUntil([&] { return container.read(shell::settingsProvider).valueOrNull() != nullptr; }));
    }
    // The problem log opened in the fixture's folder and holding these bytes.
    void problemLog(const std::string& bytes)
    {
        // Opening comes first, as there is no path before it. The file is then truncated, so
        // whatever opening may have written is gone and the log holds exactly the given bytes.
        // QFile flushes and closes when it leaves this function.
        shell::openProblemLog(tmp.paths());
        const auto path = shell::problemLogPath();
        ASSERT_TRUE(path.has_value());
        QFile file(QString::fromStdString(*path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string deviceId() { return deviceIdFrom(kMachine); }

    // The text a link carries: the mail's body or the chat's prepared message.
    static std::string carried(const QUrl& link)
    {
        // The link is searched in its encoded form and decoded after the cut, so an ampersand
        // typed by the user, which is encoded there, can't be mistaken for the start of a
        // parameter.
        const QByteArray encoded = link.toEncoded();
        // In a mail the body follows the subject and so begins with "&"; in a chat link the text
        // is the first parameter and begins with "?".
        const QByteArray marker = link.scheme() == "mailto" ? "&body=" : "?text=";
        const qsizetype at = encoded.indexOf(marker);
        // Without a text the whole link is returned in words, so a failed comparison shows what
        // was opened instead.
        if (at < 0)
            return "(no text in " + encoded.toStdString() + ")";
        return QUrl::fromPercentEncoding(encoded.mid(at + marker.size())).toStdString();
    }
    void type(SupportMessageDialog* dialog, const QString& text) { dialog->field()->setPlainText(text); }
    // Most parts asked for are push buttons, hence the default type. The result is null when there
    // is no such child, which one test uses to show that a button is absent.
    template <class W = QPushButton>
    static W* part(QWidget* dialog, const char* name)
    {
        return dialog->findChild<W*>(name);
    }

    FakePlatform platform;
    FakeMachineId machine{std::string(kMachine)};
    QWidget window;
    kit::Navigator* nav = nullptr;
    std::vector<std::string> messages;
};

using MakeDialog = std::function<SupportMessageDialog*(state::Container&, QWidget*)>;

// One dialog under test: its name for failure messages, how to open it and the thanks it shows
// after sending. Rules common to both dialogs are tested once over this table.
struct DialogKind {
    std::string name;
    MakeDialog make;
    std::string thanks;
};

// The functions wrapped here return different dialog types, and the lambdas bring them to their
// common base. The list is built on the first call and then reused.
const std::vector<DialogKind>& dialogKinds()
{
    static const std::vector<DialogKind> kinds{
        {"problem report", [](state::Container& c, QWidget* p) { return showProblemReportDialog(c, p); },
         "Thank you. We will look into it and get back to you."},
        {"feature request", [](state::Container& c, QWidget* p) { return showFeatureRequestDialog(c, p); },
         "Thank you! One of our co-founders will reach out to you."},
    };
    return kinds;
}

TEST_F(SupportDialogs, BlankWordsSendNothingAndKeepTheDialog)
{
    for (const auto& kind : dialogKinds())
        for (const QString& blank : {QString(), QStringLiteral("   \n\t  ")})
            for (QString button : {"emailButton", "whatsAppButton"}) {
                SCOPED_TRACE(kind.name + " " + button.toStdString() + " [" + blank.toStdString() + "]");
                // QPointer turns null when the dialog is destroyed, so the test can ask whether it
                // is still there without touching freed memory.
                QPointer<SupportMessageDialog> dialog = kind.make(container, nav);
                type(dialog, blank);
                part(dialog, button.toUtf8().constData())->click();
                pumpEvents(10);
                ASSERT_FALSE(dialog.isNull());
                EXPECT_TRUE(dialog->isVisible());
                // The list isn't cleared between rounds: none of them may open a link, so a single
                // one fails this round and those after it.
                EXPECT_TRUE(platform.urls.opened.empty());
                EXPECT_TRUE(messages.empty());
                // Closes the dialog and lets its deletion run, so the next round starts without a
                // leftover one over the window.
                dialog->reject();
                pumpEvents(10);
            }
}

TEST_F(SupportDialogs, ATakenLinkClosesWithThanksAndARefusedOneKeepsTheWords)
{
    struct Way {
        const char* button;
        const char* scheme;
        std::string failure;
        const char* otherButton;
    };
    // Each failure text points to the other button, and that is the button the second half of the
    // test presses.
    const std::vector<Way> ways{
        {"emailButton", "mailto", "Couldn't open your e-mail program. Try WhatsApp.", "whatsAppButton"},
        {"whatsAppButton", "https", "Couldn't open WhatsApp. Try Email.", "emailButton"},
    };
    // Loaded settings come first because the message is put together from them.
    settingsLoaded();
    for (const auto& kind : dialogKinds())
        for (const auto& way : ways) {
            SCOPED_TRACE(kind.name + " " + way.button);
            // The fake platform and the message list live through the whole test, so each round
            // clears them to make its counts start at 0.
            platform.urls.opened.clear();
            messages.clear();
            QPointer<SupportMessageDialog> dialog = kind.make(container, nav);
            ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible(); }));
            EXPECT_FALSE(part<QLabel>(dialog, "sendFailure")->isVisibleTo(dialog));

            // Nothing takes the link: the dialog stays with the words and says what to try.
            platform.urls.taken = false;
            type(dialog, "The printer stopped");
            part(dialog, way.button)->click();
            pumpEvents(10);
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->field()->toPlainText(), "The printer stopped");
            EXPECT_TRUE(part<QLabel>(dialog, "sendFailure")->isVisibleTo(dialog));
            EXPECT_EQ(part<QLabel>(dialog, "sendFailure")->text().toStdString(), way.failure);
            EXPECT_TRUE(messages.empty()) << "no thanks for a message that never left";
            // A refused link is recorded too. That is why the count is 1 here and 2 after the
            // second button.
            ASSERT_EQ(platform.urls.opened.size(), 1u);
            EXPECT_EQ(platform.urls.opened[0].scheme(), way.scheme);
            // The failure line has just taken up room in the dialog, so this is the moment when
            // another text could be cut off.
            EXPECT_TRUE(clippedTexts(dialog).empty());

            // The other way is taken: the dialog closes and thanks the user.
            platform.urls.taken = true;
            // Nothing is typed again: the words kept after the refusal are the ones that go out.
            part(dialog, way.otherButton)->click();
            // The dialog is deleted through the event loop, so its end is waited for instead of
            // read right after the click.
            ASSERT_TRUE(pumpUntil([&] { return dialog.isNull(); }));
            ASSERT_EQ(platform.urls.opened.size(), 2u);
            EXPECT_NE(carried(platform.urls.opened[1]).find("The printer stopped"), std::string::npos);
            ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
            // Compares the whole list, so thanks shown twice would fail as well.
            EXPECT_EQ(messages, std::vector<std::string>{kind.thanks});
        }
}

TEST_F(SupportDialogs, TheProblemReportGoesWithOrWithoutTheTechnicalDetails)
{
    const auto ada = addUser("Ada", "manager", "1234");
    signIn(ada);
    setting("shop_name", "Bright Wash");
    std::string log;
    // Adds whole entries until the log passes 20000 bytes and then cuts it to exactly that, which
    // makes the offsets below simple. The text is plain ASCII, so no cut can split a character.
    for (int i = 0; log.size() < 20000; ++i)
        log += "2026-12-18T08:00:00 [error] entry " + std::to_string(i) + "\n";
    log.resize(20000);
    problemLog(log);
    const std::string head = "Problem report for Vostrapine\n\nThe phone did not show the order\n\n"
                             "Shop: Bright Wash\nFrom: Ada (Manager)";
    // App version and system come from the machine running the test, so the expected text holds on
    // any platform.
    const RunningSystem system = runningSystem();
    const std::string details = "\nApp: " + appVersion() + " on " + system.name + " " + system.version +
                                "\nDevice: " + deviceId() + "\nSync: off\n\nRecent errors:\n…";
    struct Case {
        bool withDetails;
        const char* button;
        std::string expected;
    };
    // A chat message carries the last 1500 bytes of the log and a mail the last 6000, so the cuts
    // fall at 18500 and 14000. The newest entries are the ones kept, and the ellipsis before them
    // marks that something is missing. Without details the message ends after the sender, with no
    // device or sync line.
    const std::vector<Case> cases{
        {true, "whatsAppButton", head + details + log.substr(20000 - 1500)},
        {true, "emailButton", head + details + log.substr(20000 - 6000)},
        {false, "whatsAppButton", head},
        {false, "emailButton", head},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.withDetails ? " with details" : " without details"));
        platform.urls.opened.clear();
        auto* dialog = showProblemReportDialog(container, nav);
        EXPECT_TRUE(dialog->technicalDetails()->toggle()->isChecked()) << "on when it opens";
        // The switch is on at the start, so one click turns it off.
        if (!c.withDetails)
            dialog->technicalDetails()->toggle()->click();
        // The spaces in front and the line break at the end don't appear in the expected text: the
        // words are trimmed before they are sent.
        type(dialog, "  The phone did not show the order\n");
        part(dialog, c.button)->click();
        // The dialog is used up to this point and events run after it, because a taken link closes
        // and deletes it. The plain pointer must not be used beyond that.
        ASSERT_EQ(platform.urls.opened.size(), 1u);
        EXPECT_EQ(carried(platform.urls.opened[0]), c.expected);
        pumpEvents(10);
    }
    // Looks at the link as it is handed over, since carried() would hide the escaping. A space has
    // to be %20 and a line break %0A; a plus sign would be read as a plus by a mail program.
    const QByteArray mail = [&] {
        platform.urls.opened.clear();
        auto* dialog = showProblemReportDialog(container, nav);
        type(dialog, "x");
        part(dialog, "emailButton")->click();
        return platform.urls.opened.at(0).toEncoded();
    }();
    EXPECT_TRUE(mail.startsWith("mailto:" + QByteArray::fromStdString(supportContacts().email) +
                                "?subject=Problem%20report&body=Problem%20report%20for%20Vostrapine%0A%0Ax%0A%0A"))
        << mail.toStdString();
}

TEST_F(SupportDialogs, TheLogIsSharedOnlyWhileItIsOpen)
{
    setting("shop_name", "Bright Wash");
    {
        auto* dialog = showProblemReportDialog(container, nav);
        // With no log open the button isn't created at all, rather than shown disabled. The second
        // dialog is opened after the log, because this is settled when a dialog is built.
        EXPECT_EQ(dialog->shareLogButton(), nullptr);
        EXPECT_EQ(part(dialog, "shareLogButton"), nullptr);
        dialog->reject();
    }
    problemLog("2026-12-18T08:00:00 [error] boom\n");
    auto* dialog = showProblemReportDialog(container, nav);
    ASSERT_NE(dialog->shareLogButton(), nullptr);
    EXPECT_EQ(dialog->shareLogButton()->text(), "Share the full log file");
    EXPECT_EQ(dialog->shareLogButton()->icon().name(), "attach_file");
    dialog->shareLogButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return platform.share.shared.size() == 1u; }));
    // The file itself is shared, not the shortened tail that goes into a message.
    EXPECT_EQ(platform.share.shared[0].path, *shell::problemLogPath());
    EXPECT_EQ(platform.share.shared[0].text, "Vostrapine problem log (Bright Wash)");
    EXPECT_TRUE(dialog->isVisible()) << "sharing the log does not send the report";
}

TEST_F(SupportDialogs, TheFeatureRequestNamesTheShopItsPhoneAndTheUser)
{
    const auto ada = addUser("Ada", "cashier", "1234");
    signIn(ada);
    setting("shop_name", "Bright Wash");
    setting("shop_phone", "+44 20 7946 0000");
    auto* dialog = showFeatureRequestDialog(container, nav);
    type(dialog, "SMS when clothes are ready ");
    part(dialog, "whatsAppButton")->click();
    ASSERT_EQ(platform.urls.opened.size(), 1u);
    // The expected start is made of the base, the number and "?text=", and left() takes just as
    // many characters. The first two lengths add up to the same total although the number stands
    // in the middle.
    EXPECT_EQ(platform.urls.opened[0].toEncoded().left(QByteArray("https://wa.me/?text=").size() +
                                                        static_cast<qsizetype>(supportContacts().whatsApp.size())),
              "https://wa.me/" + QByteArray::fromStdString(supportContacts().whatsApp) + "?text=");
    // Unlike the problem report, this message names the user without the role and adds the shop's
    // phone. The plus and the spaces in the number must survive the way through the link.
    EXPECT_EQ(carried(platform.urls.opened[0]),
              "Feature request for Vostrapine\n\nSMS when clothes are ready\n\nShop: Bright Wash\n"
              "Shop phone: +44 20 7946 0000\nFrom: Ada\nDevice: " +
                  deviceId());
}

TEST_F(SupportDialogs, BothDialogsShowEveryTextInBothThemes)
{
    // With the log open the report has its share button, so the clipping check and the pictures
    // cover the fuller dialog.
    problemLog("2026-12-18T08:00:00 [error] boom\n");
    inBothThemes([&](bool dark) {
        const std::string theme = dark ? "dark" : "light";
        auto* report = showProblemReportDialog(container, nav);
        ASSERT_TRUE(pumpUntil([&] { return report->isVisible(); }));
        EXPECT_EQ(report->width(), 460);
        EXPECT_EQ(report->windowTitle(), "Report a problem");
        EXPECT_EQ(part<QLabel>(report, "introText")->text(),
                  "Tell us what happened and what you were doing. We will look into it and get back to you.");
        EXPECT_EQ(report->field()->placeholderText(), "e.g. The phone did not show the order I took on the PC…");
        EXPECT_EQ(part<QLabel>(report, "technicalDetailsTitle")->text(), "Include technical details");
        EXPECT_EQ(part<QLabel>(report, "technicalDetailsSubtitle")->text(),
                  "App version, device and recent errors. No customer details.");
        EXPECT_EQ(part(report, "cancelButton")->text(), "Cancel");
        EXPECT_EQ(part(report, "emailButton")->text(), "Email");
        EXPECT_EQ(part(report, "whatsAppButton")->text(), "WhatsApp");
        EXPECT_TRUE(clippedTexts(report).empty());
        saveShot(report, "problem_report_" + theme);
        // Refusing the mail brings up the failure line, so the report is checked and pictured a
        // second time with it. The flag is set back before the feature request follows.
        platform.urls.taken = false;
        type(report, "The phone did not show the order I took on the PC this morning.");
        part(report, "emailButton")->click();
        pumpEvents(10);
        EXPECT_TRUE(clippedTexts(report).empty());
        saveShot(report, "problem_report_not_sent_" + theme);
        platform.urls.taken = true;
        part(report, "cancelButton")->click();

        auto* request = showFeatureRequestDialog(container, nav);
        ASSERT_TRUE(pumpUntil([&] { return request->isVisible(); }));
        EXPECT_EQ(request->width(), 460);
        EXPECT_EQ(request->windowTitle(), "Suggest a feature");
        EXPECT_EQ(part<QLabel>(request, "introText")->text(),
                  "What would make Vostrapine better for your shop? One of our co-founders will reach out to you "
                  "directly to talk it through. You will be helping us build exactly what you need.");
        EXPECT_EQ(request->field()->placeholderText(),
                  "e.g. I want to send customers an SMS when clothes are ready…");
        EXPECT_TRUE(clippedTexts(request).empty());
        saveShot(request, "feature_request_" + theme);
        part(request, "cancelButton")->click();
        pumpEvents(10);
    });
    EXPECT_EQ(platform.urls.opened.size(), 2u) << "only the refused e-mails were handed over, one in each theme";
}

// ---- The More entries and the set-up chat ----

db::User person(const std::string& role)
{
    // Exists in memory and not in the database. The menu takes the user as an argument, so a role
    // like "trainee" can be tried without an account.
    db::User u;
    u.id = "u-" + role;
    u.name = "Sam";
    u.role = role;
    u.active = true;
    return u;
}

TEST_F(SupportDialogs, EveryoneGetsTheFourEntriesAndTheTwoOutsideOnesSaySo)
{
    shell::ui::ScreenRegistry screens;
    registerSupportEntries(screens);
    struct Entry {
        std::string title;
        std::string subtitle;
        std::string icon;
        bool outside;
    };
    const std::vector<Entry> expected{
        {"Help & guides", "Step-by-step guides with pictures, and a PDF to print", "menu_book", true},
        {"Get help setting up", "Message us on WhatsApp. We can load your price list for you.", "support_agent", true},
        {"Suggest a feature", "Tell us what you need. A co-founder will reach out to you.", "lightbulb", false},
        {"Report a problem", "Something not working? Tell us, with the details we need to fix it.", "warning", false},
    };
    // "trainee" stands beside the three roles used elsewhere to show that the entries don't hang
    // on a list of known roles.
    for (const std::string role : {"owner", "manager", "cashier", "trainee"}) {
        SCOPED_TRACE(role);
        shell::ui::MoreMenu menu(container, person(role), screens);
        // Matches the button names by their beginning. findChildren returns children in the order
        // they were added, which is the order compared below.
        const auto buttons = menu.findChildren<QPushButton*>(QRegularExpression("^entry_"));
        ASSERT_EQ(buttons.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& e = expected[i];
            SCOPED_TRACE(e.title);
            QPushButton* b = buttons[static_cast<qsizetype>(i)];
            EXPECT_EQ(b->objectName().toStdString(), "entry_" + e.title) << "in this order";
            auto* mark = b->findChild<kit::IconMark*>("entryIcon");
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->iconName(), e.icon);
            // A name without a code point in the icon set would draw no symbol, so having the
            // right name isn't enough.
            EXPECT_TRUE(kit::iconCodepoint(e.icon).has_value());
            const auto lines = b->findChildren<QLabel*>();
            bool hasSubtitle = false;
            // The subtitle is found by its text among the entry's labels, as the test relies on no
            // object name for it.
            for (auto* l : lines)
                hasSubtitle = hasSubtitle || l->text().toStdString() == e.subtitle;
            EXPECT_TRUE(hasSubtitle);
            // The mark exists on entries that leave the app and is missing, not hidden, on the two
            // that open a dialog.
            auto* outside = b->findChild<kit::IconMark*>("opensOutsideMark");
            EXPECT_EQ(outside != nullptr, e.outside);
            if (outside) {
                EXPECT_EQ(outside->iconName(), "open_in_new");
                EXPECT_EQ(outside->width(), 18);
                EXPECT_TRUE(kit::iconCodepoint("open_in_new").has_value());
            }
        }
    }
}

TEST_F(SupportDialogs, TheEntriesFitTheMenuInBothThemes)
{
    shell::ui::ScreenRegistry screens;
    registerSupportEntries(screens);
    inBothThemes([&](bool dark) {
        QWidget host;
        host.resize(600, 760);
        // The host is the menu's parent and deletes it, so each theme starts with a new menu and
        // nothing is left over at the end.
        auto* menu = new shell::ui::MoreMenu(container, person("cashier"), screens, &host);
        menu->resize(host.size());
        host.show();
        pumpEvents(20);
        for (auto* b : menu->findChildren<QPushButton*>(QRegularExpression("^entry_"))) {
            SCOPED_TRACE(b->objectName().toStdString());
            auto* outside = b->findChild<kit::IconMark*>("opensOutsideMark");
            if (!outside)
                continue;
            // The mark sits at the end of the line, inside the entry.
            EXPECT_TRUE(b->rect().contains(outside->geometry()));
            // Being right of the middle is enough to show the mark at the end of the line, without
            // fixing the exact padding.
            EXPECT_GT(outside->geometry().left(), b->width() / 2);
        }
        saveShot(&host, std::string("more_menu_support_") + (dark ? "dark" : "light"));
    });
}

TEST_F(SupportDialogs, TheEntriesOpenTheHelpPageTheChatAndTheDialogs)
{
    shell::ui::ScreenRegistry screens;
    registerSupportEntries(screens);
    // A shop whose name was never written.
    query<int>([](sql::Connection& c) {
        // Removes the row altogether, which is not the same as an empty name: a shop without a
        // name is called "my shop", while an empty name is used as it is.
        c.execute("DELETE FROM settings WHERE key = 'shop_name'");
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] {
        const auto* s = container.read(shell::settingsProvider).valueOrNull();
        // Asks for a loaded map first, so settings that are still loading don't pass for a missing
        // name.
        return s && !s->count("shop_name");
    }));
    const auto sam = addUser("Sam", "cashier", "1234");
    signIn(sam);
    auto* menu = new shell::ui::MoreMenu(container, sam, screens);
    // The menu goes onto the page stack so that the dialogs it opens end up inside the window,
    // where they are looked up by name below.
    nav->replaceRoot(menu);
    pumpEvents(10);
    const auto press = [&](const std::string& title) {
        // Goes through the entry's title, so changing a title in the menu means changing it here
        // as well. Events run after the click to let a dialog appear or a link go out.
        menu->findChild<QPushButton*>(QString::fromStdString("entry_" + title))->click();
        pumpEvents(10);
    };

    press("Help & guides");
    ASSERT_EQ(platform.urls.opened.size(), 1u);
    EXPECT_EQ(platform.urls.opened[0].toString().toStdString(), supportContacts().helpPage);

    press("Get help setting up");
    ASSERT_EQ(platform.urls.opened.size(), 2u);
    // The expected message is made with no shop name at all, and the next line makes sure that
    // this gives the "my shop" wording.
    EXPECT_EQ(carried(platform.urls.opened[1]), setupHelpMessage(std::nullopt, deviceId()));
    EXPECT_NE(carried(platform.urls.opened[1]).find("for my shop."), std::string::npos);

    press("Suggest a feature");
    auto* request = window.findChild<FeatureRequestDialog*>("featureRequestDialog");
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->isVisible());
    EXPECT_TRUE(request->field()->toPlainText().isEmpty());
    // Closed before the next press, so one dialog at a time is open over the menu.
    request->reject();
    pumpEvents(10);

    press("Report a problem");
    auto* report = window.findChild<ProblemReportDialog*>("problemReportDialog");
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    report->reject();
    pumpEvents(10);

    // When nothing opens the page or the chat, the person is told why.
    platform.urls.taken = false;
    press("Help & guides");
    press("Get help setting up");
    // Both messages are waited for together and come in the order of the presses. Each adds the
    // platform's own reason to a sentence naming what failed.
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 2u; }));
    EXPECT_EQ(messages[0], "The help page couldn't be opened. " + platform.urls.reason);
    EXPECT_EQ(messages[1], "WhatsApp couldn't be opened. " + platform.urls.reason);
}

TEST_F(SupportDialogs, TheDashboardsSetupCardOpensTheChatWithTheShopsName)
{
    shell::ui::ScreenRegistry screens;
    registerSupportEntries(screens);
    // The card shows its chat button when the registry offers this route, so the entries have to
    // be registered before the card is built.
    ASSERT_TRUE(screens.offers<SetupHelpChat>());
    const auto owner = addUser("Ada", "owner", "1234");
    signIn(owner);
    // The name is present but empty, so the sentence keeps its gap: "for ." and not "for my
    // shop.", the wording used when there is no row.
    setting("shop_name", "");
    auto* card = new FreeSetupCard(screenContext(container, owner, screens));
    nav->replaceRoot(card);
    ASSERT_TRUE(pumpUntil([&] { return card->isVisible(); }));
    auto* chat = card->findChild<QPushButton*>("setupChatButton");
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->isVisible());
    chat->click();
    ASSERT_EQ(platform.urls.opened.size(), 1u);
    EXPECT_EQ(carried(platform.urls.opened[0]),
              "Hello Vostrapine, I've installed the app for . Please help me set up my price list. (Device " +
                  deviceId() + ")")
        << "a name set to nothing is not \"my shop\"";
}

} // namespace
} // namespace vp::backoffice::ui
