/*
 * Tests the grid of items at the counter and the two dialogs it opens, one asking for a number of
 * pieces and one for a weight in kg. An ItemPage holds the state, the prices and the window; the
 * grid reads that state and adds to its lines, and after a test edits the state by hand,
 * page.changed() makes the grid follow. The grid is driven first by mouse and then by keyboard,
 * with the outcome read from the lines, the tile views and the mark. The dialogs are then opened
 * without a grid, and their answers are read from an Answers recorder.
 */
#include "counter/ui/item_grid.h"

#include "counter/ui/quantity_dialog.h"
#include "counter/ui/weight_dialog.h"
#include "item_page_fixture.h"
#include "support/page_stack.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QToolTip>

namespace vp::counter::ui {
namespace {

using namespace vp::counter::ui::test;
using vp::test::Answers;
using vp::test::pumpEvents;

// The parts of a state line that these tests care about, so that whole lists compare in one step.
// No speed means normal speed, and no weight means the line is counted in pieces. Weights compare
// exactly, so a rounded weight must be the very double that the literal gives.
struct Line {
    std::string item;
    std::string service;
    std::optional<std::string> speed;
    std::int64_t qty;
    std::int64_t unitPrice;
    std::optional<double> weight;
    friend bool operator==(const Line&, const Line&) = default;
};

// GoogleTest finds this by its name and the type's namespace; without it a failed comparison would
// print the raw bytes of a Line.
void PrintTo(const Line& l, std::ostream* os)
{
    *os << l.qty << " " << l.item << " " << l.service << " " << l.speed.value_or("normal") << " at " << l.unitPrice
        << (l.weight ? " weighed " + std::to_string(*l.weight) : "");
}

struct ItemGridTest : ::testing::Test {
    std::vector<Line> lines() const
    {
        std::vector<Line> out;
        // Item and service are read without a check, so a state line must have both before lines()
        // is called.
        for (const auto& l : p.state.lines)
            out.push_back({*l.garmentTypeId, *l.serviceId, l.speed, l.qty, l.unitPrice, l.weightKg});
        return out;
    }
    void click(const std::string& item)
    {
        // An empty rectangle means that the grid has no such tile, for instance because the search
        // left it out. A failed ASSERT here leaves this helper but not the test that called it.
        const QRect r = grid->tileRect(item);
        ASSERT_FALSE(r.isEmpty()) << item;
        // QTest delivers to the widget it is given and does not look for the one under the point.
        // The tile's centre is therefore traced to the child that covers it and mapped into that
        // child's coordinates.
        QWidget* target = grid->childAt(r.center());
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, r.center()));
        pumpEvents(5);
    }
    void hold(const std::string& item)
    {
        const QRect r = grid->tileRect(item);
        ASSERT_FALSE(r.isEmpty()) << item;
        QWidget* target = grid->childAt(r.center());
        const QPoint at = target->mapFrom(grid, r.center());
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        // Until the hold is taken, or a little past the time when the tile cannot be held.
        const int holdMs = QGuiApplication::styleHints()->mousePressAndHoldInterval();
        // Either dialog ends the wait early. With a hold interval of 800 ms, a tile that opens
        // nothing is given up after 950 ms.
        vp::test::pumpUntil([&] { return p.host.dialog("quantityDialog") || p.host.dialog("weightDialog"); },
                            holdMs + 150);
        // The release comes after the dialog has opened and must not count as a click too, or each
        // hold would also add a piece.
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        pumpEvents(5);
    }
    // Holds the tile, types into the quantity dialog and presses Enter.
    void holdAndType(const std::string& item, const char* text)
    {
        hold(item);
        QDialog* d = p.waitForDialog("quantityDialog");
        ASSERT_NE(d, nullptr);
        auto* field = d->findChild<QLineEdit*>("quantityField");
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        pumpEvents(10);
        // The dialog closes on Enter whatever was typed: a bad number adds nothing, but it does
        // not keep the dialog open either.
        ASSERT_EQ(p.host.dialog("quantityDialog"), nullptr) << text;
    }

    ItemPage p;
    // Stands after p because its initialiser calls p.show(), and members are initialised in the
    // order they are declared.
    ItemGrid* grid = p.show<ItemGrid>();
};

