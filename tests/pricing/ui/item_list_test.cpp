/*
 * Tests a price list of items shown as cards in three layers: the card arithmetic alone, the rows
 * a model makes from a catalogue, and a live view driven by mouse and keyboard. The layout tests
 * feed made-up text widths and the metrics from sums() to the layout functions, so the expected
 * sizes can be worked out by hand. The model fixture holds the catalogue, and a test that changes
 * it fills the model again before reading the rows. The view fixture builds on that one: open()
 * makes the view with callbacks that write to a log, and clicks are aimed with the rectangles the
 * view reports.
 */
#include "pricing/ui/item_list_layout.h"
#include "pricing/ui/item_list_model.h"
#include "pricing/ui/item_list_view.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <set>
#include <string>
#include <vector>

namespace vp::pricing::ui {
namespace {

using test::pumpEvents;
using Ids = std::vector<std::string>;

// Font sizes picked for the arithmetic: a chip is its text plus 30 wide and 32 high.
ItemListMetrics sums()
{
    // The tests below spell out sums made from these figures: a chip 32 high is chipTextHeight 18
    // plus 14, and a heading row of 38 is headingHeight 22 plus 8 above and below. Changing a
    // value here means working those out again.
    ItemListMetrics m;
    m.nameHeight = 22;
    m.smallHeight = 16;
    m.chipTextHeight = 18;
    m.headingHeight = 22;
    m.perKgMarkWidth = 60;
    return m;
}

// The line each chip stands on, counted from 0.
std::vector<int> linesOf(const ItemCardLayout& l)
{
    // The set sorts the distinct top edges and drops repeats, so a chip's line is the place of its
    // top in that order: tops of 100, 100 and 140 give 0, 0, 1. Chips of one line must share their
    // top exactly, since one pixel of difference counts as a new line.
    std::set<int> tops;
    for (const QRect& chip : l.chips)
        tops.insert(chip.top());
    std::vector<int> out;
    for (const QRect& chip : l.chips)
        out.push_back(static_cast<int>(std::distance(tops.begin(), tops.find(chip.top()))));
    return out;
}

// A chip stays on the line while it and the 8 before it still fit, and one wider than the whole
// room gets a line to itself, narrowed to the room. At 500 the first two chips take 368 of 402,
// and the third would make it 456.
TEST(ItemCardLayout, ChipsWrapToTheWidthAndACutOneEndsAtTheCard)
{
    // Texts of 100, 200 and 50: chips of 130, 230 and 80 with 8 between. The chips' room is the
    // card (the centred column, at most 760, less 2 for the shadow) less 64.
    struct Case {
        int width;
        std::vector<int> lines;
        std::vector<bool> cut;
    };
    for (const Case& c : {Case{800, {0, 0, 0}, {false, false, false}},  // room 694: all on one line
                          Case{500, {0, 0, 1}, {false, false, false}},  // room 402: 130 + 8 + 230 fit, 80 does not
                          Case{400, {0, 1, 2}, {false, false, false}},  // room 302: 230 + 8 + 80 is 318
                          Case{200, {0, 1, 2}, {true, true, false}},    // room 102: the first two are cut
                          Case{2000, {0, 0, 0}, {false, false, false}}}) { // the column stops at 760
        SCOPED_TRACE(c.width);
        const ItemCardMeasures measures{.name = 80, .category = 50, .perKg = false, .chips = {100, 200, 50}};
        const ItemCardLayout l = layoutItemCard(40, c.width, measures, sums());
        // The loops below index the chips and the expected lists together, so a wrong count has to
        // end the test here.
        ASSERT_EQ(l.chips.size(), 3u);
        EXPECT_EQ(linesOf(l), c.lines);
        EXPECT_EQ(l.chipCut, c.cut);
        // 32 is the column's margin of 16 on both sides, 2 the shadow's and 64 the two inner
        // margins of 32. At 200 that is 168 - 2 - 64 = 102, so the chip of 130 is expected at 102.
        const int room = std::min(760, c.width - 32) - 2 - 64;
        for (std::size_t i = 0; i < l.chips.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(l.chips[i].height(), 32);
            EXPECT_EQ(l.chips[i].width(), std::min(measures.chips[i] + 30, room));
            // Inside the card, with its inner margins kept.
            EXPECT_GE(l.chips[i].left(), l.card.left() + 32);
            // QRect::right() is the last pixel inside, left + width - 1. That is why the gaps
            // below add 1 before the 8.
            EXPECT_LE(l.chips[i].right(), l.card.right() - 32);
        }
        // Chips of one line are 8 apart; lines are 8 apart.
        for (std::size_t i = 1; i < l.chips.size(); ++i)
            if (c.lines[i] == c.lines[i - 1])
                EXPECT_EQ(l.chips[i].left(), l.chips[i - 1].right() + 1 + 8);
            else
                EXPECT_EQ(l.chips[i].top(), l.chips[i - 1].bottom() + 1 + 8);
        // The row holds the card, 28 under the last chip, its shadow and the gap to the next.
        EXPECT_EQ(l.row.height(), itemCardRowHeight(c.width, measures, sums()));
        EXPECT_EQ(l.card.bottom(), l.chips.back().bottom() + 28);
        EXPECT_EQ(l.row.bottom(), l.card.bottom() + 3 + 8);
        // The y passed in is the top of the card itself, with nothing kept free above it. The gap
        // between two cards therefore has to come from the 8 at the bottom of the row.
        EXPECT_EQ(l.card.top(), 40);
        // The column is centred.
        EXPECT_EQ(l.card.left() - 1, c.width - (l.card.right() + 2));
    }
}

// The title row shares out what is left of the menu. At 600 the card is 566 wide, and the left
// margin of 32, the menu's 40 + 24 and a gap of 8 leave 462. A category of 50 with its gap of 8
// leaves the name 404 at most, so a name of 1000 is cut while the category stays whole.
TEST(ItemCardLayout, TheNameGivesWayBeforeTheCategoryAndNothingRunsIntoTheMenu)
{
    struct Case {
        const char* what;
        int width;
        int name;
        int category;
        bool perKg;
        bool nameCut;
        int categoryWidth;
        bool categoryCut;
    };
    // A long category is held to 160: beside a name of 80 there would be 374 for it, yet 160 is
    // expected. At 190 the card is 156 wide and 52 remain before the menu; less a gap of 8 the
    // category gets 44, and the name is left with nothing.
    for (const Case& c : {Case{"short name", 600, 80, 50, false, false, 50, false},
                          Case{"long name", 600, 1000, 50, false, true, 50, false},
                          Case{"long category keeps 160", 600, 80, 400, false, false, 160, true},
                          Case{"per kg mark after the name", 600, 80, 50, true, false, 50, false},
                          Case{"long name and mark", 600, 1000, 50, true, true, 50, false},
                          Case{"too narrow for the category", 190, 80, 120, false, true, 44, true},
                          Case{"no category", 600, 1000, 0, false, true, 0, false}}) {
        SCOPED_TRACE(c.what);
        const ItemCardLayout l =
            layoutItemCard(0, c.width, {.name = c.name, .category = c.category, .perKg = c.perKg, .chips = {}}, sums());
        EXPECT_EQ(l.nameCut, c.nameCut);
        EXPECT_EQ(l.category.width(), c.categoryWidth);
        EXPECT_EQ(l.categoryCut, c.categoryCut);
        EXPECT_EQ(l.name.left(), l.card.left() + 32);
        EXPECT_EQ(l.menu.size(), QSize(40, 40));
        EXPECT_EQ(l.menu.right(), l.card.right() - 24);
        EXPECT_LE(l.category.right(), l.menu.left() - 8);
        EXPECT_EQ(l.perKgMark.isNull(), !c.perKg);
        // The mark is null for an item by the piece, and a null QRect ends at -1. Taking its right
        // edge then would let the check below pass wherever the name ends.
        const int nameEnd = c.perKg ? l.perKgMark.right() : l.name.right();
        if (c.perKg) {
            EXPECT_EQ(l.perKgMark.left(), l.name.right() + 1 + 8);
        }
        // The title's last part, name or mark, keeps clear of whatever comes next, which is the
        // menu itself when the category is empty.
        EXPECT_LE(nameEnd, (c.categoryWidth > 0 ? l.category.left() : l.menu.left()) - 8);
        // Without chips the card is the title row and its margins.
        EXPECT_EQ(l.card.height(), 26 + 40 + 28);
    }
}

// At 800 the three chips share a line and at 400 each has its own. The neighbouring pixel is thus
// sometimes in a gap beside a chip, sometimes in one between lines and sometimes in the card's
// margin, and chipAt() must give -1 in each place.
TEST(ItemCardLayout, AClickFindsTheChipUnderItAndMissesTheGaps)
{
    const ItemCardMeasures measures{.name = 80, .category = 50, .perKg = false, .chips = {100, 200, 50}};
    for (const int width : {800, 400}) {
        SCOPED_TRACE(width);
        const ItemCardLayout l = layoutItemCard(100, width, measures, sums());
        for (int i = 0; i < 3; ++i) {
            const QRect chip = l.chips[static_cast<std::size_t>(i)];
            // The two corners are still pixels of the chip, so its edges count as hits, while one
            // step further out to the left or down is a miss.
            for (const QPoint p : {chip.center(), chip.topLeft(), chip.bottomRight()})
                EXPECT_EQ(chipAt(l, p), i) << i;
            EXPECT_EQ(chipAt(l, chip.topLeft() - QPoint(1, 0)), -1) << "left of " << i;
            EXPECT_EQ(chipAt(l, chip.bottomRight() + QPoint(0, 1)), -1) << "under " << i;
        }
        EXPECT_EQ(chipAt(l, l.menu.center()), -1);
        EXPECT_EQ(chipAt(l, l.name.center()), -1);
    }
    // Between two chips of one line, and between two lines.
    const ItemCardLayout wide = layoutItemCard(0, 800, measures, sums());
    // The gap covers right() + 1 to right() + 8, so adding 4 lands inside it.
    EXPECT_EQ(chipAt(wide, QPoint(wide.chips[0].right() + 4, wide.chips[0].center().y())), -1);
    const ItemCardLayout narrow = layoutItemCard(0, 400, measures, sums());
    EXPECT_EQ(chipAt(narrow, QPoint(narrow.chips[0].center().x(), narrow.chips[0].bottom() + 4)), -1);
}

TEST(ItemCardLayout, AHeadingStandsInTheColumn)
{
    EXPECT_EQ(headingRowHeight(sums()), 8 + 22 + 8);
    // The text starts 8 under the row's y and is as wide as the column. At 800 the column is 760
    // and begins at (800 - 760) / 2 = 20; at 300 it is 300 - 32 = 268 and begins at 16.
    EXPECT_EQ(headingTextRect(10, 800, sums()), QRect(20, 18, 760, 22));
    EXPECT_EQ(headingTextRect(0, 300, sums()), QRect(16, 8, 268, 22));
}

// Fields not set here keep the values of an empty struct. An item is by the piece and active
// unless the caller says otherwise; an inactive one is what the list marks as hidden.
db::GarmentType garment(const std::string& id, const std::string& name, const std::string& category, bool perKg = false,
                        bool active = true)
{
    db::GarmentType g{};
    g.id = id;
    g.name = name;
    g.category = category;
    g.perKg = perKg;
    g.active = active;
    return g;
}

db::Service service(const std::string& id, const std::string& name)
{
    db::Service s{};
    s.id = id;
    s.name = name;
    return s;
}

db::Price price(const std::string& item, const std::string& serviceId, std::int64_t normal)
{
    db::Price p{};
    p.garmentTypeId = item;
    p.serviceId = serviceId;
    p.normal = normal;
    // The same as the normal price, while the chip tests expect an express price of 1050 for 700.
    // What a chip shows therefore comes from the speed's percent and not from this field.
    p.express = normal;
    return p;
}

// A price list of both kinds in its stored order: Shirt, Trousers and a hidden Coat under
// Clothes, Romper under Kids, a blank-category Apron, then Shirt's second category, and Duvet
// and Towels by weight.
class ItemListModelTest : public ::testing::Test {
protected:
    ItemListModelTest() { shell::setCurrentCurrency(shell::findCurrency("NGN")); }

