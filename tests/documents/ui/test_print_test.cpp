// "Test print" on the shop settings page: shown for a roll with a receipt printer chosen, sent
// straight to that printer, with the outcome told on the page.

#include "documents/ui/document_screens.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/settings_pages_support.h"
#include "shell/ui/shop_settings_screen.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/pdf_reading.h"
#include "support/symbol_reading.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vp;
using shell::ui::ShopSettingsScreen;
using test::pumpUntil;

using test::firstPage;
using test::readQr;

class TestPrint : public test::SettingsPageStack {
protected:
    // The documents are registered because the page gets its test print from the registry it is
    // given; the last test passes an empty one and has no button.
    void SetUp() override
    {
        documents::ui::registerDocumentScreens(registry);
        fakes.install(app.container);
        showStack(1600);
        // A message must not time out while a busy machine is still drawing the page the
        // test waits for.
        kit::SnackBarHost::of(&nav)->setDuration(std::chrono::minutes(10));
    }

    // The page as the program opens it, with what the documents offer it.
    ShopSettingsScreen* openShopSettings(const shell::ui::ScreenRegistry& screens)
    {
        // Settings that a test needs are stored before this call, since the helper returns once
        // the page has filled itself. The wait uses EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        auto* page = new ShopSettingsScreen(app.container, screens);
        nav.push(page);
        EXPECT_TRUE(pumpUntil([&] { return page->filled(); }));
        return page;
    }
    ShopSettingsScreen* openShopSettings() { return openShopSettings(registry); }

    shell::ui::ScreenRegistry registry;
};

TEST_F(TestPrint, TestPrintShowsForARollPaperWithAPrinterChosen)
{
    signInAs("owner");
    struct Case {
        const char* paper;
        const char* printer;
        bool shown;
    };
    // The two conditions are broken one at a time: A4 with a printer chosen, then a roll with an
    // empty printer. Either one is enough to hide the button.
    const std::vector<Case> cases{
        {"roll80", "XP80", true}, {"roll58", "XP80", true}, {"a4", "XP80", false}, {"roll80", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.paper) + " / '" + c.printer + "'");
        put("paper", c.paper);
        put("win_printer_receipts", c.printer);
        // A new page is opened for each case and popped at its end, so what it shows comes from
        // the values just stored and not from an earlier choice.
        auto* page = openShopSettings();
        EXPECT_TRUE(pumpUntil([&] { return find<QPushButton>(page, "testPrintButton")->isVisible() == c.shown; }));
        nav.pop();
    }
    // Choosing A4 on the page hides it at once.
    put("paper", "roll80");
    put("win_printer_receipts", "XP80");
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));
    find<QAbstractButton>(page, "paper_a4")->click();
    // There is no pumping between the click and the check: the button has to follow the paper
    // choice within the click itself, without waiting for the setting to be stored.
    EXPECT_FALSE(button->isVisible());
    find<QAbstractButton>(page, "paper_roll58")->click();
    EXPECT_TRUE(button->isVisible());
}

