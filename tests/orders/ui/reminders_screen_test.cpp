/*
 * Runs the reminders page on a real page stack with an in-app database, a controllable clock and a
 * link opener that records instead of opening. Tests add ready orders with a chosen wait, open the
 * page, and then use its chips, its cards or the Remind all run, which asks about one order at a
 * time in a step dialog. Results are read from four places: the card model, the opened links, the
 * activity log and the snack bar messages. Page loading, logging and the step dialogs are waited
 * for with pumpUntil, so a check placed before its wait would look too early.
 */
#include "orders/ui/reminders_screen.h"

#include "database/tables/all_tables.h"
#include "shell/activity_log.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/floating_button.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/page_stack.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <string>
#include <vector>

namespace vp::orders::ui {
namespace {

using vp::test::pumpEvents;
using vp::test::pumpUntil;
using vp::test::saveShot;

constexpr std::int64_t kHourMs = 3'600'000;

// One ready order to add: how long it has waited and what is owed on it.
struct Waiting {
    std::string name;
    // Serves as the order number and as the last four digits of the phone, so "0011" gives +234
    // 800 000 0011 and a link can be traced back to its order.
    std::string number;
    std::int64_t hours;
    // Taken out of a fixed order total of 2000, so it should lie between 0 and 2000.
    std::int64_t owed = 0;
    bool readyAtMissing = false; // placed by updated_at instead
};

// A shop page stack with the reminders page pushed over a root page, and a recording link opener.
struct RemindersPage : ::testing::Test {
    RemindersPage()
    {
        // The expected texts show amounts in naira, so the currency is set before any page is
        // built. The platform fakes go into the container before a page can ask for them.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        kit::applyAppTheme(*qApp, false);
        platform.install(app.container);
        nav = vp::test::showPageStack(window, 900, 640);
        vp::test::keepSnackBarMessages(window, messages);
    }
    ~RemindersPage() override
    {
        // The pages are deleted here, while the container, platform and window they use still
        // exist: members are destroyed only after this body ends. The pump then lets pending
        // events run.
        delete nav;
        pumpEvents(10);
    }

    // Counts back from the fixture's clock, not the wall clock, so a wait of 49 hours is the same
    // on every run. A negative value gives a time in the future.
    sql::DateTime ago(std::int64_t hours) { return sql::DateTime::fromMs(app.clock.nowMs() - hours * kHourMs); }

    // Stores one customer and one ready order for each entry, all within a single query callback.
    // Rows go in as listed, so a test can add them in a different order from the one the page
    // should show.
    void add(const std::vector<Waiting>& orders)
    {
        app.query<int>([&](sql::Connection& c) {
            for (const auto& w : orders) {
                db::CustomersCompanion cu;
                cu.name = w.name;
                cu.phone = std::string("+234 800 000 ") + w.number;
                const auto customer = c.insertReturning(cu).id;
                auto o = db::OrdersCompanion::insert(w.number, customer, ago(-24), 2000, 2000);
                o.status = std::string("ready");
                // With 500 owed, 1500 of the 2000 is recorded as paid.
                o.paid = 2000 - w.owed;
                // Received a day before it became ready, so the age of the order differs from its
                // wait and a page counting from the wrong date would show one day too many.
                o.receivedAt = ago(w.hours + 24);
                // Just one of the two times is set. Without readyAt the page has to fall back on
                // updatedAt to work out the wait.
                if (w.readyAtMissing)
                    o.updatedAt = ago(w.hours);
                else
                    o.readyAt = std::optional(ago(w.hours));
                c.insert(o);
            }
            return 0;
        });
    }