    // Hands over the catalogue as it stands now. Tests that edit items, services or prices call
    // this again, or open a new view, before they check the result.
    void fill(ItemListModel& model)
    {
        model.setCatalogue(items, services, prices, speeds);
    }

    // Either heading or card is filled and the other is empty. The printer puts # before a
    // heading, so a failed comparison can be read as a list of headings and item ids.
    struct Row {
        std::string heading;
        std::string card;
        friend bool operator==(const Row&, const Row&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Row& r) { return os << (r.heading.empty() ? r.card : "# " + r.heading); }
    };
    // Reads the rows through the model's roles, as a view would. Cards go by item id and not by
    // title, so the item with the id kids, a Romper, is not mixed up with the heading Kids.
    static std::vector<Row> rows(const ItemListModel& model)
    {
        std::vector<Row> out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex index = model.index(i);
            if (index.data(kItemRowIsHeadingRole).toBool())
                out.push_back({index.data().toString().toStdString(), {}});
            else
                out.push_back({{}, index.data(kItemGarmentTypeIdRole).toString().toStdString()});
        }
        return out;
    }
    static Row h(const char* heading) { return {heading, {}}; }
    static Row c(const char* card) { return {{}, card}; }

    // A member, so it is built before the constructor's body sets the currency and destroyed after
    // the test. Keep the currency change in the body, so that this still comes first.
    test::KeepCurrencyAndCountry keep;
    // The order matters. Trousers and Coat are stored after Romper and must still come out under
    // Clothes, and Apron is stored in the middle but listed last because its category is blank.
    // Duvet and Towels have perKg set and belong to the other list.
    std::vector<db::GarmentType> items{garment("shirt", "Shirt", "Clothes"),      garment("kids", "Romper", "Kids"),
                                       garment("trousers", "Trousers", "Clothes"), garment("apron", "Apron", ""),
                                       garment("coat", "Coat", "Clothes", false, false),
                                       garment("duvet", "Duvet", "Household", true), garment("towels", "Towels", "Bath", true)};
    std::vector<db::Service> services{service("wash", "Wash & Iron"), service("dry", "Dry Clean")};
    // Keyed by item id and service id. A pair that is missing means the service is not offered for
    // that item, so Shirt with wash and Duvet with dry are the two that show an amount.
    PriceMap prices{{{"shirt", "wash"}, price("shirt", "wash", 700)}, {{"duvet", "dry"}, price("duvet", "dry", 1500)}};
    // The hidden speed must leave no trace in the chips: its 10% on 700 would show up as 770.
    shell::SpeedOptions speeds{{.id = "express", .name = "Express", .percent = 50, .min = {}, .max = {}},
                        {.id = "gone", .name = "Gone", .percent = 10, .min = {}, .max = {}, .hidden = true}};
};

// Rows count the headings and keptCount() does not: seven rows are two headings and five cards.
// Romper is therefore row 5, after the heading Kids at row 4. Duvet has no row among the pieces,
// so rowOf() gives -1.
TEST_F(ItemListModelTest, ItemsGroupUnderTheirCategoriesInFirstOrderAndByWeightHasNoHeadings)
{
    ItemListModel pieces(false);
    fill(pieces);
    EXPECT_EQ(rows(pieces), (std::vector<Row>{h("Clothes"), c("shirt"), c("trousers"), c("coat"), h("Kids"), c("kids"),
                                              c("apron")}));
    EXPECT_EQ(pieces.keptCount(), 5);
    Ids kept;
    for (const auto& item : pieces.keptItems())
        kept.push_back(item.id);
    EXPECT_EQ(kept, (Ids{"shirt", "trousers", "coat", "kids", "apron"}));
    // Headings take neither the keyboard nor a click.
    EXPECT_EQ(pieces.flags(pieces.index(0)), Qt::NoItemFlags);
    EXPECT_TRUE(pieces.flags(pieces.index(1)).testFlag(Qt::ItemIsEnabled));
    // cardAt() gives null for a heading, so code that holds an arbitrary row has to check before
    // using the card. Row 1 is known to be one.
    EXPECT_EQ(pieces.cardAt(0), nullptr);
    EXPECT_EQ(pieces.cardAt(1)->item.id, "shirt");
    EXPECT_EQ(pieces.rowOf("kids"), 5);
    EXPECT_EQ(pieces.rowOf("duvet"), -1);

    ItemListModel kg(true);
    fill(kg);
    EXPECT_EQ(rows(kg), (std::vector<Row>{c("duvet"), c("towels")}));
}

// The chips follow the order of the services. One with a price shows the normal amount and then
// the visible speed's, 700 and 50% more being 1050; one without a price shows no speeds at all.
TEST_F(ItemListModelTest, CardsCarryTheirTitleAndOneChipPerServiceAtTheVisibleSpeeds)
{
    ItemListModel pieces(false);
    fill(pieces);
    const QModelIndex shirt = pieces.index(pieces.rowOf("shirt"));
    EXPECT_EQ(shirt.data().toString().toStdString(), "Shirt");
    EXPECT_EQ(shirt.data(kItemChipTextsRole).toStringList(),
              (QStringList{QString::fromStdString("Wash & Iron: " + shell::formatMoney(700) + " \u00b7 Express " +
                                                  shell::formatMoney(1050)),
                           QStringLiteral("Dry Clean: not offered")}));
    const QModelIndex coat = pieces.index(pieces.rowOf("coat"));
    EXPECT_EQ(coat.data().toString().toStdString(), "Coat (hidden)");
    EXPECT_TRUE(coat.data(kItemHiddenRole).toBool());
    EXPECT_FALSE(shirt.data(kItemHiddenRole).toBool());
    // What a screen reader says of the card: its texts, the chips whole.
    EXPECT_EQ(shirt.data(Qt::AccessibleTextRole).toString().toStdString(),
              "Shirt, Clothes, Wash & Iron: " + shell::formatMoney(700) + " \u00b7 Express " + shell::formatMoney(1050) +
                  ", Dry Clean: not offered");

    ItemListModel kg(true);
    fill(kg);
    const QModelIndex duvet = kg.index(kg.rowOf("duvet"));
    EXPECT_TRUE(duvet.data(kItemPerKgRole).toBool());
    // Dry Clean is the second service, hence back(). 1500 and 50% more is 2250, and the words per
    // kg stand after the normal price only.
    EXPECT_EQ(duvet.data(kItemChipTextsRole).toStringList().back().toStdString(),
              "Dry Clean: " + shell::formatMoney(1500) + " per kg \u00b7 Express " + shell::formatMoney(2250));

    // No services yet: cards without chips.
    services.clear();
    fill(pieces);
    EXPECT_TRUE(pieces.index(pieces.rowOf("shirt")).data(kItemChipTextsRole).toStringList().isEmpty());
}

// Matching ignores case and looks anywhere in the name or the category. A heading shows only when
// a card under it is kept. Duvet finds nothing because the item is by weight and this list holds
// pieces.
TEST_F(ItemListModelTest, ASearchKeepsNameOrCategoryMatchesWithTheirHeadings)
{
    ItemListModel pieces(false);
    fill(pieces);
    struct Case {
        std::string search;
        std::vector<Row> rows;
    };
    for (const Case& k : {Case{"shir", {h("Clothes"), c("shirt")}},
                          // A category match keeps every item under it.
                          Case{"kid", {h("Kids"), c("kids")}},
                          Case{"clo", {h("Clothes"), c("shirt"), c("trousers"), c("coat")}},
                          // "r" is in Shirt, Trousers, Romper and Apron.
                          Case{"r", {h("Clothes"), c("shirt"), c("trousers"), h("Kids"), c("kids"), c("apron")}},
                          // The hidden mark is not part of the name.
                          Case{"hidden", {}},
                          Case{"duvet", {}},
                          Case{"", {h("Clothes"), c("shirt"), c("trousers"), c("coat"), h("Kids"), c("kids"), c("apron")}}}) {
        SCOPED_TRACE(k.search);
        pieces.setSearch(k.search);
        EXPECT_EQ(rows(pieces), k.rows);
        EXPECT_EQ(pieces.search(), k.search);
    }
    // A change of the list keeps the search in force.
    pieces.setSearch("shir");
    // The new item matches shir as well, so it comes in under its own heading without another
    // setSearch().
    items.push_back(garment("shirt2", "Shirt dress", "Women"));
    fill(pieces);
    EXPECT_EQ(rows(pieces), (std::vector<Row>{h("Clothes"), c("shirt"), h("Women"), c("shirt2")}));
}

// Texts typed one after another, each grown from, cut back from or unlike the one before: the
// rows are always those of a list searched for the text afresh.
TEST_F(ItemListModelTest, ATextTypedOnKeepsTheRowsOfTheSameSearchMadeAfresh)
{
    items.push_back(garment("shirt2", "Shirt dress", "Women"));
    items.push_back(garment("robe", "Robe", "Women"));
    items.push_back(garment("tee", "T-shirt", "Kids"));
    items.push_back(garment("sari", "Sári", "Women"));
    // Each inner list is typed into one model. Growing a text can only drop rows, while cutting it
    // back from either end has to bring rows back: nothing here contains oo, so the list empties
    // there and the o after it must restore what was dropped.
    const std::vector<std::vector<std::string>> typings = {
        {"s", "sh", "shi", "shir", "shirt", "shirt ", "shirt d"},
        {"r", "ro", "rob", "ro", "r", "", "o"},
        {"shirt", "hirt", "irt", "t-shirt", "t"},
        {"o", "oo", "o", "co", "coa", "coat"},
        {"w", "wo", "women", "omen", "dress", "shirt dress"},
        {"á", "sá", "sár", "ár", "a"},
        {"kids", "kid", "ki", "kidz", "k"},
    };
    for (const auto& typed : typings) {
        ItemListModel typing(false);
        fill(typing);
        for (const std::string& text : typed) {
            SCOPED_TRACE(typed.front() + " ... " + text);
            typing.setSearch(text);
            // A new model that has seen this one text gives the expected rows, so anything the
            // typing model wrongly carried over from earlier texts shows as a difference.
            ItemListModel afresh(false);
            fill(afresh);
            afresh.setSearch(text);
            EXPECT_EQ(rows(typing), rows(afresh));
            EXPECT_EQ(typing.keptCount(), afresh.keptCount());
        }
        // A change of the list while a text is in force, then typing on.
        items.push_back(garment("shirtx", "Shirt extra", "Clothes"));
        fill(typing);
        typing.setSearch(typed.back() + "x");
        ItemListModel afresh(false);
        fill(afresh);
        afresh.setSearch(typed.back() + "x");
        EXPECT_EQ(rows(typing), rows(afresh));
        // Takes the added item out again, so that the next typing starts from the same items.
        items.pop_back();
    }
}

// The list alone, in a window of the given width, recording what its clicks ask for.
class ItemListViewTest : public ItemListModelTest {
protected:
    // Replaces the view of an earlier call, so indexes and layouts taken from that one must be
    // fetched again; the log in asked carries on. The view is resized, filled and shown, and
    // events are handled, before a test asks where its cards are.
    ItemListView* open(bool perKg, int width, int height = 600)
    {
        view = std::make_unique<ItemListView>(perKg);
        ItemsTabActions actions;
        actions.editPrice = [this](const db::GarmentType& item, const db::Service& s) {
            asked.push_back("price " + item.id + " " + s.id);
        };
        actions.openMenu = [this](const db::GarmentType& item, QWidget* anchor) {
            asked.push_back("menu " + item.id);
            // Turned into viewport coordinates, the ones clicks and card layouts use here, so that
            // the two can be compared directly. A missing anchor is recorded as (-1, -1).
            anchorAt = anchor ? view->viewport()->mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0))) : QPoint(-1, -1);
        };
        view->setActions(actions);
        view->resize(width, height);
        fill(*view->itemModel());
        view->show();
        pumpEvents(10);
        return view.get();
    }
    // rowOf() gives -1 for an item the list does not show, so ask only for ids that are in it.
    QModelIndex index(const std::string& id) { return view->itemModel()->index(view->itemModel()->rowOf(id)); }
    void click(QPoint p)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
        pumpEvents(5);
    }
    std::string currentId() { return view->currentIndex().data(kItemGarmentTypeIdRole).toString().toStdString(); }

    std::unique_ptr<ItemListView> view;
    Ids asked;
    QPoint anchorAt;
};