TEST_F(ItemGridTest, AClickAddsAPieceAndMergesByItemServiceAndSpeed)
{
    p.host.window.resize(700, 600);
    pumpEvents(10);
    click("shirt");
    click("shirt");
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 2, 700, std::nullopt}}));
    EXPECT_EQ(grid->tileView("shirt")->count, 2) << "the tile shows the merged line";

    // Speed is part of what makes a line: the same shirt costs 1050 at express against 700 at
    // normal speed, so the next click must start a new line instead of raising the first to 3.
    p.state.speed = "express";
    p.page.changed();
    click("shirt");
    p.state.serviceId = "dry";
    p.page.changed();
    click("shirt");
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 2, 700, std::nullopt},
                                          {"shirt", "wash", "express", 1, 1050, std::nullopt},
                                          {"shirt", "dry", "express", 1, 1500, std::nullopt}}));
    // The count covers just the service and speed now chosen, here one shirt for dry at express.
    // The other lines go into the summary, which names the speed only where it differs from the
    // chosen one: the two normal shirts say "Normal", while the express one under Wash & Iron does
    // not.
    const auto tile = grid->tileView("shirt");
    EXPECT_EQ(tile->count, 1);
    EXPECT_EQ(tile->summary, "+2 Wash & Iron · Normal, +1 Wash & Iron");
    EXPECT_EQ(tile->priceLabel, "₦1,500");
    // Four clicks and two calls of page.changed() make six; a click that reported twice would show
    // up here.
    EXPECT_EQ(p.changes, 6);
}

TEST_F(ItemGridTest, NoPriceNothingHappensADeletedPriceIsStillOffered)
{
    EXPECT_EQ(grid->tileView("tie")->priceLabel, "Not offered");
    click("tie");
    // The hold waits out its full time, so a dialog that opened late would still be seen.
    hold("tie");
    EXPECT_TRUE(p.state.lines.empty());
    EXPECT_EQ(p.host.dialog("quantityDialog"), nullptr);

    EXPECT_EQ(grid->tileView("suit")->priceLabel, "₦2,500");
    click("suit");
    EXPECT_EQ(lines(), (std::vector<Line>{{"suit", "wash", std::nullopt, 1, 2500, std::nullopt}}));
}

// A shop with nothing to sell is told so above the tiles; a price the owner removed still sells,
// so it is no such shop.
TEST(ItemGridNotice, SaysWhenNoPriceIsSetYet)
{
    struct Case {
        const char* what;
        std::vector<db::Price> live;
        std::vector<db::Price> removed;
        bool shown;
    };
    const std::vector<Case> cases{
        {"no price at all", {}, {}, true},
        {"only a price the owner removed", {}, {price("suit", "wash", 2500)}, false},
        {"a live price", {price("shirt", "wash", 700)}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A page built by hand instead of the fixture, which would have shown its grid before the
        // prices could be replaced.
        ItemPage p;
        // The live prices go both into the page inputs and into the provider so that the two
        // agree, and all of it is done before show() builds the grid.
        p.inputs.prices = pricing::priceMapOf(c.live);
        p.app.container.overrideWithValue(pricing::pricesProvider, pricing::PriceMapValue::data(p.inputs.prices));
        p.app.container.overrideWithValue(pricing::deletedPricesProvider,
                                          pricing::PriceMapValue::data(pricing::priceMapOf(c.removed)));
        auto* grid = p.show<ItemGrid>();
        auto* notice = grid->findChild<QLabel*>("noPricesNotice");
        // The label is there in every case; what changes is whether it is visible.
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->isVisibleTo(grid), c.shown);
        EXPECT_EQ(notice->text().toStdString(), kNoPricesYetAtCounter);
        if (c.shown) {
            p.host.window.resize(700, 500);
            pumpEvents(10);
            vp::test::saveShot(&p.host.window, "item_grid_no_prices");
        }
    }
}