    // Pushes the page through the same openReminders call that the app's code offers, then waits
    // until either the list or the empty text is visible. Before that neither is shown, and
    // reading the cards would tell nothing about the result.
    RemindersScreen* open()
    {
        openReminders(vp::test::screenContext(app.container, {}, screens));
        auto* page = qobject_cast<RemindersScreen*>(nav->current());
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return list(page)->isVisible() || emptyText(page)->isVisible(); }));
        return page;
    }

    static ReminderListView* list(RemindersScreen* page) { return page->findChild<ReminderListView*>("reminderList"); }
    static QLabel* emptyText(RemindersScreen* page) { return page->findChild<QLabel*>("remindersEmptyText"); }
    static QAbstractButton* remindAll(RemindersScreen* page)
    {
        return page->findChild<QAbstractButton*>("remindAllButton");
    }

    // Reads the list's model row by row, so the result is in display order. The default role gives
    // the titles; kReminderSubtitleRole gives the line with the wait, the debt and the last
    // reminder.
    static std::vector<std::string> cards(RemindersScreen* page, int role = Qt::DisplayRole)
    {
        std::vector<std::string> out;
        auto* model = list(page)->cardModel();
        for (int r = 0; r < model->rowCount(); ++r)
            out.push_back(model->index(r).data(role).toString().toStdString());
        return out;
    }

    // The chip's object name carries its number of days, so chip_0 is the one for all ready
    // orders.
    void clickChip(RemindersScreen* page, int days)
    {
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("chip_%1").arg(days)), Qt::LeftButton);
        pumpEvents(10);
    }

    // The card's button is painted by the delegate and is no widget of its own. The click
    // therefore goes to the viewport, at the centre of the rectangle the delegate computes for
    // that row.
    void clickRemindOn(RemindersScreen* page, int row)
    {
        auto* view = list(page);
        const QRect rect = view->visualRect(view->cardModel()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ReminderCardDelegate::buttonRect(rect).center());
    }

    // Looks for a visible dialog, since one that was just closed may still be a child of the page.
    // Returns null between steps and once the run is over, which is what the waits below test for.
    QDialog* stepDialog(RemindersScreen* page)
    {
        for (auto* d : page->findChildren<QDialog*>("reminderStepDialog"))
            if (d->isVisible())
                return d;
        return nullptr;
    }

    std::vector<db::Activity> reminders()
    {
        // Sorted by rowid to give the entries in the order they were written, and limited to
        // reminders so other log entries don't disturb the counts.
        return app.query<std::vector<db::Activity>>([](sql::Connection& c) {
            return c.select<db::Activity>("WHERE action = ? ORDER BY rowid", {std::string("reminder")});
        });
    }

    // Declared first, so it is built before the constructor changes the currency and destroyed
    // after all the other members.
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::FakePlatform platform;
    shell::ui::ScreenRegistry screens;
    QWidget window;
    kit::Navigator* nav = nullptr;
    // Filled with the snack bar texts of this window. Tests that act more than once clear it
    // between passes.
    std::vector<std::string> messages;
};

TEST_F(RemindersPage, TheChipsShowTheOrdersWaitingLongEnoughLongestWaitFirst)
{
    // Waits count in whole days: 49 hours is 2 days, 30 hours is 1 day and 8 * 24 + 2 hours is 8
    // days. That leaves two orders at 3 days or more and one at 14 or more.
    add({{"Ada Obi", "0011", 49, 500},
         {"Bola Ade", "0012", 30, 0, /*readyAtMissing*/ true},
         {"Chidi Eze", "0013", 8 * 24 + 2},
         {"Dayo Lawal", "0014", 15 * 24}});
    auto* page = open();
    struct Case {
        int days;
        std::vector<std::string> titles;
    } cases[] = {
        {3, {"#0014  Dayo Lawal", "#0013  Chidi Eze"}}, // the page opens on 3+
        {0, {"#0014  Dayo Lawal", "#0013  Chidi Eze", "#0011  Ada Obi", "#0012  Bola Ade"}},
        {7, {"#0014  Dayo Lawal", "#0013  Chidi Eze"}},
        {14, {"#0014  Dayo Lawal"}},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        // The first case is checked without a click, which proves that the page starts on the
        // 3-day chip by itself.
        if (!first)
            clickChip(page, c.days);
        first = false;
        EXPECT_EQ(page->minDaysWaiting(), c.days);
        // Goes through the whole row of chips, so a second chip left checked would fail as well.
        for (int d : kReminderWaitChoices)
            EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("chip_%1").arg(d))->isChecked(), d == c.days);
        EXPECT_EQ(cards(page), c.titles);
        EXPECT_TRUE(remindAll(page)->isVisible());
        // The count on the button follows the chip, not the total number of ready orders.
        EXPECT_EQ(remindAll(page)->text().toStdString(), "Remind all (" + std::to_string(c.titles.size()) + ")");
    }
    clickChip(page, 0);
    // The debt appears only where something is owed, and the order placed by updated_at shows its
    // wait like the others.
    EXPECT_EQ(cards(page, kReminderSubtitleRole),
              (std::vector<std::string>{"Ready 15 days", "Ready 8 days", "Ready 2 days \u00B7 owes \u20A6500",
                                        "Ready 1 day"}));
    // Paired by index with kReminderWaitChoices, so the two lists must keep the same order.
    const std::vector<std::string> labels = {"All ready", "Waiting 3+ days", "Waiting 7+ days", "Waiting 14+ days"};
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("chip_%1").arg(kReminderWaitChoices[i]))
                      ->text()
                      .toStdString(),
                  labels[i]);
}

