/*
 * Runs chooseSaveLocation against a fake file dialog and checks both what the dialog was asked and
 * what the returned future gives. Each run installs the fakes in the app's container before the
 * call, because the function finds the dialogs there. Answers are either queued beforehand or
 * given later to a held request, and the result is read by awaiting the future.
 */
#include "shell/ui/choose_save_location.h"
#include "support/app_fixture.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Answer = vp::test::FakeFileDialogs::Answer;
using vp::shell::ui::chooseSaveLocation;

const std::vector<vp::FileTypeGroup> kCsv{{"Spreadsheet (CSV)", {"csv"}}};

TEST(ChooseSaveLocation, AsksTheSaveDialogAndCompletesWithThePath)
{
    struct Case {
        std::string name;
        std::vector<vp::FileTypeGroup> types;
        Answer answer;
        // An empty result means the person cancelled, which is a normal completion and not an
        // error.
        std::optional<std::string> result;
    };
    const std::vector<Case> cases{
        {"chosen as is", kCsv, Answer::choose("/home/ada/prices.csv"), "/home/ada/prices.csv"},
        {"other case kept", kCsv, Answer::choose("/home/ada/PRICES.CSV"), "/home/ada/PRICES.CSV"},
        {"extension added", kCsv, Answer::choose("/home/ada/prices"), "/home/ada/prices.csv"},
        {"other extension kept, ours added", kCsv, Answer::choose("/home/ada/prices.txt"), "/home/ada/prices.txt.csv"},
        {"any accepted group", {{"Picture (PNG)", {"png"}}, {"Picture (JPEG)", {"jpg", "jpeg"}}},
         Answer::choose("/p/logo.jpeg"), "/p/logo.jpeg"},
        {"no types, nothing added", {}, Answer::choose("/home/ada/notes"), "/home/ada/notes"},
        {"cancelled", kCsv, Answer::cancel(), std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh app and fresh fakes for each case, so the request count below belongs to this
        // case alone.
        vp::test::AppFixture app;
        vp::test::FakePlatform fakes;
        fakes.install(app.container);
        fakes.dialogs.answers.push_back(c.answer);
        // The ending is compared without regard to case and against each group: PRICES.CSV stays,
        // prices.txt becomes prices.txt.csv, and logo.jpeg passes through the second group.
        EXPECT_EQ(vp::test::await(chooseSaveLocation(app.container, c.types, "Shop-prices.csv")), c.result) << c.name;
        ASSERT_EQ(fakes.dialogs.requests.size(), 1u) << c.name;
        EXPECT_EQ(fakes.dialogs.requests[0].kind, vp::test::FakeFileDialogs::Kind::saveFile);
        EXPECT_EQ(fakes.dialogs.requests[0].types, c.types) << c.name;
        EXPECT_EQ(fakes.dialogs.requests[0].suggestedName, "Shop-prices.csv");
    }
}

TEST(ChooseSaveLocation, CompletesOnlyWhenTheDialogCloses)
{
    vp::test::AppFixture app;
    vp::test::FakePlatform fakes;
    fakes.install(app.container);
    // Set before the call: with no answer queued, the request then stays open until answerPending.
    fakes.dialogs.holdUnanswered = true;
    auto future = chooseSaveLocation(app.container, kCsv, "prices.csv");
    vp::test::pumpEvents(20);
    EXPECT_FALSE(future.isFinished());
    // The ending is added after the answer arrives, so /tmp/x still comes back as /tmp/x.csv.
    fakes.dialogs.answerPending(Answer::choose("/tmp/x"));
    EXPECT_EQ(vp::test::await(future), std::optional<std::string>("/tmp/x.csv"));
}

TEST(ChooseSaveLocation, FailuresGoToTheCaller)
{
    {
        vp::test::AppFixture app;
        vp::test::FakePlatform fakes;
        fakes.install(app.container);
        fakes.dialogs.answers.push_back(Answer::fail("The dialog could not be shown"));
        auto future = chooseSaveLocation(app.container, kCsv, "prices.csv");
        // The call itself has already returned normally; the dialog's failure is thrown when the
        // future is awaited.
        EXPECT_THROW(vp::test::await(future), std::runtime_error);
    }
    {
        // No file dialogs registered: the future fails, nothing throws at the call.
        vp::test::AppFixture app;
        auto future = chooseSaveLocation(app.container, kCsv, "prices.csv");
        try {
            vp::test::await(future);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "File dialogs are not available on this computer");
        }
    }
}

} // namespace
