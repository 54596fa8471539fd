/*
 * Drives the prices screen with clicks, search text and database writes, and compares the tabs,
 * cards, chips and notices it then shows. A screen test stocks the emptied database first, then
 * calls openScreen, which sets the screen pointer the lookups here go through, and then moves
 * between tabs with choose. Writes made while the screen is open reach it later, through the event
 * loop, so those tests wait with pumpUntil instead of checking at once. Two tests open no screen:
 * one calls priceChipText directly and the other asks the screen registry who is offered the page.
 */
#include "pricing/ui/prices_screen.h"

#include "pricing/ui/items_tab.h"
#include "pricing/ui/pricing_screens.h"
#include "kit/segment_button.h"
#include "shell/formatters.h"
#include "shell/shop_setup.h"
#include "shell/staff.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "price_list_ui_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace vp::pricing::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;
using Ids = std::vector<std::string>;

// The lookups go through screen, which is null until openScreen has run, so a test calls that
// first. They find widgets by object name; choose and typeSearch use the result as it is, so an
// object name changed in the screen has to be changed here too.
class PricesScreenTest : public test::PriceListShop {
protected:
    kit::SegmentButton* segment(const char* name) { return screen->findChild<kit::SegmentButton*>(name); }
    QLineEdit* search() { return screen->findChild<QLineEdit*>("itemSearch"); }
    QAbstractButton* addButton() { return screen->findChild<QAbstractButton*>("addButton"); }
    // A mouse click lets the segment's own handling make the switch; the event loop then runs for
    // a moment so that the new tab is laid out before the caller reads it.
    void choose(const char* segmentName)
    {
        QTest::mouseClick(segment(segmentName), Qt::LeftButton);
        pumpEvents(20);
    }
    // setText replaces what the field held: after "  SHIR ", a call with "kid" searches for "kid"
    // alone. It emits textChanged but not textEdited, so a search wired to textEdited would not
    // notice it.
    void typeSearch(const QString& text)
    {
        search()->setText(text);
        pumpEvents(20);
    }
    void shoot(const std::string& name) { test::saveShot(screen, name); }

    // Shirt and T-shirt (Clothes), Kids' wear under Kids, a blank-category Apron, a hidden
    // Coat, and Duvet and Towels by weight.
    void stockShop()
    {
        // The chip tests expect Wash & Iron before Dry Clean, the order of these sort numbers.
        addService("wash", "Wash & Iron", 0);
        addService("dry", "Dry Clean", 1, 72, 24, "DC");
        addItem("shirt", "Shirt", "Clothes", false, 1);
        addItem("tee", "T-shirt", "Clothes", false, 2);
        addItem("kids", "Romper", "Kids", false, 3);
        addItem("apron", "Apron", "", false, 4);
        // The last argument is active, so this is the hidden item. Its sort of 5 comes after the
        // Romper and the Apron, which lets the grouping test see it move up beside the other
        // clothes.
        addItem("coat", "Coat", "Clothes", false, 5, false);
        // The true is perKg, which puts an item on By weight and keeps it off Items.
        addItem("duvet", "Duvet", "Household", true, 6);
        addItem("towels", "Towels", "Bath", true, 7);
        // Prices exist for the wash service alone, so the Dry Clean chips of Shirt and Duvet read
        // "not offered".
        addPrice("shirt", "wash", 700);
        addPrice("duvet", "wash", 1500);
    }
};

// Pins the switch to one pixel: at 560 the segments carry their labels and the title line is
// hidden, at 559 they are icons and the title line names the tab.
TEST_F(PricesScreenTest, SegmentsShowLabelsFrom560AndIconsWithATitleLineBelow)
{
    stockShop();
    openScreen(560);
    for (const char* name : {"itemsSegment", "kgSegment", "servicesSegment", "packagesSegment"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(segment(name), nullptr);
        EXPECT_FALSE(segment(name)->iconOnly());
    }
    EXPECT_FALSE(screen->findChild<QLabel*>("tabTitle")->isVisible());
    shoot("prices_items_wide");

    // Resizes the open screen instead of making a new one, so the change of layout while in use is
    // covered as well.
    screen->resize(559, 700);
    pumpEvents(20);
    struct Case {
        const char* segment;
        const char* title;
    };
    for (const Case& c : {Case{"itemsSegment", "Items"}, Case{"kgSegment", "By weight"},
                          Case{"servicesSegment", "Services"}, Case{"packagesSegment", "Packages"}}) {
        SCOPED_TRACE(c.segment);
        choose(c.segment);
        EXPECT_TRUE(segment(c.segment)->iconOnly());
        EXPECT_TRUE(segment(c.segment)->isChecked());
        // With the label gone, the tooltip and the title line are what name the tab, so both must
        // hold the same words.
        EXPECT_EQ(segment(c.segment)->toolTip().toStdString(), c.title);
        auto* title = screen->findChild<QLabel*>("tabTitle");
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->text().toStdString(), c.title);
        shoot(std::string("prices_narrow_") + c.segment);
    }
}