TEST_F(ItemGridTest, GroupsHaveHeadingsUnlessThereIsOnlyOne)
{
    // A group without a title is listed as "(none)", which keeps it apart from one whose title is
    // empty.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& g : grid->groups())
            out.push_back(g.title.value_or("(none)"));
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"By weight", "Clothes"}));
    // groups() tells what the grid means to show, so the labels are counted as well. Hidden ones
    // do not count, since a label may stay behind after its heading is gone.
    int shown = 0;
    for (auto* l : grid->findChildren<QLabel*>("itemGroupTitle"))
        shown += l->isVisibleTo(grid) ? 1 : 0;
    EXPECT_EQ(shown, 2);

    // The spaces around the text and its lower case must not matter. "Shirt" does not contain
    // "clo", so it stays because of its group, Clothes, while Duvet goes.
    p.state.itemSearch = "  clo ";
    p.page.changed();
    EXPECT_EQ(titles(), (std::vector<std::string>{"(none)"}));
    shown = 0;
    for (auto* l : grid->findChildren<QLabel*>("itemGroupTitle"))
        shown += l->isVisibleTo(grid) ? 1 : 0;
    EXPECT_EQ(shown, 0) << "a single group has no heading";
    EXPECT_TRUE(grid->tileRect("duvet").isEmpty());
    EXPECT_FALSE(grid->tileRect("shirt").isEmpty());
}

TEST_F(ItemGridTest, HoldingAskHowManyAndOnlyAWholeNumberAboveZeroAdds)
{
    // Starting from one piece makes a wrong addition plain: a bad text taken as 1 would give 2,
    // and a quantity that replaced instead of added would lose the 1.
    click("shirt");
    // The twenty-digit number does not fit in 64 bits, so it must be refused as a whole and not
    // wrapped or cut to some valid number.
    for (const char* bad : {"0", "-3", "abc", "", "99999999999999999999", "2.5"}) {
        SCOPED_TRACE(bad);
        holdAndType("shirt", bad);
        EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 1, 700, std::nullopt}}));
    }
    holdAndType("shirt", "12");
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 13, 700, std::nullopt}}))
        << "12 pieces merged into the line";
}

TEST_F(ItemGridTest, AWeighedItemAsksItsWeightOnClickAndOnHold)
{
    hold("duvet");
    EXPECT_EQ(p.host.dialog("quantityDialog"), nullptr);
    QDialog* d = p.waitForDialog("weightDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QLabel*>("dialogTitle")->text(), "Weight of Duvet");
    // The comma is taken as a decimal point, which gives 2.5 and not 25.
    QTest::keyClicks(d->findChild<QLineEdit*>("weightField"), "2,5");
    QTest::mouseClick(d->findChild<QPushButton*>("confirmWeightButton"), Qt::LeftButton);
    pumpEvents(10);

    click("duvet");
    d = p.waitForDialog("weightDialog");
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->findChild<QLineEdit*>("weightField"), "1.234");
    QTest::keyClick(d->findChild<QLineEdit*>("weightField"), Qt::Key_Return);
    pumpEvents(10);
    // Same item, service and speed, yet no merging: each weighing is one line with a quantity of 1
    // and the price per kg as its unit price. 1.234 is kept as 1.23, to two decimals.
    EXPECT_EQ(lines(), (std::vector<Line>{{"duvet", "wash", std::nullopt, 1, 1500, 2.5},
                                          {"duvet", "wash", std::nullopt, 1, 1500, 1.23}}))
        << "each weighing its own line";
    // Counts the weighings, not the kilograms, which would be 3.73.
    EXPECT_EQ(grid->tileView("duvet")->count, 2);
    EXPECT_EQ(grid->tileView("duvet")->priceLabel, "₦1,500 / kg");
}