TEST_F(RemindersPage, NothingWaitingLongEnoughSaysSoAndHidesRemindAll)
{
    // 49 hours is 2 whole days, just short of the 3-day chip the page opens on, so the list has
    // nothing to show until "All ready" is clicked.
    add({{"Ada Obi", "0011", 49}});
    auto* page = open();
    EXPECT_TRUE(emptyText(page)->isVisible());
    EXPECT_EQ(emptyText(page)->text().toStdString(), "No clothes waiting that long.");
    EXPECT_FALSE(remindAll(page)->isVisible());
    EXPECT_FALSE(list(page)->isVisible());
    clickChip(page, 0);
    EXPECT_EQ(cards(page), std::vector<std::string>{"#0011  Ada Obi"});
    EXPECT_TRUE(remindAll(page)->isVisible());
}

TEST_F(RemindersPage, RemindingOneOrderOpensWhatsAppThenLogsItAndTheCardShowsIt)
{
    // Bola has waited longer and takes row 0, so Ada, though added first, is in row 1.
    add({{"Ada Obi", "0011", 4 * 24, 500}, {"Bola Ade", "0012", 5 * 24}});
    const auto cashier = app.addUser("Efe", "cashier", "1234");
    // Signed in before the page is used, so that the log entry can carry the cashier's id.
    app.signIn(cashier);
    auto* page = open();
    saveShot(page, "reminders_screen");
    ASSERT_EQ(cards(page).size(), 2u);
    clickRemindOn(page, 1);
    ASSERT_EQ(platform.urls.opened.size(), 1u);
    const QUrl url = platform.urls.opened[0];
    // The query is removed to compare the address alone. The stored phone loses its plus sign and
    // spaces on the way into the link.
    EXPECT_EQ(url.toString(QUrl::RemoveQuery).toStdString(), "https://wa.me/2348000000011");
    // The documents' reminder, in the shop's words.
    const std::string text = QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded).toStdString();
    // rfind with position 0 matches only at the very start, so this is a prefix test. It stops
    // where the place name follows and leaves that name open.
    EXPECT_EQ(text.rfind("Hello Ada,\nYour clothes (order #0011) have been ready at ", 0), 0u) << text;
    EXPECT_NE(text.find(" since " + shell::formatLongDate(ago(4 * 24)) + ". Please come and pick them up."),
              std::string::npos)
        << text;
    // The entry is written after the link was opened, so it has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return reminders().size() == 1; }));
    const auto entry = reminders()[0];
    EXPECT_EQ(entry.userId, std::optional(cashier.id));
    EXPECT_EQ(entry.details, "Reminded Ada Obi on WhatsApp: #0011 ready since " + shell::formatLongDate(ago(4 * 24)));
    const std::string today = shell::formatLongDate(sql::DateTime::fromMs(app.clock.nowMs()));
    // The card changes after the log entry exists, hence a second wait. Reading the subtitle
    // straight away could still give the old text.
    EXPECT_TRUE(pumpUntil([&] { return cards(page, kReminderSubtitleRole)[1].find("reminded") != std::string::npos; }));
    EXPECT_EQ(cards(page, kReminderSubtitleRole)[1], "Ready 4 days \u00B7 owes \u20A6500 \u00B7 reminded " + today);
    // The order that got no reminder keeps its plain subtitle.
    EXPECT_EQ(cards(page, kReminderSubtitleRole)[0], "Ready 5 days");
    saveShot(page, "reminders_screen_reminded");
}

TEST_F(RemindersPage, AReminderThatDidNotOpenIsNotLoggedAndSaysWhy)
{
    add({{"Ada Obi", "0011", 4 * 24}, {"Bola Ade", "0012", 5 * 24}});
    // The fake still records the link but reports that it was not taken, so one opened link and an
    // error message go together below.
    platform.urls.taken = false;
    const std::string told = "WhatsApp couldn't be opened: " + platform.urls.reason;
    struct Case {
        const char* what;
        bool all;
    };
    // A single card and the Remind all run must fail in the same way, with one message and no log
    // entry.
    for (const auto& c : {Case{"Remind on WhatsApp", false}, Case{"Remind all", true}}) {
        SCOPED_TRACE(c.what);
        messages.clear();
        platform.urls.opened.clear();
        auto* page = open();
        if (c.all) {
            QTest::mouseClick(remindAll(page), Qt::LeftButton);
            ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != nullptr; }));
            QTest::mouseClick(stepDialog(page)->findChild<QPushButton*>("openWhatsAppButton"), Qt::LeftButton);
        } else {
            clickRemindOn(page, 1);
        }
        ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
        // Extra time after the first message, so that a second message or another step dialog
        // would show up in the checks below.
        pumpEvents(50);
        EXPECT_EQ(messages, std::vector<std::string>{told});
        EXPECT_EQ(platform.urls.opened.size(), 1u);
        EXPECT_EQ(stepDialog(page), nullptr) << "the run stops at the chat that did not open";
        EXPECT_TRUE(reminders().empty()) << "nothing was sent, so nothing is logged";
    }
}

