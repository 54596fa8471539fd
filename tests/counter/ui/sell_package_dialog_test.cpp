/*
 * Tests the dialog that offers packages for sale by working its widgets, found by object name,
 * with clicks and keys. Each test builds a Sell, which opens the dialog over its own host window
 * and gives it a recording callback. The test then acts on the rows or buttons and reads the
 * recorder: a chosen row answers with its package id, while closing the dialog answers with no
 * value.
 */
#include "counter/ui/sell_package_dialog.h"
#include "kit/choice_row.h"
#include "support/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

using vp::counter::ui::PackageOffer;
using vp::counter::ui::showSellPackageDialog;
using vp::kit::ChoiceRow;
using vp::test::Answers;
using vp::test::DialogHost;

const std::string kNotice = "Shirts 10 (3 left) still has pieces left: used first. "
                            "They stay usable until the new package ends.";

// The offers differ where the dialog has to branch: the first has no note, so its row must have no
// note label, and the second has one. The naira sign and the middle dot also check that non-ASCII
// text reaches the labels unchanged.
std::vector<PackageOffer> twoOffers()
{
    return {{"pkg-shirts", "Shirts 10 · ₦9,000", "10 Shirt · 30 days", std::nullopt},
            {"pkg-family", "Family · ₦25,000", "20 any item, 2 pickups, 2 deliveries · 60 days",
             "Best for families of four or more"}};
}

struct Sell {
    Sell(std::optional<std::string> notice, std::vector<PackageOffer> offers)
    {
        dialog = showSellPackageDialog(&host.window, std::move(notice), std::move(offers), answers.callback());
        // Lets queued events run before a test looks at focus, layout or visibility.
        vp::test::pumpEvents(10);
    }
    QList<ChoiceRow*> rows() { return dialog->findChildren<ChoiceRow*>("packageChoice"); }
    QLabel* notice() { return dialog->findChild<QLabel*>("packageNoticeText"); }
    // Asks the host by object name and leaves the stored pointer alone, so it can be called after
    // an action has closed the dialog.
    bool open() { return host.dialog("sellPackageDialog") != nullptr; }

    DialogHost host;
    Answers<std::string> answers;
    QDialog* dialog = nullptr;
};

TEST(SellPackageDialog, NoticeFirstThenOneChoicePerOffer)
{
    for (bool withNotice : {false, true}) {
        SCOPED_TRACE(withNotice ? "notice" : "no notice");
        Sell d(withNotice ? std::optional(kNotice) : std::nullopt, twoOffers());
        EXPECT_EQ(d.dialog->findChild<QLabel*>("dialogTitle")->text(), "Sell a package");
        EXPECT_EQ(d.notice() != nullptr, withNotice);
        if (withNotice) {
            EXPECT_EQ(d.notice()->text().toStdString(), kNotice);
            EXPECT_EQ(d.notice()->textFormat(), Qt::PlainText);
        }
        const auto rows = d.rows();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0]->property("packageId").toString(), "pkg-shirts");
        EXPECT_EQ(rows[0]->titleLabel()->text(), "Shirts 10 · ₦9,000");
        EXPECT_EQ(rows[0]->subtitleLabel()->text(), "10 Shirt · 30 days");
        EXPECT_EQ(rows[0]->noteLabel(), nullptr);
        EXPECT_EQ(rows[1]->property("packageId").toString(), "pkg-family");
        EXPECT_EQ(rows[1]->noteLabel()->text(), "Best for families of four or more");
        // Focus starts on the first offer whether or not a notice stands above it. The keyboard
        // cases below rely on this starting point.
        EXPECT_EQ(d.dialog->focusWidget(), rows[0]);
    }
}

TEST(SellPackageDialog, AChoiceGivesThePackageIdClosingGivesNone)
{
    struct Case {
        const char* what;
        std::function<void(Sell&)> act;
        std::optional<std::string> answer;
    };
    const std::vector<Case> cases{
        {"second offer", [](Sell& d) { d.rows()[1]->click(); }, "pkg-family"},
        {"Space on the first", [](Sell& d) { QTest::keyClick(d.rows()[0], Qt::Key_Space); }, "pkg-shirts"},
        {"Escape", [](Sell& d) { QTest::keyClick(d.rows()[0], Qt::Key_Escape); }, std::nullopt},
        {"Cancel", [](Sell& d) { d.dialog->findChild<QPushButton*>("cancelButton")->click(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sell d(kNotice, twoOffers());
        c.act(d);
        EXPECT_FALSE(d.open());
        // The count tells an answer of none from no answer at all, and catches a dialog that
        // answers twice, once for the click and again for the close.
        EXPECT_EQ(d.answers.calls, 1);
        EXPECT_EQ(d.answers.last, c.answer);
    }
}

TEST(SellPackageDialog, DrawnWithNothingCutOff)
{
    vp::test::inBothThemes([](bool dark) {
        Sell d(kNotice, twoOffers());
        vp::test::pumpEvents(10);
        EXPECT_EQ(vp::test::clippedTexts(d.dialog), std::vector<std::string>{});
        vp::test::saveShot(d.dialog, std::string("sell_package_") + (dark ? "dark" : "light"));
    });
    // A list of twelve is drawn for its picture alone; the check for cut-off text is made on the
    // two-offer dialog above.
    vp::test::inBothThemes([](bool dark) {
        std::vector<PackageOffer> offers;
        for (int i = 1; i <= 12; ++i)
            offers.push_back({"pkg-" + std::to_string(i), "Package " + std::to_string(i), "10 Shirt", std::nullopt});
        Sell d(std::nullopt, offers);
        vp::test::pumpEvents(10);
        vp::test::saveShot(d.dialog, std::string("sell_package_many_") + (dark ? "dark" : "light"));
    });
}

TEST(SellPackageDialog, ManyPackagesScrollUnderTheTitleAndCancel)
{
    std::vector<PackageOffer> offers;
    for (int i = 1; i <= 20; ++i)
        offers.push_back({"pkg-" + std::to_string(i), "Package " + std::to_string(i) + " · ₦9,000",
                          "10 Shirt · 30 days", std::nullopt});
    Sell d(kNotice, offers);
    // Resizes the dialog to its own size hint, so the height checked next is the one it asks for
    // with twenty rows and a notice.
    d.dialog->adjustSize();
    vp::test::pumpEvents(10);
    EXPECT_LE(d.dialog->height(), 760);
    auto* scroll = d.dialog->findChild<QScrollArea*>("packageChoices");
    ASSERT_NE(scroll, nullptr);
    // Maps the widget's rectangle into viewport coordinates and wants all of it inside, so a row
    // that shows by half counts as out of view.
    const auto inView = [scroll](QWidget* w) {
        const QRect shown = QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(shown);
    };
    const auto rows = d.rows();
    ASSERT_EQ(rows.size(), 20);
    EXPECT_TRUE(inView(rows.front()));
    EXPECT_FALSE(inView(rows.back()));

    // Tab walks the packages and the list follows the keyboard.
    for (int i = 0; i < 19; ++i)
        QTest::keyClick(d.dialog->focusWidget(), Qt::Key_Tab);
    vp::test::pumpEvents(10);
    // Focus starts on row 1, so 19 Tabs land on row 20 if every row is a single stop. A stop in
    // between, such as Cancel, would leave focus short of the last row and end the test here.
    ASSERT_EQ(d.dialog->focusWidget(), rows.back());
    EXPECT_TRUE(inView(rows.back()));
    QTest::keyClick(rows.back(), Qt::Key_Space);
    EXPECT_EQ(d.answers.last, std::optional<std::string>("pkg-20"));
}

} // namespace