TEST_F(ItemGridTest, TilesThatTakeAQuantitySayHowInMouseWords)
{
    const auto tipOver = [&](const std::string& item) {
        // A tip hides with a delay. Without waiting for it to go, the text of the tile before
        // could be read as this one's, and Tie would seem to have a tip.
        QToolTip::hideText();
        vp::test::pumpUntil([] { return !QToolTip::isVisible(); }, 2000);
        const QRect r = grid->tileRect(item);
        QWidget* tiles = grid->childAt(r.center());
        const QPoint at = tiles->mapFrom(grid, r.center());
        // The event is built by hand, so the test need not hover until Qt would send it. sendEvent
        // returns after it was handled, so the tip can be read at once.
        QHelpEvent help(QEvent::ToolTip, at, tiles->mapToGlobal(at));
        QApplication::sendEvent(tiles, &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(tipOver("shirt"), "Click and hold to enter a quantity, or type it and press Enter.");
    EXPECT_EQ(tipOver("duvet"), "Type the weight in kg and press Enter, or click to enter it.")
        << "a weighed item asks its weight";
    EXPECT_EQ(tipOver("tie"), "") << "not offered";
}

// The keyboard: Tab in, the arrows move the mark, Enter and Space click, Shift+Enter and Menu
// click and hold.
struct ItemGridKeysTest : ItemGridTest {
    // The widget that had focus before the grid. tabIn() fills it in, so tests may use it only
    // after that.
    QLineEdit* before = nullptr;

    void tabIn() { p.tabInto(grid, "the tiles", &before); }
    void backFromDialog() { p.backFromDialog(grid); }
    // Tie, which has no price, between two tiles that have one.
    void tieBetween()
    {
        // Duvet is listed among the clothes on purpose: it is weighed and still ends up in the
        // first group, so at(1) below is Clothes, in the order given here.
        p.inputs.allGarmentTypes = {garmentType("shirt", "Shirt"), garmentType("tie", "Tie"), garmentType("trousers", "Trousers"),
                                    garmentType("duvet", "Duvet", "Household", true), garmentType("suit", "Suit")};
        p.page.changed();
        std::vector<std::string> clothes;
        for (const auto& item : grid->groups().at(1).items)
            clothes.push_back(item.id);
        ASSERT_EQ(clothes, (std::vector<std::string>{"shirt", "tie", "trousers", "suit"}));
    }
    std::string marked() const { return grid->markedItem().value_or("(none)"); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(grid, k, modifiers);
        pumpEvents(5);
    }
    // Whether the tile is drawn with the primary-coloured ring just inside its edge.
    bool ringed(const std::string& item)
    {
        const QRect r = grid->tileRect(item);
        const QImage image = grid->grab(r).toImage();
        // Looks two pixels in from the left edge, at half height, where the ring passes but the
        // tile's texts do not. The colour must match exactly, so this point has to lie on the
        // ring's plain part.
        return image.pixelColor(2, r.height() / 2) == kit::currentAppTheme().colors.primary;
    }
};

TEST_F(ItemGridKeysTest, TheArrowsMoveTheMarkInReadingOrderPastTilesNotOffered)
{
    p.host.window.resize(700, 600);
    pumpEvents(10);
    // Duvet / Shirt Tie Trousers Suit.
    tieBetween();
    EXPECT_FALSE(grid->markedItem()) << "no mark before the grid has focus";

    tabIn();
    EXPECT_EQ(marked(), "duvet") << "the first tile";
    // The steps share one grid, each starting where the one before ended, so a new step in the
    // middle shifts those after it. Down from Duvet gives Shirt although Up came from Trousers:
    // the column is taken from the marked tile and not remembered from earlier moves.
    const struct {
        Qt::Key key;
        const char* mark;
        const char* why;
    } steps[] = {
        {Qt::Key_Left, "duvet", "nothing before the first tile"},
        {Qt::Key_Up, "duvet", "nothing above"},
        {Qt::Key_Right, "shirt", "on into the next group"},
        {Qt::Key_Right, "trousers", "past Tie, which has no price"},
        {Qt::Key_Right, "suit", ""},
        {Qt::Key_Right, "suit", "nothing after the last tile"},
        {Qt::Key_Left, "trousers", ""},
        {Qt::Key_Up, "duvet", "up into the group above, clamped to its last tile"},
        {Qt::Key_Down, "shirt", "down into the group below, same column"},
        {Qt::Key_Right, "trousers", ""},
        {Qt::Key_Left, "shirt", "back past Tie"},
        {Qt::Key_Down, "shirt", "nothing below"},
        {Qt::Key_End, "suit", ""},
        {Qt::Key_Home, "duvet", ""},
    };
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(marked(), s.mark) << QTest::toString(s.key) << " " << s.why;
    }
    EXPECT_TRUE(p.state.lines.empty()) << "moving adds nothing";
}

TEST_F(ItemGridKeysTest, UpAndDownGoByRowsWithinAGroup)
{
    // Two columns: Duvet / Shirt Tie / Trousers Suit.
    p.host.window.resize(340, 600);
    // The columns follow from the width, so the layout must settle before the first Up or Down.
    pumpEvents(10);
    tieBetween();
    tabIn();
    // Right follows reading order across the end of a row, while Up and Down keep to the column
    // and pass over tiles without a price. From Suit, Up meets Tie, goes on to the group above and
    // ends on its only tile, Duvet.
    const struct {
        Qt::Key key;
        const char* mark;
        const char* why;
    } steps[] = {
        {Qt::Key_Down, "shirt", ""},
        {Qt::Key_Down, "trousers", "a row down"},
        {Qt::Key_Up, "shirt", "a row up"},
        {Qt::Key_Right, "trousers", "past Tie onto the next row"},
        {Qt::Key_Right, "suit", ""},
        {Qt::Key_Up, "duvet", "Tie above has no price: on up to the group above"},
        {Qt::Key_Down, "shirt", ""},
    };
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(marked(), s.mark) << QTest::toString(s.key) << " " << s.why;
    }
}