TEST_F(RemindersPage, ClickingACardOutsideItsButtonOpensTheOrder)
{
    add({{"Ada Obi", "0011", 4 * 24}});
    auto* page = open();
    auto* view = list(page);
    const QRect rect = view->visualRect(view->cardModel()->index(0));
    // A point 30 across and 20 down from the card's corner, inside the card but away from the
    // button, which would have opened a link instead.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ReminderCardDelegate::cardRect(rect).topLeft() + QPoint(30, 20));
    // The root page, the reminders page and now the order's page.
    EXPECT_EQ(nav->depth(), 3);
    EXPECT_NE(nav->current(), page);
    EXPECT_TRUE(platform.urls.opened.empty());
}

// Five orders and what the person answers at each step dialog in turn; "escape" closes it.
struct RunCase {
    const char* name;
    std::vector<std::string> answers;
    // Counts the "send" answers, each of which must leave one log entry.
    std::size_t reminded;
    // True when the run gets past the last order, even if every one was skipped. Stop and Escape
    // end it early and without the closing message.
    bool done;
};

TEST_F(RemindersPage, RemindAllStepsThroughTheListAsAnswered)
{
    const RunCase cases[] = {
        {"send all five", {"send", "send", "send", "send", "send"}, 5, true},
        {"skip all five", {"skip", "skip", "skip", "skip", "skip"}, 0, true},
        {"send then stop at the second", {"send", "stop"}, 1, false},
        {"skip then stop at the second", {"skip", "stop"}, 0, false},
        {"escape at the third", {"send", "skip", "escape"}, 1, false},
        {"mixed to the end", {"skip", "send", "skip", "send", "skip"}, 2, true},
    };
    // Waits fall from 10 to 6 days, so the display order equals the order added, and all five pass
    // the 3-day chip without a click.
    add({{"Ada Obi", "0011", 10 * 24, 500},
         {"Bola Ade", "0012", 9 * 24},
         {"Chidi Eze", "0013", 8 * 24},
         {"Dayo Lawal", "0014", 7 * 24},
         {"Efe Uche", "0015", 6 * 24}});
    const std::vector<std::string> titles = {"1 of 5: Ada Obi", "2 of 5: Bola Ade", "3 of 5: Chidi Eze",
                                             "4 of 5: Dayo Lawal", "5 of 5: Efe Uche"};
    const std::vector<std::string> phones = {"2348000000011", "2348000000012", "2348000000013", "2348000000014",
                                             "2348000000015"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the log is emptied to let each count start at zero.
        app.query<int>([](sql::Connection& cn) {
            cn.execute("DELETE FROM activity_log");
            return 0;
        });
        platform.urls.opened.clear();
        messages.clear();
        auto* page = open();
        ASSERT_EQ(cards(page).size(), 5u);
        QTest::mouseClick(remindAll(page), Qt::LeftButton);
        std::vector<std::string> expectedPhones;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // Fatal, because the lines below use the dialog. The step number names the answer that
            // never got its question.
            ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != nullptr; })) << "step " << i + 1;
            auto* dialog = stepDialog(page);
            EXPECT_EQ(dialog->windowTitle().toStdString(), titles[i]);
            EXPECT_TRUE(vp::test::clippedTexts(dialog).empty());
            const std::string& a = c.answers[i];
            if (a == "escape") {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                const char* button = a == "send" ? "openWhatsAppButton" : a == "skip" ? "skipButton" : "stopButton";
                QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
            }
            if (a == "send")
                expectedPhones.push_back(phones[i]);
            // Waits for the answered dialog to give way to the next one or to none. Without this
            // the next turn could find the same dialog and answer it twice.
            ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != dialog; }));
            pumpEvents(10);
        }
        pumpEvents(50);
        EXPECT_EQ(stepDialog(page), nullptr) << "the run ended";
        std::vector<std::string> openedPhones;
        for (const auto& url : platform.urls.opened)
            openedPhones.push_back(url.path().mid(1).toStdString());
        EXPECT_EQ(openedPhones, expectedPhones);
        EXPECT_EQ(reminders().size(), c.reminded);
        EXPECT_EQ(messages, c.done ? std::vector<std::string>{"Done: all reminders sent."} : std::vector<std::string>{});
        // Back to the root page, so the next case opens the list afresh.
        nav->pop();
        pumpEvents(10);
    }
}