// The first click is on Shirt's second service, which has no price: its chip still asks for the
// price to be edited. The clicks between the chips and on the name must leave no entry in the log.
TEST_F(ItemListViewTest, AClickOnAChipAsksForThatPriceAndOnTheMenuForTheMenu)
{
    open(false, 700);
    const ItemCardLayout shirt = view->cardLayout(index("shirt").row());
    const ItemCardLayout trousers = view->cardLayout(index("trousers").row());
    ASSERT_EQ(shirt.chips.size(), 2u);
    click(shirt.chips[1].center());
    click(trousers.chips[0].center());
    click(QPoint(shirt.chips[0].right() + 4, shirt.chips[0].center().y())); // between the chips
    click(shirt.name.center());
    click(shirt.menu.center());
    EXPECT_EQ(asked, (Ids{"price shirt dry", "price trousers wash", "menu shirt"}));
    // The menu opens where its button is drawn.
    EXPECT_EQ(anchorAt, shirt.menu.topLeft());

    // A press on one chip let go over another asks for nothing.
    asked.clear();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, shirt.chips[0].center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, shirt.chips[1].center());
    EXPECT_TRUE(asked.empty());
}

TEST_F(ItemListViewTest, ThePointerIsAHandOverChipsAndTheMenuAndTheTooltipIsTheWholeText)
{
    open(false, 700);
    const ItemCardLayout shirt = view->cardLayout(index("shirt").row());
    struct Case {
        const char* what;
        QPoint at;
        bool hand;
    };
    for (const Case& c : {Case{"chip", shirt.chips[0].center(), true}, Case{"menu", shirt.menu.center(), true},
                          Case{"name", shirt.name.center(), false},
                          Case{"gap", QPoint(shirt.chips[0].right() + 4, shirt.chips[0].center().y()), false}}) {
        SCOPED_TRACE(c.what);
        QTest::mouseMove(view->viewport(), c.at);
        pumpEvents(5);
        // Compares in both directions, so the name and the gap fail if the hand stays on after the
        // pointer has left the menu.
        EXPECT_EQ(view->viewport()->cursor().shape() == Qt::PointingHandCursor, c.hand);
    }
    QTest::mouseMove(view->viewport(), shirt.chips[0].center());
    pumpEvents(5);
    // The pair is the row in the list, then the chip's index within its card.
    EXPECT_EQ(view->hoveredChip(), std::make_pair(index("shirt").row(), 0));

    // The tooltip of a chip is its whole text, even when the chip shows it cut.
    services = {service("wash", "Wash, starch, iron and fold with the shop's own premium hangers and covers")};
    items.push_back(garment("long", std::string(80, 'W'), "Clothes"));
    open(false, 360);
    const ItemCardLayout cut = view->cardLayout(index("shirt").row());
    // Ends the test if the text fits at this width, since the tooltip would then prove nothing
    // about cut chips.
    ASSERT_TRUE(cut.chipCut.at(0));
    // Sends the help event directly instead of letting the pointer rest. No visible tip reads as
    // an empty text. Hiding a tip can take a moment, and without the wait the next call could read
    // the old text, above all where none is expected.
    const auto tooltipAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        const std::string text = QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
        QToolTip::hideText();
        test::pumpUntil([] { return !QToolTip::isVisible(); });
        return text;
    };
    EXPECT_EQ(tooltipAt(cut.chips[0].center()), "Wash, starch, iron and fold with the shop's own premium hangers and covers: " +
                                                    shell::formatMoney(700) + " \u00b7 Express " + shell::formatMoney(1050));
    EXPECT_EQ(tooltipAt(cut.menu.center()), "Item menu");
    EXPECT_EQ(tooltipAt(cut.name.center()), "") << "a name shown whole has no tooltip";
    const ItemCardLayout longName = view->cardLayout(index("long").row());
    ASSERT_TRUE(longName.nameCut);
    EXPECT_EQ(tooltipAt(longName.name.center()), std::string(80, 'W'));
}

