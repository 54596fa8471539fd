/*
 * Drives the order stages page through its widgets and compares both what it shows and the exact
 * text stored under the workflow setting. A Shop signs a user in, stores a starting list if one is
 * given, pushes the page and waits for its working list. Tests then find widgets by object name,
 * click, type or drop on them, and read the tiles back. Edits stay in the page until Save, so a
 * check on tiles needs settle() first, while a check on a write has to wait with pumpUntil().
 */
#include "shell/ui/order_stages_screen.h"
#include "database/settings_store.h"
#include "shell/settings_providers.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

using vp::shell::ui::OrderStagesScreen;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// The text Save writes after the page has fallen back to its default stages. It is compared as a
// whole string, so key order, spacing and the order of the stages all count.
const std::string kDefaultJson = R"([{"id":"received","name":"Received"},{"id":"washing","name":"Washing"},)"
                                 R"({"id":"ready","name":"Ready"},{"id":"collected","name":"Collected"}])";

// What can be told about one tile from its widgets. The three flags record whether a child with
// the matching object name exists, not whether that child is visible.
struct Tile {
    std::string id, name;
    bool locked, draggable, removable;
    friend bool operator==(const Tile&, const Tile&) = default;
    // Makes a failed comparison readable: the washing tile prints as washing|Washing|drag|remove
    // and a fixed one as ready|Ready|lock.
    friend std::ostream& operator<<(std::ostream& os, const Tile& t)
    {
        return os << t.id << "|" << t.name << (t.locked ? "|lock" : "") << (t.draggable ? "|drag" : "")
                  << (t.removable ? "|remove" : "");
    }
};

// Delivers what the page posted to itself: a drop's move, the showing of new tiles, the layout
// requests that size them. Each round delivers what the round before posted, so after enough
// rounds the page is settled however slowly the machine runs, where waiting a fixed time
// could stop half way under load.
void settle()
{
    // Only posted events go out here. No timer fires and no round waits, so a write to the store
    // has to be awaited with pumpUntil instead.
    for (int round = 0; round < 64; ++round)
        QCoreApplication::sendPostedEvents();
}

// A shop with someone signed in and the Order stages page pushed over a root page.
struct Shop {
    // The role decides whether Save is accepted. The workflow text is stored as given, so a test
    // can plant a list the page cannot use.
    explicit Shop(const std::string& role = "manager", std::optional<std::string> workflow = std::nullopt)
    {
        const auto user = app.addUser("Ada", role, "1234");
        app.signIn(user);
        // Written before the page is built, so its first load already sees this text.
        if (workflow)
            app.query<int>([&](vp::sql::Connection& c) {
                vp::db::writeSetting(c, "workflow", *workflow);
                return 0;
            });
        // Gives the page something to return to, so that leaving it can be seen as a change of the
        // navigator's current page.
        nav.replaceRoot(new QWidget);
        // Showing the window at a known size gives the tiles a layout, which the drop test needs
        // to aim by their heights.
        nav.resize(640, 900);
        nav.show();
        screen = new OrderStagesScreen(app.container);
        nav.push(screen);
        // The working list has no value until the page has loaded, and before that there are no
        // tiles to click. ASSERT macros cannot be used in a constructor, so a timeout is reported
        // here and the test still goes on.
        EXPECT_TRUE(pumpUntil([&] { return screen->workingList().has_value(); }));
        settle();
    }