TEST_F(PricesScreenTest, EachTabHasItsAddButtonAndPackagesNone)
{
    stockShop();
    openScreen();
    struct Case {
        const char* segment;
        // No value means that the tab has no add button; the button's text is then not looked at.
        std::optional<std::string> add;
        const char* body;
    };
    for (const Case& c : {Case{"itemsSegment", "Add item", "itemsTab"}, Case{"kgSegment", "Add per-kg item", "kgTab"},
                          Case{"servicesSegment", "Add service", "servicesTab"},
                          Case{"packagesSegment", std::nullopt, "packagesTab"}}) {
        SCOPED_TRACE(c.segment);
        choose(c.segment);
        EXPECT_EQ(addButton()->isVisible(), c.add.has_value());
        if (c.add) {
            EXPECT_EQ(addButton()->text().toStdString(), *c.add);
        }
        // A body that exists but sits behind another tab is not counted by visible, so one hit
        // means that this tab's body is the one shown.
        EXPECT_EQ(visible(c.body).size(), 1u);
        // The search belongs to the two item tabs.
        EXPECT_EQ(search()->isVisible(), std::string(c.segment) == "itemsSegment" || std::string(c.segment) == "kgSegment");
    }
    // The Packages body is expected to be a bare widget, without a child of any kind.
    EXPECT_TRUE(visible("packagesTab").front()->findChildren<QWidget*>().empty());
}

TEST_F(PricesScreenTest, ItemsGroupByCategoryAndByWeightHasOneGroup)
{
    stockShop();
    openScreen();
    // By sort alone the order would be shirt, tee, kids, apron, coat (1 to 5). Grouping pulls coat
    // up to the other Clothes, and the groups follow their first items: Clothes at 1, Kids at 3,
    // the blank category at 4.
    EXPECT_EQ(cardIds(), (Ids{"shirt", "tee", "coat", "kids", "apron"}));
    // Apron's blank category stands without a heading.
    EXPECT_EQ(headings(), (Ids{"Clothes", "Kids"}));
    EXPECT_EQ(visible("reorderItemsButton").size(), 1u);
    shoot("prices_items");

    choose("kgSegment");
    EXPECT_EQ(cardIds(), (Ids{"duvet", "towels"}));
    // Duvet is in Household and Towels in Bath, yet By weight draws no headings for them.
    EXPECT_TRUE(headings().empty());
    shoot("prices_by_weight");
}

TEST_F(PricesScreenTest, SearchMatchesNameOrCategoryInAnyCaseOnBothItemTabs)
{
    stockShop();
    openScreen();
    // Focus arrives through the event loop after the page is shown, so it is waited for.
    EXPECT_TRUE(pumpUntil([&] { return search()->hasFocus(); })) << "the search has the cursor when the page shows";
    // Outer spaces and case don't count: the text works as "shir", which is in both Shirt and
    // T-shirt. Coat shares their category, but "shir" is not in Clothes either.
    typeSearch("  SHIR ");
    EXPECT_EQ(cardIds(), (Ids{"shirt", "tee"}));
    // No reordering while a search narrows the list.
    EXPECT_TRUE(visible("reorderItemsButton").empty());

    // The item is named Romper, so this match can come from its category, Kids, alone.
    typeSearch("kid");
    EXPECT_EQ(cardIds(), (Ids{"kids"}));

    // Only Duvet's category, Household, contains "house", and Duvet is priced by weight. Items is
    // therefore empty here, and its message must differ from the one for a shop without items.
    typeSearch("house");
    EXPECT_TRUE(cardIds().empty());
    ASSERT_EQ(visible<QLabel>("itemsEmpty").size(), 1u);
    EXPECT_EQ(visible<QLabel>("itemsEmpty").front()->text().toStdString(), "No items match");

    // The same search is in force on By weight, and stays in the field after a trip to Services.
    choose("servicesSegment");
    choose("kgSegment");
    EXPECT_EQ(search()->text().toStdString(), "house");
    // Towels, in Bath, is filtered out, which shows that the kept text still narrows the list and
    // isn't just left standing in the field.
    EXPECT_EQ(cardIds(), (Ids{"duvet"}));
    shoot("prices_by_weight_search");
}