TEST_F(ItemListViewTest, InANarrowWindowLongChipsEndInAnEllipsisInsideTheCard)
{
    services = {service("wash", "Wash, starch, iron and fold with the shop's own premium hangers and covers"),
                service("dry", "Dry Clean")};
    // No metrics are passed in here, so the test asks for relations that hold at both widths and
    // not for exact pixels.
    for (const int width : {500, 360}) {
        SCOPED_TRACE(width);
        open(false, width);
        const int row = index("shirt").row();
        const ItemCardLayout l = view->cardLayout(row);
        ASSERT_EQ(l.chips.size(), 2u);
        for (const QRect& chip : l.chips)
            EXPECT_TRUE(l.card.contains(chip)) << chip.left() << "," << chip.right() << " card " << l.card.right();
        EXPECT_TRUE(l.chipCut[0]);
        EXPECT_FALSE(l.chipCut[1]);
        // shownChip() is the text as drawn. Where it is cut depends on the font, so only its start
        // and its end are checked.
        const QString shown = view->shownChip(row, 0);
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026"))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Wash, starch")));
        EXPECT_EQ(view->shownChip(row, 1).toStdString(), "Dry Clean: not offered");
        test::saveShot(view.get(), "item_list_narrow_" + std::to_string(width));
    }
}

