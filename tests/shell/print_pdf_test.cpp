/*
 * Sends documents through shell::printPdf with a fake printing service and checks which way each
 * one goes: straight to a chosen printer or to the print dialog. The jobs recorded by the fake
 * show the route and the bytes handed over, and the captured console shows whether a failure was
 * logged. A table covers the printer choices and answers on roll paper, and a second test leaves
 * roll paper out and compares the bytes sent with the bytes given.
 */
#include "shell/print_pdf.h"

#include "support/console_capture.h"
#include "support/fake_printing.h"
#include "support/temp_dir.h"
#include "support/test_pdfs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vp {
namespace {

using Answer = test::FakePrinting::Answer;

// Looks for the tag anywhere in a captured line, so other console output does not change the
// count.
std::size_t printerLogLines()
{
    const auto& lines = test::ConsoleCapture::lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("[printer]") != std::string::npos;
    }));
}

TEST(PrintPdf, DirectWhenAPrinterIsChosenAndTheDialogOtherwise)
{
    const QByteArray receipt = test::barPagesPdf(80, 60, 1);
    struct Case {
        const char* what;
        std::optional<std::string> printer;
        Answer answer;
        // Counts of recorded jobs. A printer that refuses or fails leaves 0 direct jobs, so each
        // case ends with exactly one job in total.
        std::size_t direct;
        std::size_t dialog;
        std::size_t logLines;
    };
    const std::vector<Case> cases{
        {"no printer: the dialog at once", std::nullopt, Answer::takes, 0, 1, 0},
        {"an empty choice is no printer", std::string(), Answer::takes, 0, 1, 0},
        {"the printer takes it: no dialog", "Thermal", Answer::takes, 1, 0, 0},
        {"the printer refuses: the dialog, no log line", "Thermal", Answer::refuses, 0, 1, 0},
        {"the print fails: one log line and the dialog", "Gone", Answer::fails, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ConsoleCapture console;
        auto printing = std::make_shared<test::FakePrinting>();
        printing->direct = c.answer;
        test::await(shell::printPdf(printing, receipt, "Receipt 12", RollPaper::roll80, c.printer));
        EXPECT_EQ(printing->directJobs(), c.direct);
        EXPECT_EQ(printing->dialogJobs(), c.dialog);
        EXPECT_EQ(printerLogLines(), c.logLines);
        for (const auto& job : printing->jobs) {
            EXPECT_EQ(job.jobName, "Receipt 12");
            // The dialog gets the document as given, not the printer's picture of it.
            if (!job.direct) {
                EXPECT_EQ(job.pdf, receipt);
            }
        }
        if (c.logLines > 0) {
            const auto& lines = test::ConsoleCapture::lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("The printer went away mid-job") != std::string::npos;
            }));
        }
    }
}

TEST(PrintPdf, WithoutRollPaperTheDocumentGoesAsItIs)
{
    auto printing = std::make_shared<test::FakePrinting>();
    const QByteArray invoice = test::barPagesPdf(210, 297, 1);
    test::await(shell::printPdf(printing, invoice, "Invoice 7", std::nullopt, "Office"));
    // Stops the test here on a wrong count, because the next lines index jobs[0].
    ASSERT_EQ(printing->jobs.size(), 1u);
    EXPECT_EQ(printing->jobs[0].pdf, invoice);
    EXPECT_EQ(printing->jobs[0].format.unit, PageFormat::Unit::point);
}

} // namespace
} // namespace vp