    // Reads the database afresh, whatever the page holds. nullopt means the setting was never
    // written, which the tests keep apart from a stored text.
    std::optional<std::string> stored()
    {
        return app.query<std::optional<std::string>>([](vp::sql::Connection& c) { return vp::db::readSetting(c, "workflow"); });
    }
    std::vector<Tile> tiles()
    {
        std::vector<Tile> out;
        // The order is the one in which findChildren walks the object tree, not a sort by height.
        // isVisibleTo leaves out hidden tiles without asking whether the window itself is exposed.
        for (auto* t : screen->findChildren<QWidget*>("stageTile"))
            if (t->isVisibleTo(screen))
                out.push_back({t->property("stageId").toString().toStdString(),
                               t->findChild<QLabel*>("stageName")->text().toStdString(),
                               t->findChild<QWidget*>("lockMark") != nullptr, t->findChild<QWidget*>("dragHandle") != nullptr,
                               t->findChild<QWidget*>("removeButton") != nullptr});
        return out;
    }
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        for (const auto& t : tiles())
            out.push_back(t.id);
        return out;
    }
    // Null when no visible tile has this id.
    QWidget* tile(const std::string& id)
    {
        for (auto* t : screen->findChildren<QWidget*>("stageTile"))
            if (t->isVisibleTo(screen) && t->property("stageId").toString().toStdString() == id)
                return t;
        return nullptr;
    }
    // Needs a visible tile with this id that has the named button. The fixed stages have no
    // removeButton, so removing works on a middle stage only.
    void clickIn(const std::string& id, const char* button) { tile(id)->findChild<QAbstractButton*>(button)->click(); }
    // A closed dialog may still be a child of the page, so only a visible one counts. Null means
    // no name dialog is open.
    QDialog* dialog()
    {
        for (auto* d : screen->findChildren<QDialog*>("stageNameDialog"))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QWidget* middle() { return screen->findChild<QWidget*>("middleStages"); }
    // A stage dragged onto the middle list at height y, as the drag system delivers it; true
    // when the list took the drop.
    bool drop(std::size_t index, const std::string& id, int y)
    {
        // The events keep a bare pointer to the data, so the unique_ptr has to outlive both of
        // them.
        std::unique_ptr<QMimeData> data(vp::shell::ui::makeStageDragData(index, id));
        const QPoint at(middle()->width() / 2, y);
        // sendEvent goes straight to the list without looking for the widget under the point. That
        // is why y may lie outside the list, as in the far-below case.
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(middle(), &enter);
        QDropEvent dropped(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(middle(), &dropped);
        settle();
        // A drop event starts out ignored, so true means that a handler accepted it.
        return dropped.isAccepted();
    }
    // Asked of the navigator rather than the page, so the text can still be read once the page has
    // been left.
    QString message() { return vp::kit::SnackBarHost::of(&nav)->currentText(); }
    // A page that was left may already be deleted. The QPointer is then null and differs from the
    // root now on top, so the answer is still false.
    bool open() { return nav.current() == screen.data(); }
    void save() { screen->findChild<QAbstractButton*>("saveButton")->click(); }

    // Members are destroyed in reverse order, so the navigator goes before the app whose container
    // the page was given.
    vp::test::AppFixture app;
    vp::kit::Navigator nav;
    QPointer<OrderStagesScreen> screen;
};

// Confirms with Return instead of a button, so the dialog has to take Return as its OK. The ASSERT
// leaves this helper only; the calling test carries on after a null dialog.
void answer(QDialog* d, const QString& text)
{
    ASSERT_NE(d, nullptr);
    auto* field = d->findChild<QLineEdit*>("stageNameField");
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    settle(); // new tiles show on the next turn of the event loop
}

TEST(OrderStages, AddingAStageAndSavingStoresTheExactListAndLeaves)
{
    Shop shop;
    EXPECT_EQ(shop.tiles(), (std::vector<Tile>{{"received", "Received", true, false, false},
                                               {"washing", "Washing", false, true, true},
                                               {"ready", "Ready", true, false, false},
                                               {"collected", "Collected", true, false, false}}));
    for (const char* fixed : {"received", "ready", "collected"}) {
        QWidget* t = shop.tile(fixed);
        EXPECT_EQ(t->findChild<QLabel*>("stageNote")->text(), "Always included (can rename)") << fixed;
        EXPECT_EQ(t->findChild<QAbstractButton*>("renameButton")->toolTip(), "Rename") << fixed;
    }
    EXPECT_EQ(shop.tile("washing")->findChild<QAbstractButton*>("removeButton")->toolTip(), "Remove");

    shop.screen->findChild<QAbstractButton*>("addStageButton")->click();
    QDialog* d = shop.dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "New stage (e.g. Ironing)");
    EXPECT_TRUE(d->findChild<QLineEdit*>("stageNameField")->text().isEmpty());
    answer(d, "  Ironing ");
    // The new stage joins the end of the middle stages, before ready. Its full id is compared, so
    // whatever supplies the number must give the same value in each run.
    EXPECT_EQ(shop.ids(), (std::vector<std::string>{"received", "washing", "stage_1765000000000", "ready", "collected"}));
    EXPECT_EQ(shop.stored(), std::nullopt) << "nothing is stored before Save";

    shop.save();
    ASSERT_TRUE(pumpUntil([&] { return shop.stored().has_value(); }));
    EXPECT_EQ(*shop.stored(), R"([{"id":"received","name":"Received"},{"id":"washing","name":"Washing"},)"
                              R"({"id":"stage_1765000000000","name":"Ironing"},{"id":"ready","name":"Ready"},)"
                              R"({"id":"collected","name":"Collected"}])");
    // The new text can be readable before the page has closed, so leaving gets its own wait.
    EXPECT_TRUE(pumpUntil([&] { return !shop.open(); }));
    EXPECT_EQ(shop.message(), "Order stages saved");
}

