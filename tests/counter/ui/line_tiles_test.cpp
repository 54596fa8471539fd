/*
 * Drives the order's line tiles with real clicks and key presses, then checks the order's state
 * and the tiles drawn from it. Draft lines go into the state of an ItemPage before the panel is
 * shown, so its first rebuild finds them. After that a click or key edits the state, the page's
 * callback counts the change and rebuilds the panel, and the tests read back tiles, marks and
 * dialogs. Lines move and change index as the order changes, so rectangles are asked for again
 * before each click. The last test shows the panel and the line dialog in both themes.
 */
#include "counter/ui/line_tiles.h"

#include "counter/ui/item_grid.h"
#include "item_page_fixture.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace vp::counter::ui {
namespace {

using namespace vp::counter::ui::test;
using Control = OrderLinesPanel::Control;
using vp::test::pumpEvents;

// Shirts at 700 at Wash & Iron.
orders::DraftLine shirts(std::int64_t qty) { return vp::counter::test::line("shirt", qty); }

// A Duvet by weight at 1,500 a kilogram at Wash & Iron.
orders::DraftLine duvet(double kg)
{
    auto l = vp::counter::test::line("duvet", 1, std::nullopt, 1500);
    l.itemName = "Duvet";
    l.weightKg = kg;
    return l;
}

// Starts with two lines of the same shirt at different services, counted in pieces, and a weighed
// Duvet. Tests name lines by index, and an index drops by one when a line above it is removed.
struct LinesPanelTest : ::testing::Test {
    LinesPanelTest()
    {
        p.state.lines = {shirts(2), shirts(1), duvet(2.0)};
        // The helper makes a line at Wash & Iron, so id, name and price change together. 1,000 is
        // the fixture's Dry Clean price of a shirt.
        p.state.lines[1].serviceId = "dry";
        p.state.lines[1].serviceName = "Dry Clean";
        p.state.lines[1].unitPrice = 1000;
        panel = p.show<OrderLinesPanel>();
        p.host.window.resize(400, 400);
        pumpEvents(10);
    }
    // Clicks the middle of a rectangle in the panel's own coordinates. A control the line does not
    // offer has an empty rectangle, whose centre would still be some point, so that is refused
    // first. The assertion ends only this helper; the calling test goes on.
    void click(QRect r)
    {
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(panel, Qt::LeftButton, {}, r.center());
        pumpEvents(5);
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& t : panel->tiles())
            out.push_back(t.title);
        return out;
    }

    ItemPage p;
    OrderLinesPanel* panel = nullptr;
};

// Pieces go 2 + 1 + 1 − 1 = 3 on the first line, the second line of one piece disappears at minus,
// and the Duvet gets a new weight before it is removed too.
TEST_F(LinesPanelTest, PlusMinusChangeWeightAndRemove)
{
    EXPECT_EQ(titles(), (std::vector<std::string>{"2 x Shirt", "1 x Shirt", "2 kg Duvet"}));
    EXPECT_EQ(panel->tiles()[2].subtitle, "Wash & Iron · ₦1,500/kg");
    EXPECT_TRUE(panel->controlRect(0, Control::changeWeight).isEmpty()) << "pieces have minus and plus";
    EXPECT_TRUE(panel->controlRect(2, Control::plus).isEmpty()) << "a weighed line has weight and remove";

    click(panel->controlRect(0, Control::plus));
    click(panel->controlRect(0, Control::plus));
    click(panel->controlRect(0, Control::minus));
    click(panel->controlRect(1, Control::minus));
    EXPECT_EQ(titles(), (std::vector<std::string>{"3 x Shirt", "2 kg Duvet"})) << "minus on a line of 1 removes it";

    click(panel->controlRect(1, Control::changeWeight));
    QDialog* d = p.waitForDialog("weightDialog");
    ASSERT_NE(d, nullptr);
    auto* field = d->findChild<QLineEdit*>("weightField");
    EXPECT_EQ(field->text(), "2");
    EXPECT_EQ(d->findChild<QPushButton*>("confirmWeightButton")->text(), "Save");
    // A decimal comma is read like a point, and 3.25 x 1,500 gives the 4,875 expected below. 3.25
    // has an exact binary value, so the doubles can be compared for equality.
    field->setText("3,25");
    QTest::keyClick(field, Qt::Key_Return);
    pumpEvents(10);
    EXPECT_EQ(p.state.lines[1].weightKg, 3.25);
    EXPECT_EQ(panel->tiles()[1].amount, "₦4,875");

    click(panel->controlRect(1, Control::remove));
    EXPECT_EQ(titles(), (std::vector<std::string>{"3 x Shirt"}));
    // One change for each step that altered the order: three clicks on the first line, the minus
    // that removed the second, the saved weight and the last removal. Opening the weight dialog
    // does not count.
    EXPECT_EQ(p.changes, 6);
}