TEST_F(PricesScreenTest, EmptyTabsSayWhatToDo)
{
    // Nothing is stocked: the fixture's constructor has already deleted the starter items,
    // services and prices.
    openScreen();
    ASSERT_EQ(visible<QLabel>("itemsEmpty").size(), 1u);
    EXPECT_EQ(visible<QLabel>("itemsEmpty").front()->text().toStdString(), "No items yet.");
    // The label is compared with what desktopWording makes of this sentence, so the literal here
    // need not be the text on screen.
    choose("kgSegment");
    EXPECT_EQ(visible<QLabel>("itemsEmpty").front()->text().toStdString(),
              shell::desktopWording("No items priced by weight yet. Tap \"Add per-kg item\" if you charge by the kilo."));
}

// A shop set up in another currency than the naira starts with its starter prices retired: the
// item tabs say that no price is set yet and where prices come from, until one is.
TEST_F(PricesScreenTest, SaysWhenNoPriceIsSetYet)
{
    stockShop();
    // The two prices from stockShop stay as rows but are marked as retired, so the notice has to
    // look at how a price was removed and not just count rows.
    app.query<int>([](sql::Connection& c) {
        shell::retireSeedPrices(c);
        return 0;
    });
    openScreen();
    ASSERT_EQ(visible<QLabel>("noPricesNotice").size(), 1u);
    EXPECT_EQ(visible<QLabel>("noPricesNotice").front()->text().toStdString(), pricing::ui::kNoPricesYetOnPriceList);
    // Every line of the notice shows, wide and where it wraps onto several lines.
    for (const int width : {1280, 480}) {
        screen->resize(width, 720);
        pumpEvents(50);
        const QLabel* notice = visible<QLabel>("noPricesNotice").front();
        // A wrapped label can be given less height than its text needs, which would clip the last
        // lines. heightForWidth tells what the text needs at the label's present width.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << width;
    }
    const QLabel* narrow = visible<QLabel>("noPricesNotice").front();
    // Makes sure that 480 really forces a wrap; on one line the height check above would prove
    // little.
    EXPECT_GE(narrow->height(), narrow->fontMetrics().height() * 2) << "two lines at 480";
    screen->resize(1280, 720);
    shoot("prices_no_prices_yet");
    choose("kgSegment");
    EXPECT_EQ(visible<QLabel>("noPricesNotice").size(), 1u);
    choose("servicesSegment");
    EXPECT_TRUE(visible<QLabel>("noPricesNotice").empty()) << "only on the item tabs";
    choose("itemsSegment");

    // The owner's own price, live or removed later, is a price the counter sells.
    app.query<int>([](sql::Connection& c) {
        // The write names the prices table as changed, and the open screen is expected to follow
        // without being reopened.
        c.write("UPDATE prices SET deleted_at = NULL, normal = 900 WHERE garment_type_id = 'shirt' AND service_id = 'wash'",
                {}, {"prices"});
        return 0;
    });
    EXPECT_TRUE(pumpUntil([&] { return visible<QLabel>("noPricesNotice").empty(); })) << "a live price";
    // Sets only the time of removal, because that time decides: the set-up mark counts as never
    // priced, while another time counts as a price the owner once had.
    const auto dateRemoval = [&](std::int64_t seconds) {
        app.query<int>([seconds](sql::Connection& c) {
            c.write("UPDATE prices SET deleted_at = ? WHERE garment_type_id = 'shirt' AND service_id = 'wash'",
                    {seconds}, {"prices"});
            return 0;
        });
    };
    dateRemoval(shell::kRetiredAtSetUpSeconds);
    EXPECT_TRUE(pumpUntil([&] { return visible<QLabel>("noPricesNotice").size() == 1; })) << "retired again";
    // The clock counts milliseconds and deleted_at holds seconds, hence the division by 1000.
    dateRemoval(app.clock.nowMs() / 1000);
    EXPECT_TRUE(pumpUntil([&] { return visible<QLabel>("noPricesNotice").empty(); })) << "a price the owner removed";
}