TEST(OrderStages, OnlyMiddleStagesMoveAndOnlyAmongThemselves)
{
    const std::string stored = R"([{"id":"received","name":"Received"},{"id":"washing","name":"Washing"},)"
                               R"({"id":"stage_1","name":"Ironing"},{"id":"stage_2","name":"Packing"},)"
                               R"({"id":"ready","name":"Ready"},{"id":"collected","name":"Collected"}])";
    const std::vector<std::string> before{"received", "washing", "stage_1", "stage_2", "ready", "collected"};
    // Heights are named rather than given in pixels, because the pixels depend on a layout that
    // exists only once a page is shown.
    enum Where { top, bottom, farBelow, onIroning };
    struct Case {
        const char* what;
        // The drag data carries both the place in the whole list and the id, and the two must
        // agree. Place 1 holds washing, so place 1 with stage_2 is refused.
        std::size_t index;
        std::string id;
        Where where;
        bool taken;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases{
        {"first middle to the end of the list", 1, "washing", bottom, true,
         {"received", "stage_1", "stage_2", "washing", "ready", "collected"}},
        {"last middle to the top of the list", 3, "stage_2", top, true,
         {"received", "stage_2", "washing", "stage_1", "ready", "collected"}},
        {"dropped below the list stays before ready", 1, "washing", farBelow, true,
         {"received", "stage_1", "stage_2", "washing", "ready", "collected"}},
        {"onto the lower half of the next tile", 1, "washing", onIroning, true,
         {"received", "stage_1", "washing", "stage_2", "ready", "collected"}},
        {"received cannot be dragged", 0, "received", top, false, before},
        {"ready cannot be dragged", 4, "ready", top, false, before},
        {"collected cannot be dragged", 5, "collected", top, false, before},
        {"data that no longer matches the list", 1, "stage_2", bottom, false, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page for each case, so a move in one case cannot shift the places used by the
        // next.
        Shop shop("manager", stored);
        ASSERT_EQ(shop.ids(), before);
        const QWidget* ironing = shop.tile("stage_1");
        ASSERT_NE(ironing, nullptr);
        ASSERT_GE(ironing->height(), 56) << "the tiles are laid out before the drop is aimed";
        // The last choice aims three quarters down the tile. With its top at 80 and a height of
        // 56, the centre is 107 and y is 107 + 14 = 121, past the middle, so the stage lands after
        // Ironing.
        const int y = c.where == top        ? 1
                      : c.where == bottom   ? shop.middle()->height() - 2
                      : c.where == farBelow ? shop.middle()->height() + 400
                                            : ironing->geometry().center().y() + ironing->height() / 4;
        EXPECT_EQ(shop.drop(c.index, c.id, y), c.taken);
        EXPECT_EQ(shop.ids(), c.after);
    }

    Shop shop("manager", stored);
    // Whole-list moves to or from a fixed place are refused, whatever asks for them.
    for (const auto& [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 0}, {1, 4}, {3, 5}, {4, 2}}) {
        // Received is at 0, ready at 4 and collected at 5. The pairs 0->1 and 4->2 start at a
        // fixed place; 1->0, 1->4 and 3->5 end at one. Asking for place 4 is refused, not cut back
        // to 3.
        EXPECT_FALSE(shop.screen->moveStage(from, to)) << from << "->" << to;
        EXPECT_EQ(shop.ids(), before);
    }
    // Qt hands a drop to the innermost widget that accepts drops, so a tile or label with the flag
    // set would take it away from the list.
    for (QWidget* w : shop.screen->findChildren<QWidget*>())
        EXPECT_EQ(w->acceptDrops(), w == shop.middle()) << w->objectName().toStdString() << " takes drops";
}

TEST(OrderStages, RenamingKeepsIdsAndRemovingLeavesTheFixedThree)
{
    Shop shop;
    // Empty answers and cancelling change nothing.
    shop.clickIn("washing", "renameButton");
    ASSERT_NE(shop.dialog(), nullptr);
    EXPECT_EQ(shop.dialog()->windowTitle(), "Rename stage");
    EXPECT_EQ(shop.dialog()->findChild<QLineEdit*>("stageNameField")->text(), "Washing");
    answer(shop.dialog(), "   ");
    shop.clickIn("washing", "renameButton");
    QDialog* d = shop.dialog();
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("stageNameField")->setText("Soaking");
    d->findChild<QAbstractButton*>("cancelButton")->click();
    // Index 1 is washing. A blank answer and a cancelled Soaking have both been tried by now, and
    // either one taking effect would show here.
    EXPECT_EQ(shop.tiles()[1], (Tile{"washing", "Washing", false, true, true}));

    shop.clickIn("ready", "renameButton");
    answer(shop.dialog(), "Done");
    shop.clickIn("washing", "removeButton");
    settle();
    EXPECT_EQ(shop.tiles(), (std::vector<Tile>{{"received", "Received", true, false, false},
                                               {"ready", "Done", true, false, false},
                                               {"collected", "Collected", true, false, false}}));
    // With no middle stage left the list is hidden, but the add button has to stay, or there would
    // be no way to get a middle stage back.
    EXPECT_FALSE(shop.middle()->isVisibleTo(shop.screen));
    EXPECT_TRUE(shop.screen->findChild<QWidget*>("addStageButton")->isVisibleTo(shop.screen));

    shop.save();
    ASSERT_TRUE(pumpUntil([&] { return shop.stored().has_value(); }));
    const std::string three =
        R"([{"id":"received","name":"Received"},{"id":"ready","name":"Done"},{"id":"collected","name":"Collected"}])";
    EXPECT_EQ(*shop.stored(), three);
    // A list of just the three fixed stages must count as usable: it is parsed and written back to
    // the same text, new name included.
    EXPECT_EQ(vp::shell::workflowToJson(vp::shell::parseWorkflow(shop.stored())), three);
}

TEST(OrderStages, LeavingWithoutSaveDropsTheEdits)
{
    Shop shop;
    shop.clickIn("washing", "removeButton");
    settle();
    shop.screen->findChild<QAbstractButton*>("backButton")->click();
    // Back leaves at once with no write to wait for, so this is checked without pumping events.
    EXPECT_FALSE(shop.open());
    // That something is not written cannot be awaited, so a fixed time gives a stray write the
    // chance to show.
    pumpEvents(100);
    EXPECT_EQ(shop.stored(), std::nullopt);
}

TEST(OrderStages, UnusableStoredStagesShowTheDefaultAndStayUntilSaved)
{
    // In order: collected before ready, ready missing, received missing, a name that is a number,
    // and broken JSON. One bad entry gives up the whole list; the good ones are not kept.
    const std::vector<std::string> faulty{
        R"([{"id":"received","name":"Received"},{"id":"collected","name":"Collected"},{"id":"ready","name":"Ready"}])",
        R"([{"id":"received","name":"Received"},{"id":"collected","name":"Collected"}])",
        R"([{"id":"washing","name":"Washing"},{"id":"ready","name":"Ready"},{"id":"collected","name":"Collected"}])",
        R"([{"id":"received","name":1},{"id":"ready","name":"Ready"},{"id":"collected","name":"Collected"}])",
        "[{",
    };
    for (const auto& text : faulty) {
        SCOPED_TRACE(text);
        Shop shop("owner", text);
        EXPECT_EQ(shop.ids(), (std::vector<std::string>{"received", "washing", "ready", "collected"}));
        pumpEvents(100);
        EXPECT_EQ(shop.stored(), text);
        shop.save();
        // Waits for any change rather than for the expected text, so a wrong result fails in the
        // comparison below with both texts printed.
        ASSERT_TRUE(pumpUntil([&] { return shop.stored() != text; }));
        EXPECT_EQ(shop.stored(), kDefaultJson);
    }
}

TEST(OrderStages, ACashierIsToldWhyAndThePageStaysOpen)
{
    // A cashier can open the page and edit its tiles; the refusal comes with Save.
    Shop shop("cashier");
    shop.clickIn("washing", "removeButton");
    settle();
    shop.save();
    ASSERT_TRUE(pumpUntil([&] { return shop.message() == "Only the owner or a manager can change the order stages."; }));
    EXPECT_TRUE(shop.open());
    EXPECT_EQ(shop.stored(), std::nullopt);
    EXPECT_EQ(shop.ids(), (std::vector<std::string>{"received", "ready", "collected"})) << "the edits are kept";
}

} // namespace