TEST_F(TestPrint, TestPrintGoesStraightToThePrinterAndSaysHowItWent)
{
    signInAs("owner");
    put("win_printer_receipts", "XP58");
    put("paper", "roll58");
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));

    struct Case {
        const char* what;
        test::FakePrinting::Answer answer;
        const char* outcome;
        // The number of console lines marked "[printer]". A refusal is an ordinary answer and logs
        // nothing, while a failure logs one line, although the user reads the same message for
        // both.
        std::size_t logLines;
    };
    // A copy of the job from the first case. The job list is cleared at the start of the next
    // case, so a reference into it would not last until the checks after the loop.
    std::optional<test::FakePrinting::Job> taken;
    const std::vector<Case> cases{
        {"taken", test::FakePrinting::Answer::takes,
         "Test page sent. The black bar should end about 2 mm from both edges of the print; if it is cut off or "
         "stops well short, try the other paper size.",
         0},
        {"refused", test::FakePrinting::Answer::refuses,
         "The printer didn't take the test page. Check it is on, connected and has paper.", 0},
        {"failed", test::FakePrinting::Answer::fails,
         "The printer didn't take the test page. Check it is on, connected and has paper.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearMessages();
        test::ConsoleCapture console;
        fakes.printing.jobs.clear();
        fakes.printing.direct = c.answer;
        button->click();
        button->click(); // a second press while the first is on its way
        ASSERT_TRUE(pumpUntil([&] { return !page->testPrinting(); }));
        // The whole list is compared, so the second press may not add a message of its own. Had it
        // started another print, the list would hold more than one start and one outcome.
        EXPECT_EQ(messages(), (std::vector<std::string>{"Printing a test page\u2026", c.outcome}));
        const auto& lines = test::ConsoleCapture::lines();
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                      return l.find("[printer]") != std::string::npos;
                  })),
                  c.logLines);
        // Never the dialog, and one page for two presses.
        EXPECT_EQ(fakes.printing.dialogJobs(), 0u);
        // The fake keeps a job only when it takes it, so the refused and failed cases end with
        // none.
        EXPECT_EQ(fakes.printing.directJobs(), c.answer == test::FakePrinting::Answer::takes ? 1u : 0u);
        if (c.answer == test::FakePrinting::Answer::takes)
            taken = fakes.printing.jobs.at(0);
    }
    ASSERT_TRUE(taken);
    const auto& job = *taken;
    EXPECT_EQ(job.printerId, "XP58");
    EXPECT_EQ(job.jobName, "Vostrapine test page");
    EXPECT_DOUBLE_EQ(job.format.width, 48);
    const auto pictures = test::pdfPictures(job.pdf);
    ASSERT_EQ(pictures.size(), 1u);
    // A width of 48 at 8 dots per millimetre, which is about 203 dots per inch, gives 48 × 8 = 384
    // pixels. One bit per pixel means pure black and white with no greys.
    EXPECT_EQ(pictures[0].width, 384);
    EXPECT_EQ(pictures[0].bitsPerComponent, 1);
    // What the printer gets still carries the code.
    const auto code = readQr(firstPage(job.pdf, 203 * 2));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->first, "VP:0000-1");
}

TEST_F(TestPrint, AfterTestPrintTheKeyboardIsBackOnTheButton)
{
    // As the program starts: the theme brings the keeper of the focus.
    kit::applyAppTheme(*qApp, false);
    signInAs("owner");
    put("win_printer_receipts", "XP80");
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks below mean nothing until this has happened.
    nav.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &nav; }));
    for (const auto answer : {test::FakePrinting::Answer::takes, test::FakePrinting::Answer::refuses}) {
        SCOPED_TRACE(answer == test::FakePrinting::Answer::takes ? "taken" : "refused");
        test::ConsoleCapture console;
        fakes.printing.direct = answer;
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        // As the cashier presses it, from the keyboard.
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(pumpUntil([&] { return !page->testPrinting(); }));
        EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == button; }))
            << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        // Events still waiting could move the focus away again after it has come back, so they are
        // run before the second look.
        test::pumpEvents(20);
        EXPECT_EQ(QApplication::focusWidget(), button) << "and stays there";
    }
}

TEST_F(TestPrint, LeavingBeforeThePrinterAnswersShowsNoOutcome)
{
    signInAs("owner");
    put("win_printer_receipts", "XP80");
    test::ConsoleCapture console;
    // A failure is chosen because it leaves a line on the console. Once the page is gone it cannot
    // be asked whether printing has ended, and that line is the sign that it has.
    fakes.printing.direct = test::FakePrinting::Answer::fails;
    auto* page = openShopSettings();
    auto* button = find<QPushButton>(page, "testPrintButton");
    ASSERT_TRUE(pumpUntil([&] { return button->isVisible(); }));
    button->click();
    nav.pop(); // the page goes while the page is rasterised
    // Drops the message that printing has begun, so whatever is found at the end was shown after
    // leaving.
    clearMessages();
    // This is a reference, so the wait below sees lines that are added while it polls.
    const auto& lines = test::ConsoleCapture::lines();
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("[printer]") != std::string::npos; });
    }));
    // The log line may come before a message would, so a late outcome gets time to appear before
    // its absence is checked.
    test::pumpEvents(50);
    EXPECT_TRUE(messages().empty());
}

TEST_F(TestPrint, WithNothingOfferingTheTestPageThereIsNoButton)
{
    signInAs("owner");
    put("paper", "roll80");
    put("win_printer_receipts", "XP80");
    // Paper and printer would both allow the button here, so its absence can come only from the
    // empty registry.
    const shell::ui::ScreenRegistry none;
    auto* page = openShopSettings(none);
    test::pumpEvents(20);
    EXPECT_FALSE(find<QPushButton>(page, "testPrintButton")->isVisible());
    // Called directly, past the hidden button: with nothing to print it must return without
    // entering the printing state, or the page would wait for an answer that does not come.
    page->testPrint();
    EXPECT_FALSE(page->testPrinting());
    EXPECT_EQ(fakes.printing.jobs.size(), 0u);
}

} // namespace