TEST_F(ItemGridKeysTest, EnterAndSpaceClickAndTheMarkStaysOnItsTile)
{
    tabIn();
    key(Qt::Key_Right);
    ASSERT_EQ(marked(), "shirt");
    EXPECT_TRUE(ringed("shirt"));
    EXPECT_FALSE(ringed("suit"));
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    // The keypad's Enter is another key code than Return, so it needs its own press here.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 3, 700, std::nullopt}}));
    // One change for each key: none of the three adds twice or goes unheard.
    EXPECT_EQ(p.changes, 3);
    EXPECT_EQ(marked(), "shirt") << "rebuilt three times, the tile still there";
    EXPECT_TRUE(ringed("shirt")) << "and drawn again after the rebuild";

    // A click moves the mark to the clicked tile.
    click("suit");
    EXPECT_EQ(marked(), "suit");
    EXPECT_TRUE(ringed("suit"));
    EXPECT_FALSE(ringed("shirt"));

    // The marked tile leaves the grid: the mark goes to the first tile left.
    p.state.itemSearch = "sh";
    p.page.changed();
    // Suit was marked and does not match "sh". When the search is emptied below, Suit returns but
    // the mark stays on Shirt: the old place is not remembered.
    EXPECT_EQ(marked(), "shirt");
    p.state.itemSearch = "";
    p.page.changed();
    EXPECT_EQ(marked(), "shirt");

    // Without focus the ring is not drawn; back in, it is where it was.
    before->setFocus();
    pumpEvents(5);
    EXPECT_FALSE(ringed("shirt"));
    // Tab enters the grid again without setting the mark back to the first tile, as Home would.
    QTest::keyClick(before, Qt::Key_Tab);
    pumpEvents(5);
    EXPECT_TRUE(ringed("shirt"));
}

TEST_F(ItemGridKeysTest, ShiftEnterAndMenuClickAndHold)
{
    tabIn();
    key(Qt::Key_Right);
    key(Qt::Key_Return, Qt::ShiftModifier);
    QDialog* d = p.waitForDialog("quantityDialog");
    ASSERT_NE(d, nullptr);
    auto* field = d->findChild<QLineEdit*>("quantityField");
    QTest::keyClicks(field, "4");
    QTest::keyClick(field, Qt::Key_Return);
    pumpEvents(10);
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 4, 700, std::nullopt}}));

    backFromDialog();
    key(Qt::Key_Menu);
    d = p.waitForDialog("quantityDialog");
    ASSERT_NE(d, nullptr);
    QTest::keyClick(d->findChild<QLineEdit*>("quantityField"), Qt::Key_Escape);
    pumpEvents(10);

    // A weighed item asks its weight from either key, as from a click.
    backFromDialog();
    key(Qt::Key_Home);
    ASSERT_EQ(marked(), "duvet");
    for (auto [k, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers{}},
                                std::pair{Qt::Key_Return, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        backFromDialog();
        key(k, modifiers);
        d = p.waitForDialog("weightDialog");
        ASSERT_NE(d, nullptr);
        // With Shift held, a weighed item must still skip the quantity dialog, since its line is
        // made from a weight.
        EXPECT_EQ(p.host.dialog("quantityDialog"), nullptr);
        QTest::keyClick(d->findChild<QLineEdit*>("weightField"), Qt::Key_Escape);
        pumpEvents(10);
    }
    EXPECT_EQ(lines().size(), 1u) << "the dialogs closed with Escape add nothing";
}