// The first price is most often set by a click in the list under the notice: the list must
// not jump up under the pointer when the notice goes, only once the pointer has left.
TEST_F(PricesScreenTest, TheListStaysUnderThePointerWhenTheNoticeGoes)
{
    stockShop();
    app.query<int>([](sql::Connection& c) {
        shell::retireSeedPrices(c);
        return 0;
    });
    openScreen();
    // Takes the price out with the set-up mark, which brings the notice back, so that each case
    // starts from the same layout, and puts it in again by clearing deleted_at.
    const auto setShirtPrice = [&](bool live) {
        app.query<int>([live](sql::Connection& c) {
            if (live)
                c.write("UPDATE prices SET deleted_at = NULL WHERE garment_type_id = 'shirt' AND service_id = 'wash'",
                        {}, {"prices"});
            else
                c.write("UPDATE prices SET deleted_at = ? WHERE garment_type_id = 'shirt' AND service_id = 'wash'",
                        {shell::kRetiredAtSetUpSeconds}, {"prices"});
            return 0;
        });
    };
    // Measured in the screen's coordinates, so it gets smaller when the notice above the list
    // gives up its room.
    const auto listTop = [&] { return itemList()->mapTo(screen, QPoint(0, 0)).y(); };
    // 200 pixels beyond the screen's right edge, so this point is never over the list.
    const QPoint away = screen->mapToGlobal(QPoint(screen->width() + 200, 10));
    struct Case {
        const char* what;
        bool pointerOverList;
    };
    for (const Case& c : {Case{"pointer elsewhere", false}, Case{"pointer over the list", true}}) {
        SCOPED_TRACE(c.what);
        setShirtPrice(false);
        ASSERT_TRUE(pumpUntil([&] { return visible<QLabel>("noPricesNotice").size() == 1; }));
        pumpEvents(20);
        ASSERT_NE(itemList(), nullptr);
        const int before = listTop();
        // The pointer has to be in place before the price goes live, since where it is when the
        // notice disappears decides whether the list may move.
        QCursor::setPos(c.pointerOverList ? itemList()->mapToGlobal(QPoint(40, 40)) : away);
        setShirtPrice(true);
        ASSERT_TRUE(pumpUntil([&] { return visible<QLabel>("noPricesNotice").empty(); }));
        pumpEvents(20);
        if (c.pointerOverList) {
            EXPECT_EQ(listTop(), before) << "kept under the pointer";
            QCursor::setPos(away);
            // The Leave event is sent by hand, so the test doesn't depend on the platform
            // delivering one after setPos.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(screen, &leave);
            pumpEvents(20);
        }
        // Holds for both cases: with the pointer elsewhere the list has moved up at once, with the
        // pointer over it only after the Leave event.
        EXPECT_LT(listTop(), before) << "the room closes once the pointer is away";
    }
}

TEST_F(PricesScreenTest, ChipsShowThePriceAtEveryVisibleSpeed)
{
    stockShop();
    // Express adds 50 percent and Same day 100, so 700 becomes 1050 and 1400, and 1500 per kg
    // becomes 2250 and 3000. Old rush is hidden; at 200 percent it would add 2100 to Shirt's chip,
    // which the exact comparison rules out.
    setSetting("speeds", R"([{"id":"express","name":"Express","percent":50},)"
                         R"({"id":"gone","name":"Old rush","percent":200,"hidden":true},)"
                         R"({"id":"speed_1","name":"Same day","percent":100}])");
    openScreen();
    EXPECT_EQ(chipTexts("shirt"), (Ids{"Wash & Iron: " + shell::formatMoney(700) + " \u00b7 Express " +
                                           shell::formatMoney(1050) + " \u00b7 Same day " + shell::formatMoney(1400),
                                       "Dry Clean: not offered"}));
    choose("kgSegment");
    EXPECT_EQ(chipTexts("duvet"), (Ids{"Wash & Iron: " + shell::formatMoney(1500) + " per kg \u00b7 Express " +
                                           shell::formatMoney(2250) + " \u00b7 Same day " + shell::formatMoney(3000),
                                       "Dry Clean: not offered"}));

    // Without a visible option only the normal price shows; the chips follow the change.
    setSetting("speeds", R"([{"id":"express","name":"Express","percent":50,"hidden":true}])");
    // Waits for the word Express to leave the chip, since the new setting reaches the open list
    // some time after the write returns.
    pumpUntil([&] { return chipTexts("duvet").front().find("Express") == std::string::npos; });
    EXPECT_EQ(chipTexts("duvet").front(), "Wash & Iron: " + shell::formatMoney(1500) + " per kg");
}