TEST_F(RemindersPage, TheStepDialogSaysHowLongAndWhatIsOwed)
{
    // Ada is added first but has waited less, 30 hours against 49, so Bola's step comes first.
    // Both are under 3 days, which is why the test has to switch to the "All ready" chip.
    add({{"Ada Obi", "0011", 30, 500}, {"Bola Ade", "0012", 49}});
    auto* page = open();
    clickChip(page, 0);
    QTest::mouseClick(remindAll(page), Qt::LeftButton);
    const std::string howTo =
        "\n\nWhatsApp opens with the message written. Send it, then come back here for the next one.";
    const std::string texts[] = {"Order #0012, ready for 2 days." + howTo,
                                 "Order #0011, ready for 1 days, owes \u20A6500." + howTo};
    for (const auto& text : texts) {
        ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != nullptr; }));
        auto* dialog = stepDialog(page);
        EXPECT_EQ(dialog->findChild<QLabel*>("reminderStepText")->text().toStdString(), text);
        // The keyboard focus starts on the button that sends.
        EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QPushButton*>("openWhatsAppButton"));
        saveShot(dialog, text.find("owes") != std::string::npos ? "reminder_step_owes" : "reminder_step");
        // Skipping is enough to reach the second text and opens no link.
        QTest::mouseClick(dialog->findChild<QPushButton*>("skipButton"), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != dialog; }));
    }
}

TEST_F(RemindersPage, ThePageAndTheStepDialogShowWholeInBothThemes)
{
    // The long name has waited 20 days and so comes first, which puts it in the step dialog whose
    // texts are checked for clipping.
    add({{"Ada Obi", "0011", 30, 500}, {"Bola Ade with a rather long family name", "0012", 20 * 24}});
    vp::test::inBothThemes([&](bool dark) {
        auto* page = open();
        clickChip(page, 0);
        saveShot(page, dark ? "reminders_screen_dark" : "reminders_screen_light");
        QTest::mouseClick(remindAll(page), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != nullptr; }));
        auto* dialog = stepDialog(page);
        EXPECT_EQ(vp::test::clippedTexts(dialog), std::vector<std::string>{});
        saveShot(dialog, dark ? "reminder_step_dark" : "reminder_step_light");
        // The run is stopped and the page popped in each pass, so the next theme starts with no
        // dialog open.
        QTest::mouseClick(dialog->findChild<QPushButton*>("stopButton"), Qt::LeftButton);
        nav->pop();
        pumpEvents(10);
    });
}

TEST_F(RemindersPage, AReminderThatCannotBeLoggedSaysSoAndEndsTheRun)
{
    add({{"Ada Obi", "0011", 5 * 24}, {"Bola Ade", "0012", 4 * 24}});
    // The disk refuses the entry, as a full one would.
    app.query<int>([](sql::Connection& c) {
        // The trigger rejects only rows whose action is 'reminder', so other activity can still be
        // logged. RAISE(ABORT) makes the insert fail with an error, which the page has to report.
        c.execute("CREATE TRIGGER refuse_reminders BEFORE INSERT ON activity_log WHEN NEW.action = 'reminder' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        return 0;
    });
    auto* page = open();
    QTest::mouseClick(remindAll(page), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != nullptr; }));
    QTest::mouseClick(stepDialog(page)->findChild<QPushButton*>("openWhatsAppButton"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    pumpEvents(50);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "WhatsApp was opened, but the reminder couldn't be written to the activity log. Try again."});
    // The link opens before the log is written, so the first chat has been opened by the time the
    // failure is known. The run then ends instead of going on to the second order.
    EXPECT_EQ(platform.urls.opened.size(), 1u);
    EXPECT_EQ(stepDialog(page), nullptr) << "no second step";
    EXPECT_TRUE(reminders().empty());
}

TEST_F(RemindersPage, LeavingThePageEndsTheRunWithoutAMessage)
{
    add({{"Ada Obi", "0011", 5 * 24}, {"Bola Ade", "0012", 4 * 24}});
    auto* page = open();
    QTest::mouseClick(remindAll(page), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return stepDialog(page) != nullptr; }));
    // Popped while the first question is still unanswered. The pump that follows gives a run that
    // outlived its page time to open a link or show a message.
    nav->pop();
    pumpEvents(50);
    EXPECT_TRUE(platform.urls.opened.empty());
    EXPECT_TRUE(reminders().empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace vp::orders::ui