// A number typed on the marked tile, then Enter, adds that many pieces (a weighing of that many
// kg on a tile by weight); Backspace and Escape take it back, a move of the mark drops it, and
// a text that is no number (as a scanned tag) adds nothing.
TEST_F(ItemGridKeysTest, ATypedNumberThenEnterIsTheQuantity)
{
    // Collects the messages shown in the window. It is set up before any key is pressed, so that
    // no refusal is missed.
    std::vector<std::string> messages;
    vp::test::keepSnackBarMessages(p.host.window, messages);
    tabIn();
    key(Qt::Key_Right);
    ASSERT_EQ(marked(), "shirt");
    const auto type = [&](const char* text) {
        QTest::keyClicks(grid, text);
        pumpEvents(5);
    };

    type("12");
    // The grid keeps the typed text apart from the lines, and a click's worth of pieces is added
    // only when Enter comes.
    EXPECT_EQ(grid->typedQuantity(), "12");
    EXPECT_TRUE(p.state.lines.empty()) << "nothing until Enter";
    vp::test::saveShot(grid, "item_grid_typed_quantity");
    key(Qt::Key_Return);
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 12, 700, std::nullopt}}));
    EXPECT_EQ(grid->typedQuantity(), "");

    type("35");
    // "35" becomes "3", and 12 + 3 makes the 15 checked below.
    key(Qt::Key_Backspace);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(lines(), (std::vector<Line>{{"shirt", "wash", std::nullopt, 15, 700, std::nullopt}})) << "3 more";

    type("4");
    key(Qt::Key_Escape);
    EXPECT_EQ(grid->typedQuantity(), "");
    key(Qt::Key_Return);
    EXPECT_EQ(lines()[0].qty, 16) << "after Escape, Enter adds one as before";

    type("7");
    key(Qt::Key_Right);
    EXPECT_EQ(marked(), "trousers");
    EXPECT_EQ(grid->typedQuantity(), "") << "the number stays with its tile";
    // The dropped 7 must not reach Trousers: Enter adds a single piece, as it does with nothing
    // typed.
    key(Qt::Key_Return);
    EXPECT_EQ(lines().back(), (Line{"trousers", "wash", std::nullopt, 1, 900, std::nullopt}));

    // What the scanner types when it reads a tag: no quantity, and its Enter adds nothing.
    const auto kept = lines();
    // The text contains digits, but none of them may become a quantity. The Enter after it must
    // also do nothing, although typedQuantity() is empty, where Enter would otherwise add one
    // piece. The grid must thus tell "nothing typed" from "something typed that is no number".
    type("VP:0001-1");
    EXPECT_EQ(grid->typedQuantity(), "");
    key(Qt::Key_Return);
    EXPECT_EQ(lines(), kept);

    type("0");
    key(Qt::Key_Return);
    EXPECT_EQ(lines(), kept);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Type a number of pieces from 1 to 100,000, then press Enter.");
    // The number itself is within the range, so it passes the check that stopped "0". It fails on
    // the sum: 1 + 100,000 is more than a line may hold, and so the message is another one.
    type("100000");
    key(Qt::Key_Return);
    EXPECT_EQ(lines(), kept) << "Trousers has one already";
    EXPECT_EQ(messages.back(), "One line holds at most 100,000 pieces.");

    // By weight: the number is the kilograms, a comma read as a point.
    key(Qt::Key_Home);
    ASSERT_EQ(marked(), "duvet");
    type("3,45");
    // The comma is already a point while typing, before Enter, so the tile shows the number that
    // will be used.
    EXPECT_EQ(grid->typedQuantity(), "3.45");
    vp::test::saveShot(grid, "item_grid_typed_weight");
    key(Qt::Key_Return);
    EXPECT_EQ(p.host.dialog("weightDialog"), nullptr) << "the weight was typed: nothing to ask";
    EXPECT_EQ(lines().back(), (Line{"duvet", "wash", std::nullopt, 1, 1500, 3.45}));
    type("5000");
    key(Qt::Key_Return);
    EXPECT_EQ(lines().back(), (Line{"duvet", "wash", std::nullopt, 1, 1500, 3.45})) << "more than 1000 kg";
    EXPECT_EQ(messages.back(), "Type a weight above 0 and up to 1,000 kg, then press Enter.");

    // Leaving the tiles drops what was typed.
    type("2");
    // Focus leaves without Enter or Escape; a number left behind would otherwise count at the next
    // Enter in the grid.
    before->setFocus();
    pumpEvents(5);
    EXPECT_EQ(grid->typedQuantity(), "");
}