TEST_F(PricesScreenTest, PriceChipTextRoundsEachSpeedUpTo50)
{
    db::GarmentType item{};
    item.name = "Shirt";
    db::Service service{};
    service.name = "Wash";
    db::Price price{};
    // 730 plus 50 percent is 1095, which goes up to the next multiple of 50, 1100. The normal
    // price is shown as it was entered, so 730 stays 730.
    price.normal = 730;
    const shell::SpeedOptions visible{{.id = "express", .name = "Express", .percent = 50, .min = {}, .max = {}}};
    EXPECT_EQ(priceChipText(item, service, &price, visible),
              "Wash: " + shell::formatMoney(730) + " \u00b7 Express " + shell::formatMoney(1100));
    // A null price stands for a service without a price for the item; the speeds are then left
    // out, although one is visible.
    EXPECT_EQ(priceChipText(item, service, nullptr, visible), "Wash: not offered");
}

TEST_F(PricesScreenTest, HiddenItemsAreMarkedAndLongNamesEndInAnEllipsis)
{
    addService("wash", "Wash & Iron", 0);
    addItem("coat", "Coat", "Clothes", false, 1, false);
    // 120 wide letters can't fit on a card of a 600 pixel screen, so this name has to be cut.
    addItem("long", std::string(120, 'W'), "Clothes", false, 2);
    openScreen(600);
    auto* list = itemList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(cardIds(), (Ids{"coat", "long"}));
    const QModelIndex coat = list->itemModel()->index(rowOf("coat"));
    EXPECT_EQ(coat.data(Qt::DisplayRole).toString().toStdString(), "Coat (hidden)");
    EXPECT_TRUE(coat.data(kItemHiddenRole).toBool());
    EXPECT_EQ(list->shownName(rowOf("coat")).toStdString(), "Coat (hidden)");
    EXPECT_FALSE(list->cardLayout(rowOf("coat")).nameCut);
    const QString longName = list->shownName(rowOf("long"));
    EXPECT_TRUE(list->cardLayout(rowOf("long")).nameCut);
    EXPECT_TRUE(longName.endsWith(QStringLiteral("\u2026"))) << longName.toStdString();
    EXPECT_TRUE(longName.startsWith(QStringLiteral("WWW")));
    // Counts the ellipsis too, so characters were really dropped and not just followed by a mark.
    EXPECT_LT(longName.size(), 120);
    // The cut name leaves the menu button its room.
    EXPECT_LT(list->cardLayout(rowOf("long")).name.right(), list->cardLayout(rowOf("long")).category.left());
    shoot("prices_items_hidden_and_long");
}

TEST_F(PricesScreenTest, ABigListScrollsInItselfAndItsChipsStayInTheirCardsAtAnyWidthInBothThemes)
{
    const char* services[] = {"Wash & Iron", "Dry Clean", "Press only", "Starch, iron and fold on a hanger", "Stain removal",
                              "Repairs"};
    for (int s = 0; s < 6; ++s)
        addService("s" + std::to_string(s), services[s], s);
    const char* categories[] = {"Men", "Women", "Children", "Household"};
    // i / 50 gives four blocks of 50: items 0 to 49 are Men, 150 to 199 Household. Items with i %
    // 7 equal to 3 (3, 10, 17 and so on) are hidden but still have cards, so 200 are expected.
    for (int i = 0; i < 200; ++i) {
        const std::string id = "item" + std::to_string(i);
        addItem(id, "Item " + std::to_string(i), categories[i / 50], false, i, i % 7 != 3);
        // Services 0, 2 and 4 get a price and 1, 3 and 5 none, so each card mixes long and short
        // chips. Prices run from 500 to 10,450, which varies the chip widths further.
        for (int s = 0; s < 6; s += 2)
            addPrice(id, "s" + std::to_string(s), 500 + 50 * i);
    }
    setSetting("speeds", R"([{"id":"express","name":"Express","percent":50},{"id":"speed_1","name":"Same day","percent":100}])");
    test::inBothThemes([&](bool dark) {
        for (const int width : {900, 500}) {
            SCOPED_TRACE(width);
            // openScreen overwrites the pointer, so the screen of the pass before must go first or
            // it would stay in the same window. On the first pass the pointer is null and the
            // delete does nothing.
            delete screen;
            openScreen(width);
            auto* list = itemList();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(cardIds().size(), 200u);
            EXPECT_EQ(headings(), (Ids{"Men", "Women", "Children", "Household"}));
            // The list is what scrolls; the page's own column is put away.
            EXPECT_FALSE(screen->findChild<QWidget*>("pricesScroll")->isVisibleTo(screen));
            ASSERT_GT(list->verticalScrollBar()->maximum(), list->viewport()->height());
            const int before = list->verticalScrollBar()->value();
            const QPoint middle = list->viewport()->rect().center();
            // An angle of -120 is one notch of an ordinary wheel towards the user, which scrolls
            // down.
            QWheelEvent wheel(middle, list->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &wheel);
            EXPECT_GT(list->verticalScrollBar()->value(), before);
            // Back to where it was, so that the cards checked below and the picture don't depend
            // on how far a notch scrolls.
            list->verticalScrollBar()->setValue(before);
            pumpEvents(10);
            // Every chip of the cards in sight stands inside its card.
            int cards = 0;
            for (int row = 0; row < list->itemModel()->rowCount(); ++row) {
                const QRect rect = list->visualRect(list->itemModel()->index(row));
                // Skips headings, which have no card, and rows outside the viewport.
                if (!list->itemModel()->cardAt(row) || !rect.intersects(list->viewport()->rect()))
                    continue;
                ++cards;
                const auto layout = list->cardLayout(row);
                ASSERT_EQ(layout.chips.size(), 6u);
                for (const QRect& chip : layout.chips)
                    EXPECT_TRUE(layout.card.contains(chip)) << row;
            }
            // Without this the loop could pass after checking no card at all.
            EXPECT_GT(cards, 0);
            shoot(std::string("prices_items_many_") + (dark ? "dark_" : "light_") + std::to_string(width));
        }
    });
}