// The rows are Clothes, shirt, trousers, coat, Kids, kids, apron. Down from coat passes over the
// heading at row 4, and Up from shirt stays where it is because only a heading is above it.
TEST_F(ItemListViewTest, TheArrowsGoFromCardToCardOverTheHeadingsAndFromChipToChipAndEnterOpensTheChosenOne)
{
    open(false, 700, 300);
    view->setFocus();
    pumpEvents(5);
    ASSERT_TRUE(view->hasFocus());
    // The keyboard starts on the first card, not on its heading.
    EXPECT_EQ(currentId(), "shirt");
    Ids visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(view.get(), Qt::Key_Down);
        visited.push_back(currentId());
    }
    // The last card stays put; the list scrolled to show it.
    EXPECT_EQ(visited, (Ids{"trousers", "coat", "kids", "apron", "apron"}));
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(index("apron"))));
    QTest::keyClick(view.get(), Qt::Key_Up);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(currentId(), "coat");
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(currentId(), "shirt");
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(currentId(), "shirt");
    QTest::keyClick(view.get(), Qt::Key_End);
    EXPECT_EQ(currentId(), "apron");
    QTest::keyClick(view.get(), Qt::Key_Return);
    // With no chip chosen, Enter opens the menu of the current card.
    EXPECT_EQ(asked, Ids{"menu apron"});
    EXPECT_TRUE(view->showsFocusRing());

    // Left and Right go through the card's chips, Enter opens the chosen one's price.
    struct Step {
        Qt::Key key;
        int chip;
    };
    // -1 stands for the card itself with no chip chosen. With two services the index runs from -1
    // to 1 and stops at both ends instead of wrapping round. The last step leaves chip 0 chosen
    // for the Enter below.
    for (const Step& step : {Step{Qt::Key_Right, 0}, Step{Qt::Key_Right, 1}, Step{Qt::Key_Right, 1},
                             Step{Qt::Key_Left, 0}, Step{Qt::Key_Left, -1}, Step{Qt::Key_Left, -1},
                             Step{Qt::Key_Right, 0}}) {
        QTest::keyClick(view.get(), step.key);
        EXPECT_EQ(view->keyboardChip(), step.chip);
    }
    EXPECT_EQ(currentId(), "apron");
    test::saveShot(view.get(), "item_list_keyboard_chip");
    QTest::keyClick(view.get(), Qt::Key_Return);
    // The log was not cleared, so the menu of the first Enter still stands in front.
    EXPECT_EQ(asked, (Ids{"menu apron", "price apron wash"}));
    // Another card starts on the card itself.
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(currentId(), "kids");
    EXPECT_EQ(view->keyboardChip(), -1);
}

TEST_F(ItemListViewTest, ARefillKeepsTheReadersPlaceAndTheKeyboardsCard)
{
    for (int i = 0; i < 40; ++i)
        items.push_back(garment("more" + std::to_string(i), "More " + std::to_string(i), "Clothes"));
    open(false, 700, 400);
    view->setCurrentIndex(index("more20"));
    // Set after the current card, because making a card current can scroll the list to it.
    view->verticalScrollBar()->setValue(1500);
    pumpEvents(5);
    prices[{"more20", "wash"}] = price("more20", "wash", 900);
    // The refill is passed in as a callback, so the view has a chance to note its place before the
    // rows change and to go back to it afterwards.
    view->keepPlaceWhile([&] { fill(*view->itemModel()); });
    EXPECT_EQ(view->verticalScrollBar()->value(), 1500);
    EXPECT_EQ(currentId(), "more20");
    EXPECT_EQ(index("more20").data(kItemChipTextsRole).toStringList().front().toStdString(),
              "Wash & Iron: " + shell::formatMoney(900) + " \u00b7 Express " + shell::formatMoney(1350));
}

} // namespace
} // namespace vp::pricing::ui