struct QuantityDialogTest : ::testing::Test {
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::DialogHost host;
    Answers<std::int64_t> answers;
};

TEST_F(QuantityDialogTest, TitleFocusAndEscape)
{
    QDialog* d = showQuantityDialog(&host.window, "Shirt", answers.callback());
    pumpEvents(10);
    // No plural made from a singular name ("How many Shirt?").
    EXPECT_EQ(d->findChild<QLabel*>("dialogTitle")->text(), "Shirt: how many?");
    auto* field = d->findChild<QLineEdit*>("quantityField");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->text().isEmpty());
    // With no Cancel button, Escape is the way out tested here, and the 7 typed before it must not
    // be answered.
    EXPECT_EQ(d->findChild<QPushButton*>("cancelButton"), nullptr);
    EXPECT_TRUE(vp::test::clippedTexts(d).empty());
    QTest::keyClicks(field, "7");
    QTest::keyClick(field, Qt::Key_Escape);
    pumpEvents(10);
    EXPECT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.last, std::nullopt);

    showQuantityDialog(&host.window, "Shirt", answers.callback());
    pumpEvents(10);
    // Fetched from the host by name, which also shows that the closed first dialog does not stand
    // in the way of the second.
    auto* d2 = host.dialog("quantityDialog");
    // The spaces around the number are dropped, so the answer is 7.
    QTest::keyClicks(d2->findChild<QLineEdit*>("quantityField"), " 7 ");
    QTest::mouseClick(d2->findChild<QPushButton*>("addButton"), Qt::LeftButton);
    pumpEvents(10);
    EXPECT_EQ(answers.calls, 2);
    EXPECT_EQ(answers.last, 7);
}

struct WeightDialogTest : ::testing::Test {
    // The expected texts contain ₦, so the currency is fixed here. The member keep is constructed
    // before this body runs, and thus before the currency changes.
    WeightDialogTest() { shell::setCurrentCurrency(shell::findCurrency("NGN")); }
    // Without a current weight the dialog is for adding, and its button says "Add"; with one it is
    // for changing, and the button says "Save".
    QDialog* open(std::optional<double> current = std::nullopt)
    {
        QDialog* d = askWeight(&host.window, "Duvet", 1500, current, answers.callback());
        pumpEvents(10);
        return d;
    }
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::DialogHost host;
    Answers<double> answers;
};

TEST_F(WeightDialogTest, TheButtonWaitsForAWeightFromAboveZeroTo1000)
{
    QDialog* d = open();
    auto* field = d->findChild<QLineEdit*>("weightField");
    auto* add = d->findChild<QPushButton*>("confirmWeightButton");
    auto* preview = d->findChild<QLabel*>("weightPreview");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(add->text(), "Add");
    // Typed text, whether the button is enabled, and the preview. 1000 is still allowed and
    // 1000.01 is not; a text that is refused leaves just the price per kg. The last case shows
    // that the rounded weight is what is charged: 1.23 x 1,500 = 1,845, whereas 1.234 would give
    // 1,851.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"", false, "₦1,500 per kg"},
        {"0", false, "₦1,500 per kg"},
        {"abc", false, "₦1,500 per kg"},
        {"1000.01", false, "₦1,500 per kg"},
        {"1000", true, "1000 kg x ₦1,500 = ₦1,500,000"},
        {"2,5 kg", true, "2.5 kg x ₦1,500 = ₦3,750"},
        {"1.234", true, "1.23 kg x ₦1,500 = ₦1,845"},
    };
    for (const auto& [text, enabled, shown] : cases) {
        SCOPED_TRACE(text);
        // keyClicks adds to what is there, so the text of the case before must go first.
        field->clear();
        QTest::keyClicks(field, text);
        EXPECT_EQ(add->isEnabled(), enabled);
        EXPECT_EQ(preview->text().toStdString(), shown);
    }
    EXPECT_TRUE(vp::test::clippedTexts(d).empty());

    // The disabled button does not stop Enter in the field: the dialog answers once, with nullopt,
    // instead of passing on a weight above the limit.
    field->setText("1000.01");
    QTest::keyClick(field, Qt::Key_Return);
    pumpEvents(10);
    EXPECT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.last, std::nullopt) << "Enter on a text that is no weight gives nothing";
}