TEST_F(PricesScreenTest, ServicesTabListsServicesAndBothCards)
{
    addService("wash", "Wash & Iron", 0, 36, 24);
    // The code is stored as "dc" and shown as "DC". Wash & Iron has no code of its own and shows
    // its initials, WI.
    addService("dry", "Dry Clean", 1, 72, 24, "dc");
    setSetting("discount_presets", R"([{"name":"Regular","percent":10},{"name":"Staff","amount":500}])");
    openScreen();
    choose("servicesSegment");
    std::vector<std::string> titles;
    for (auto* row : visible<QAbstractButton>("serviceRow"))
        titles.push_back(row->text().toStdString());
    EXPECT_EQ(titles, (Ids{"Wash & Iron  \u00b7  WI", "Dry Clean  \u00b7  DC"}));
    EXPECT_EQ(visible("reorderServicesButton").size(), 1u);
    // No speeds setting is stored here, yet one speed row is expected, so a shop starts out with
    // one option.
    EXPECT_EQ(visible<QAbstractButton>("speedRow").size(), 1u);
    EXPECT_EQ(visible<QAbstractButton>("discountRow").size(), 2u);
    shoot("prices_services");

    // Hiding the one option empties the speed card: a hidden speed gets no row, and the note for
    // no options takes its place.
    setSetting("speeds", R"([{"id":"express","name":"Express","percent":50,"hidden":true}])");
    pumpUntil([&] { return !visible("noSpeedOptions").empty(); });
    EXPECT_TRUE(visible("speedRow").empty());
}

TEST_F(PricesScreenTest, OneServiceHasNoChangeTheOrder)
{
    addService("wash", "Wash & Iron", 0);
    openScreen();
    choose("servicesSegment");
    EXPECT_EQ(visible("serviceCard").size(), 1u);
    // A single service can't change places with another, so its card stands without the reorder
    // button.
    EXPECT_TRUE(visible("reorderServicesButton").empty());
}

TEST(PricingScreens, PricesAndServicesIsTheFirstMoreEntryForManagersAndOwnersOnly)
{
    shell::ui::ScreenRegistry registry;
    shell::ui::registerShellScreens(registry);
    // Registered after the shell's own screens, yet the entry must come first, whatever those add
    // to the list.
    registerPricingScreens(registry);
    struct Case {
        const char* role;
        bool offered;
    };
    for (const Case& c : {Case{"owner", true}, Case{"manager", true}, Case{"cashier", false}}) {
        SCOPED_TRACE(c.role);
        db::User user{};
        user.role = c.role;
        user.active = true;
        const auto entries = registry.moreEntriesFor(user);
        const bool found = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.id == "prices"; });
        EXPECT_EQ(found, c.offered);
        if (c.offered) {
            // Stops the test before front() is called on an empty list.
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.front().title, "Prices & services");
            EXPECT_EQ(entries.front().subtitle, "Items, prices, services and turnaround times");
        }
    }
}

} // namespace
} // namespace vp::pricing::ui