TEST_F(LinesPanelTest, APackageCoveredLineShowsItsTextAndPackage)
{
    p.state.customer = db::Customer{};
    p.state.customer->id = "customer-1";
    customers::CustomerPackageView pack;
    pack.id = "pk-a";
    pack.name = "Family";
    pack.price = 10000;
    // The package must be valid at the test clock's now: it began an hour ago and ends in 30 days.
    // The LL matters, because 30 x 24 x 3,600,000 is 2,592,000,000, more than a 32-bit int holds.
    pack.startsAt = sql::DateTime::fromMs(p.app.clock.nowMs() - 3600'000);
    pack.endsAt = sql::DateTime::fromMs(p.app.clock.nowMs() + 30LL * 24 * 3600'000);
    customers::PackageAllowance shirtsOnly;
    shirtsOnly.items = {"shirt"};
    shirtsOnly.count = 2;
    pack.allowances = {shirtsOnly};
    pack.left = {2};
    p.inputs.customerPackages = {pack};
    // Measured before the rebuild, while the tiles have no coverage line. The inputs were changed
    // directly, so the panel learns of the package through changed().
    const int before = panel->heightForWidth(400);
    p.page.changed();
    EXPECT_EQ(panel->tiles()[0].amount, "Package");
    ASSERT_TRUE(panel->tiles()[0].coverage.has_value());
    EXPECT_NE(panel->tiles()[0].coverage->find("2 from Family"), std::string::npos) << *panel->tiles()[0].coverage;
    EXPECT_GT(panel->heightForWidth(400), before) << "the coverage line makes the tile taller";
}

// A new service and speed price the line anew: 1,000 at Dry Clean plus 50 % for Express is 1,500,
// with 1,000 kept as the base price.
TEST_F(LinesPanelTest, ClickingALineChangesItsServiceSpeedAndNote)
{
    // Taking 200 off the right side moves the centre 100 pixels to the left, so the click lands on
    // the tile itself and not on one of its buttons.
    click(panel->tileRect(0).adjusted(0, 0, -200, 0));
    QDialog* d = p.waitForDialog("lineDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QLabel*>("dialogTitle")->text(), "2 x Shirt");
    EXPECT_EQ(d->findChild<QLabel*>("linePrice")->text(), "₦700 each");
    EXPECT_FALSE(d->findChild<QLineEdit*>("noteField")->hasFocus()) << "the chips come first";
    EXPECT_TRUE(vp::test::clippedTexts(d).empty());
    for (auto* chip : d->findChildren<QPushButton*>("serviceChip"))
        if (chip->property("serviceId").toString() == "dry")
            QTest::mouseClick(chip, Qt::LeftButton);
    for (auto* chip : d->findChildren<QPushButton*>("speedChip"))
        if (chip->property("speedId").toString() == "express")
            QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(d->findChild<QLabel*>("linePrice")->text(), "₦1,500 each");
    QTest::keyClicks(d->findChild<QLineEdit*>("noteField"), " white ");
    QTest::mouseClick(d->findChild<QPushButton*>("saveLineButton"), Qt::LeftButton);
    pumpEvents(10);

    const auto& line = p.state.lines[0];
    EXPECT_EQ(line.serviceId, "dry");
    EXPECT_EQ(line.speed, "express");
    EXPECT_EQ(line.unitPrice, 1500);
    EXPECT_EQ(line.basePrice, 1000);
    // Typed with a blank on either side; the line stores the note without them.
    EXPECT_EQ(line.notes, "white");
    EXPECT_EQ(line.qty, 2);
    EXPECT_EQ(panel->tiles()[0].subtitle, "Dry Clean · Express · white");

    // Cancel changes nothing.
    const auto before = p.state.lines;
    panel->editLine(0);
    d = p.waitForDialog("lineDialog");
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->findChild<QLineEdit*>("noteField"), "x");
    QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    pumpEvents(10);
    EXPECT_EQ(p.state.lines, before);
}

TEST_F(LinesPanelTest, WithoutChoicesTheNoteHasTheCursorAndAWeighedTitleIsTheName)
{
    // With no speeds left and the Duvet priced only at Wash & Iron there is nothing to choose, so
    // neither heading is built and the note gets the focus.
    p.inputs.speeds.clear();
    p.inputs.prices.erase({"duvet", "dry"});
    panel->editLine(2);
    QDialog* d = p.waitForDialog("lineDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QLabel*>("dialogTitle")->text(), "Duvet");
    EXPECT_EQ(d->findChild<QLabel*>("serviceHeading"), nullptr) << "one service offered";
    EXPECT_EQ(d->findChild<QLabel*>("speedHeading"), nullptr);
    EXPECT_TRUE(d->findChild<QLineEdit*>("noteField")->hasFocus());
    EXPECT_EQ(d->findChild<QLabel*>("linePrice")->text(), "₦1,500 per kg");
    QTest::keyClick(d, Qt::Key_Escape);
    pumpEvents(10);
    EXPECT_EQ(p.host.dialog("lineDialog"), nullptr);
}

// The keyboard: Tab in, Up and Down between lines, Left and Right between a line and its
// controls, Enter and Space click.
struct LinesPanelKeysTest : LinesPanelTest {
    using Mark = OrderLinesPanel::Mark;

    void tabIn() { p.tabInto(panel, "the lines"); }
    void backFromDialog() { p.backFromDialog(panel); }
    // Sends the key to the panel directly, so it does not prove that the panel has the focus;
    // after a dialog backFromDialog() checks that.
    void key(Qt::Key k)
    {
        QTest::keyClick(panel, k);
        pumpEvents(5);
    }
    // Whether the primary-coloured ring is drawn just inside the line's edge.
    bool lineRinged(std::size_t index)
    {
        // The grabbed image begins at the tile's own corner, so the pixel read is two from the
        // left edge and halfway down, where the ring of a marked line passes.
        const QRect r = panel->tileRect(index);
        const QImage image = panel->grab(r).toImage();
        return image.pixelColor(2, r.height() / 2) == kit::currentAppTheme().colors.primary;
    }
};

// A mark is a line plus, when it is on a button, that button. Up and Down keep the place among the
// buttons, not the button: plus is second on a line of pieces, so Down from it reaches remove,
// second on the weighed line.
TEST_F(LinesPanelKeysTest, TheMarkMovesBetweenLinesAndControlsAndEnterClicksIt)
{
    EXPECT_FALSE(panel->mark()) << "no mark before the lines have focus";
    tabIn();
    EXPECT_EQ(panel->mark(), (Mark{0, std::nullopt})) << "the first line";
    EXPECT_TRUE(lineRinged(0));
    EXPECT_FALSE(lineRinged(1));

    const struct {
        Qt::Key key;
        Mark mark;
    } moves[] = {
        {Qt::Key_Up, {0, std::nullopt}},          {Qt::Key_Left, {0, std::nullopt}},
        {Qt::Key_Right, {0, Control::minus}},     {Qt::Key_Right, {0, Control::plus}},
        {Qt::Key_Right, {0, Control::plus}},      {Qt::Key_Down, {1, Control::plus}},
        {Qt::Key_Down, {2, Control::remove}},     {Qt::Key_Down, {2, Control::remove}},
        {Qt::Key_Left, {2, Control::changeWeight}}, {Qt::Key_Up, {1, Control::minus}},
    };
    // Each move starts where the one before left the mark. Up on the first line, Down on the last
    // and Right on the last button leave it in place.
    for (const auto& m : moves) {
        key(m.key);
        ASSERT_TRUE(panel->mark());
        EXPECT_EQ(panel->mark()->index, m.mark.index) << QTest::toString(m.key);
        EXPECT_EQ(panel->mark()->control, m.mark.control) << QTest::toString(m.key);
    }
    EXPECT_FALSE(lineRinged(1)) << "the ring is on the control, not the line";
    EXPECT_EQ(titles(), (std::vector<std::string>{"2 x Shirt", "1 x Shirt", "2 kg Duvet"})) << "moving changes nothing";

    // From minus on the second line, Up and Right reach plus on the first; Return and Space then
    // add a shirt each, 2 to 4.
    key(Qt::Key_Up);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    EXPECT_EQ(titles(), (std::vector<std::string>{"4 x Shirt", "1 x Shirt", "2 kg Duvet"}));
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(titles(), (std::vector<std::string>{"4 x Shirt", "2 kg Duvet"})) << "minus on a line of 1 removes it";
    EXPECT_EQ(panel->mark(), (Mark{1, Control::changeWeight})) << "the mark stays in place, on the line now there";

    key(Qt::Key_Return);
    QDialog* d = p.waitForDialog("weightDialog");
    ASSERT_NE(d, nullptr);
    QTest::keyClick(d->findChild<QLineEdit*>("weightField"), Qt::Key_Escape);
    pumpEvents(10);
    backFromDialog();

    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(titles(), (std::vector<std::string>{"4 x Shirt"}));
    EXPECT_EQ(panel->mark(), (Mark{0, Control::plus})) << "the last line gone: the one above, the same place";

    // One Left goes from plus to minus, the next from minus to the line itself, so Enter opens the
    // line's dialog.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_TRUE(lineRinged(0));
    key(Qt::Key_Enter);
    d = p.waitForDialog("lineDialog");
    ASSERT_NE(d, nullptr) << "Enter on the line itself changes it, as a click does";
    QTest::keyClick(d, Qt::Key_Escape);
    pumpEvents(10);
    EXPECT_EQ(titles(), (std::vector<std::string>{"4 x Shirt"}));
}

// + and − on the marked line, wherever on it the mark is, as its plus and minus buttons do; the
// keypad's and Shift's "+" too. A weighed line has no pieces to change.
TEST_F(LinesPanelKeysTest, PlusAndMinusChangeThePiecesOfTheMarkedLine)
{
    tabIn();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> titles;
        const char* why;
    } presses[] = {
        {Qt::Key_Plus, Qt::ShiftModifier, {"3 x Shirt", "1 x Shirt", "2 kg Duvet"}, "+ typed with Shift"},
        {Qt::Key_Plus, Qt::KeypadModifier, {"4 x Shirt", "1 x Shirt", "2 kg Duvet"}, "the keypad's +"},
        {Qt::Key_Minus, {}, {"3 x Shirt", "1 x Shirt", "2 kg Duvet"}, ""},
        {Qt::Key_Down, {}, {"3 x Shirt", "1 x Shirt", "2 kg Duvet"}, "to the second line"},
        {Qt::Key_Minus, Qt::KeypadModifier, {"3 x Shirt", "2 kg Duvet"}, "the last piece takes the line"},
        {Qt::Key_Minus, {}, {"3 x Shirt", "2 kg Duvet"}, "the mark is on the weighed line now"},
        {Qt::Key_Plus, {}, {"3 x Shirt", "2 kg Duvet"}, "nor does + change a weighing"},
        {Qt::Key_Up, {}, {"3 x Shirt", "2 kg Duvet"}, ""},
        {Qt::Key_Right, {}, {"3 x Shirt", "2 kg Duvet"}, "on the line's minus button"},
        {Qt::Key_Plus, {}, {"4 x Shirt", "2 kg Duvet"}, "+ whatever control is marked"},
        {Qt::Key_Minus, Qt::ControlModifier, {"4 x Shirt", "2 kg Duvet"}, "Ctrl+minus is not minus"},
    };
    // The rows are one running sequence, not separate cases: each expects the titles left by the
    // presses before it.
    for (const auto& press : presses) {
        QTest::keyClick(panel, press.key, press.modifiers);
        pumpEvents(5);
        EXPECT_EQ(titles(), press.titles) << QTest::toString(press.key) << " " << press.why;
    }
}

// The fixture is made inside the callback, so each theme starts with new widgets. Three pieces
// left in the package meet five shirts, so the package cannot cover them all.
TEST(LinesPanelShots, LightAndDark)
{
    vp::test::inBothThemes([](bool dark) {
        ItemPage p;
        auto expressShirts = shirts(3);
        expressShirts.speed = "express";
        expressShirts.unitPrice = 1050;
        expressShirts.basePrice = 700;
        expressShirts.notes = "white, stain on collar";
        p.state.lines = {shirts(2), expressShirts, duvet(2.5)};
        p.state.customer = db::Customer{};
        p.state.customer->id = "customer-1";
        customers::CustomerPackageView pack;
        pack.id = "pk-a";
        pack.name = "Family";
        pack.startsAt = sql::DateTime::fromMs(p.app.clock.nowMs() - 3600'000);
        pack.endsAt = sql::DateTime::fromMs(p.app.clock.nowMs() + 30LL * 24 * 3600'000);
        customers::PackageAllowance shirtsOnly;
        shirtsOnly.items = {"shirt"};
        shirtsOnly.count = 3;
        pack.allowances = {shirtsOnly};
        pack.left = {3};
        p.inputs.customerPackages = {pack};
        auto* panel = p.show<OrderLinesPanel>();
        p.host.window.resize(400, 260);
        pumpEvents(10);
        EXPECT_EQ(panel->tiles().size(), 3u);
        if (qEnvironmentVariableIsSet("VP_DIALOG_SHOTS")) {
            EXPECT_TRUE(p.host.window.grab().save(
                QStringLiteral("/work/shots/session18/line_tiles_%1.png").arg(dark ? "dark" : "light")));
        }
        panel->editLine(1);
        QDialog* d = p.waitForDialog("lineDialog");
        ASSERT_NE(d, nullptr);
        vp::test::saveShot(d, std::string("line_dialog_") + (dark ? "dark" : "light"));
        // The dialog was opened by a panel in p, which ends with this callback, so it is closed
        // and its events handled first.
        d->close();
        pumpEvents(10);
    });
}

} // namespace
} // namespace vp::counter::ui