TEST_F(WeightDialogTest, ACurrentWeightStartsTheFieldAndTheButtonSaves)
{
    QDialog* d = open(2.5);
    auto* field = d->findChild<QLineEdit*>("weightField");
    EXPECT_EQ(field->text(), "2.5");
    auto* save = d->findChild<QPushButton*>("confirmWeightButton");
    EXPECT_EQ(save->text(), "Save");
    EXPECT_TRUE(save->isEnabled());
    field->setText("3");
    QTest::mouseClick(save, Qt::LeftButton);
    pumpEvents(10);
    EXPECT_EQ(answers.last, 3.0);

    d = open(2.5);
    QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    pumpEvents(10);
    // The recorder is shared by both dialogs, hence two calls. Cancel answers nullopt and not the
    // 2.5 it started with, so the caller can tell leaving from saving the same weight.
    EXPECT_EQ(answers.calls, 2);
    EXPECT_EQ(answers.last, std::nullopt);
}

TEST(ItemGridShots, LightAndDark)
{
    vp::test::inBothThemes([](bool dark) {
        ItemPage p;
        p.inputs.customerPackages.clear();
        auto* grid = p.show<ItemGrid>();
        p.state.lines = {};
        p.host.window.resize(640, 480);
        pumpEvents(10);
        // Taps through the grid's own method, so the picture does not depend on where a tile lies
        // in the window.
        grid->tapItem("shirt");
        grid->tapItem("shirt");
        p.state.serviceId = "dry";
        p.page.changed();
        grid->tapItem("shirt");
        p.state.serviceId = "wash";
        p.state.speed = "express";
        p.page.changed();
        grid->tapItem("trousers");
        p.state.speed.reset();
        p.page.changed();
        pumpEvents(10);
        // Back at wash and normal speed, Shirt counts its two pieces and lists the dry one by
        // service alone, as the speed is the same. Trousers has no piece at this speed, so its
        // count is 0 and the summary gives just what differs, "Express".
        EXPECT_EQ(grid->tileView("shirt"), (ItemTileView{2, "+1 Dry Clean", "₦700", true}));
        EXPECT_EQ(grid->tileView("trousers"), (ItemTileView{0, "+1 Express", "₦900", true}));
        const QString file = QStringLiteral("/work/shots/session18/item_grid_%1.png").arg(dark ? "dark" : "light");
        // The file is written only on request. The folder must exist by then, since save() does
        // not create it and would return false.
        if (qEnvironmentVariableIsSet("VP_DIALOG_SHOTS")) {
            EXPECT_TRUE(p.host.window.grab().save(file));
        }
        EXPECT_GT(grid->height(), 0);
        // Opened with an empty callback, as is the quantity dialog below, so closing them must
        // work when nobody waits for the answer.
        auto* d = askWeight(&p.host.window, "Duvet", 1500, 2.5, {});
        pumpEvents(10);
        vp::test::saveShot(d, std::string("weight_dialog_") + (dark ? "dark" : "light"));
        d->close();
        d = showQuantityDialog(&p.host.window, "Shirt", {});
        pumpEvents(10);
        vp::test::saveShot(d, std::string("quantity_dialog_") + (dark ? "dark" : "light"));
        d->close();
        pumpEvents(10);
    });
}

} // namespace
} // namespace vp::counter::ui
