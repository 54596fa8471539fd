#include "kit/snack_bar.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;
using vp::kit::SnackBarHost;
using vp::kit::showMessage;

TEST(SnackBar, AMessageGivenTwiceIsShownTwiceOneAfterTheOtherForTheFullDurationEach)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QLabel("page content");
    layout->addWidget(button);
    window.resize(400, 300);
    window.show();

    SnackBarHost* host = SnackBarHost::of(button);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->duration(), 4000ms);
    const auto duration = 150ms;
    host->setDuration(duration);

    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<QString, qint64>> shown, hidden;
    QObject::connect(host, &SnackBarHost::messageShown,
                     [&](const QString& t) { shown.push_back({t, clock.elapsed()}); });
    QObject::connect(host, &SnackBarHost::messageHidden,
                     [&](const QString& t) { hidden.push_back({t, clock.elapsed()}); });

    showMessage(button, "Payment saved");
    showMessage(button, "Payment saved");
    EXPECT_EQ(host->currentText(), "Payment saved");
    EXPECT_EQ(host->waiting(), std::vector<QString>{"Payment saved"});
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->geometry().bottom() + 1, 300 - 16) << "at the bottom of the window";
    EXPECT_LE(host->width(), 400);

    window.resize(700, 500);
    EXPECT_EQ(host->geometry().bottom() + 1, 500 - 16) << "follows the window's size";

    ASSERT_TRUE(vp::test::pumpUntil([&] { return hidden.size() == 2; }, 3000));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, "Payment saved");
    const auto ms = duration.count() - 10; // timer granularity
    EXPECT_GE(shown[1].second - shown[0].second, ms) << "the second waits for the first";
    EXPECT_GE(hidden[1].second - shown[1].second, ms) << "the second stays its full time";
    EXPECT_FALSE(host->isShowing());
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(host->waiting().empty());
}

TEST(SnackBar, AMessageFromADialogShowsOnTheWindowBehindItAndOutlivesIt)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* dialog = new QDialog(&window);
    auto* inDialog = new QLabel("field", dialog);
    dialog->open();

    showMessage(inDialog, "Customer saved");
    dialog->accept();
    delete dialog;

    SnackBarHost* host = SnackBarHost::of(&window);
    EXPECT_EQ(host->parentWidget(), &window);
    EXPECT_EQ(host->currentText(), "Customer saved");
    EXPECT_TRUE(host->isVisible());

    host->dismissCurrent();
    EXPECT_FALSE(host->isShowing());
    EXPECT_EQ(SnackBarHost::of(&window), host) << "one bar per window";
}

} // namespace
