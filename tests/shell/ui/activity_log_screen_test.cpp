/*
 * Drives the activity log screen as its user would: entries are written to the database, chips,
 * rows and buttons are clicked, and the list's model, the labels and the page stack are looked at
 * afterwards. The list is filled and refreshed while events run, so the tests pump until the
 * expected contents are there before they compare. Entries may be logged before or after the
 * screen opens, but the account that counts has to be signed in first. The list can end in an
 * extra row that offers older entries, which the helpers keep apart from the entries themselves.
 */
#include "shell/ui/activity_log_screen.h"

#include "shell/activity_log.h"
#include "kit/icon.h"
#include "kit/navigator.h"
#include "kit/page_title_bar.h"
#include "orders/ui/routes.h"
#include "support/app_fixture.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace vp;
using vp::shell::ui::ActivityLogScreen;
using vp::test::pumpUntil;

struct Shown {
    QString details;
    QString meta;
};

class ActivityLogScreenTest : public ::testing::Test {
protected:
    // The markup in the name lets the tests see that names are shown as typed. Signing in writes a
    // log entry of its own, which the list under All leaves out.
    void SetUp() override
    {
        owner = app.addUser("<b>Ada</b>", "owner", "2580");
        app.signIn(owner);
    }

    // The plain widget at the bottom of the stack gives the back button a page to return to. The
    // screen gets owner as its user, whoever is signed in.
    ActivityLogScreen* open()
    {
        nav = std::make_unique<kit::Navigator>();
        nav->resize(800, 600);
        nav->push(new QWidget);
        screen = new ActivityLogScreen(test::screenContext(app.container, owner, screens));
        nav->push(screen);
        nav->show();
        return screen;
    }
    // Each entry is a second later than the one before, so newest-first has one answer.
    void log(const std::string& action, const std::string& details, std::optional<std::string> orderId = {},
             std::optional<std::string> userId = {})
    {
        app.clock.advance(1000);
        app.query<int>([=](sql::Connection& c) {
            shell::logActivity(c, action, details, orderId, userId);
            return 0;
        });
    }
    // One transaction holds all the writes. Entries are numbered from 0, the oldest, and the clock
    // moves inside the loop so that no two share a time.
    void logMany(const std::string& action, int count)
    {
        app.query<int>([=, this](sql::Connection& c) {
            c.transaction([&] {
                for (int i = 0; i < count; ++i) {
                    app.clock.advance(1000);
                    shell::logActivity(c, action, action + " " + std::to_string(i), std::nullopt, owner.id);
                }
            });
            return 0;
        });
    }

    QListView* list() const { return screen->findChild<QListView*>("activityList"); }
    QPushButton* chip(const char* key) const { return screen->findChild<QPushButton*>(QString("chip_") + key); }
    bool listShown() const { return list() && list()->isVisible(); }
    // The entries as the model hands them over, without the last row that offers older ones. Empty
    // also while the list is hidden, as during an error or the hint.
    std::vector<Shown> shown() const
    {
        std::vector<Shown> out;
        if (!listShown())
            return out;
        auto* m = list()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const auto i = m->index(r, 0);
            if (!i.data(shell::ui::kActivityIsMoreRole).toBool())
                out.push_back({i.data(Qt::DisplayRole).toString(), i.data(shell::ui::kActivityMetaRole).toString()});
        }
        return out;
    }
    bool endsWithMore() const
    {
        auto* m = list()->model();
        return m->rowCount() > 0 && m->index(m->rowCount() - 1, 0).data(shell::ui::kActivityIsMoreRole).toBool();
    }
    // A button with this name counts only while visible; null means that nothing older is offered.
    QPushButton* olderButton() const
    {
        for (auto* b : screen->findChildren<QPushButton*>("showOlderButton"))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    // A count of 0 would also hold while the list is hidden, so the tests wait for the hint or the
    // error instead.
    bool showsEntries(std::size_t count) const { return shown().size() == count; }

    test::AppFixture app;
    shell::ui::ScreenRegistry screens;
    db::User owner;
    // Declared after the fixture and the registry, so the navigator is destroyed before what its
    // pages use.
    std::unique_ptr<kit::Navigator> nav;
    ActivityLogScreen* screen = nullptr;
};

TEST_F(ActivityLogScreenTest, EntriesNewestFirstWithTimeAndWhoAndNewOnesArrive)
{
    // Who is shown depends on the action as well as the user id. A sync conflict reads Sync though
    // it carries the owner's id, and a wrong PIN without an id reads Lock screen. An id that
    // matches no user and a reminder without an id both read Unknown.
    log("refund", "Refunded <i>₦500</i> on 0012", std::string("order-12"), owner.id);
    log("wrong_pin", "2 wrong PINs for Ben's account on Windows PC");
    log("package", "Repaired 1 package", std::nullopt, std::string("vostrapine"));
    log("sync_conflict", "Order 0007 changed on two devices", std::string("order-7"), owner.id);
    log("order_edited", "Changed the note of 0003", std::string("order-3"), std::string("someone-deleted"));
    log("reminder", "Reminded Ben to collect 0003", std::string("order-3"));
    open();
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(6); }));

    // The clock stands at 1 765 000 000 s plus one second per entry (the sign-in took none);
    // the tests run at UTC+1.
    const auto rows = shown();
    // The clock's start is 5:46:40 UTC, so 6:46:40 local time; the six entries fall at 41 to 46
    // seconds and share the minute.
    const std::vector<std::pair<QString, QString>> expected{
        {"Reminded Ben to collect 0003", QString::fromUtf8("Sat 6 Dec, 6:46 AM \u00B7 Unknown")},
        {"Changed the note of 0003", QString::fromUtf8("Sat 6 Dec, 6:46 AM \u00B7 Unknown")},
        {"Order 0007 changed on two devices", QString::fromUtf8("Sat 6 Dec, 6:46 AM \u00B7 Sync")},
        {"Repaired 1 package", QString::fromUtf8("Sat 6 Dec, 6:46 AM \u00B7 Vostrapine (automatic)")},
        {"2 wrong PINs for Ben's account on Windows PC", QString::fromUtf8("Sat 6 Dec, 6:46 AM \u00B7 Lock screen")},
        {QString::fromUtf8("Refunded <i>₦500</i> on 0012"), QString::fromUtf8("Sat 6 Dec, 6:46 AM \u00B7 <b>Ada</b>")},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].details, expected[i].first) << i;
        EXPECT_EQ(rows[i].meta, expected[i].second) << i;
    }
    EXPECT_FALSE(endsWithMore());

    // An hour plus log()'s own second: 6:46:46 becomes 7:46:47. The screen is already open and has
    // to pick the entry up by itself.
    app.clock.advance(3600'000);
    log("discount", "Gave 10% off on 0013", std::string("order-13"), owner.id);
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(7); }));
    EXPECT_EQ(shown().front().details, "Gave 10% off on 0013");
    EXPECT_EQ(shown().front().meta, QString::fromUtf8("Sat 6 Dec, 7:46 AM \u00B7 <b>Ada</b>"));
}

TEST_F(ActivityLogScreenTest, ChipsChooseTheCategory)
{
    log("refund", "a refund", std::nullopt, owner.id);
    log("price", "a price", std::nullopt, owner.id);
    log("reminder", "a reminder", std::nullopt, owner.id);
    open();
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(3); }));

    const std::vector<std::pair<const char*, QString>> labels{
        {"all", "All"},     {"money", "Money"},           {"edits", "Order changes"},
        {"price", "Prices"}, {"security", "Wrong PINs"}, {"signins", "Sign-ins"}};
    for (const auto& [key, label] : labels) {
        ASSERT_NE(chip(key), nullptr) << key;
        EXPECT_EQ(chip(key)->text(), label);
        EXPECT_EQ(chip(key)->isChecked(), std::string(key) == "all") << key;
    }

    struct Case {
        const char* chip;
        std::vector<QString> details;
    };
    // The sign-in from SetUp turns up under its own chip and not under All; the reminder is under
    // All but not under money or prices.
    const Case cases[] = {
        {"signins", {QString("<b>Ada</b> signed in on Windows PC")}},
        {"money", {"a refund"}},
        {"price", {"a price"}},
        {"all", {"a reminder", "a price", "a refund"}},
    };
    for (const auto& k : cases) {
        chip(k.chip)->click();
        EXPECT_EQ(screen->filter().category.value_or("all"), k.chip);
        for (const auto& [key, label] : labels)
            EXPECT_EQ(chip(key)->isChecked(), std::string(key) == k.chip) << k.chip << " / " << key;
        // Right after the click the list may still hold the former category, so the wait is for
        // the exact contents.
        ASSERT_TRUE(pumpUntil([&] {
            std::vector<QString> got;
            for (const auto& s : shown())
                got.push_back(s.details);
            return got == k.details;
        })) << k.chip;
    }

    // A category with nothing in it shows the hint; the hint is the same for every chip.
    chip("security")->click();
    auto* hint = screen->findChild<QLabel*>("activityEmptyText");
    ASSERT_TRUE(pumpUntil([&] { return hint->isVisible(); }));
    EXPECT_EQ(hint->text(),
              "Nothing here yet. Discounts, refunds, cancellations, removed items, order changes, price changes "
              "and wrong PINs show here, with who did them (kept for 2 years). Sign-ins are under \"Sign-ins\" "
              "(kept for 90 days).");
    EXPECT_EQ(hint->textFormat(), Qt::PlainText);
    EXPECT_FALSE(listShown());
}

TEST_F(ActivityLogScreenTest, EmptyLogShowsTheHintNotTheSignIn)
{
    open();
    auto* hint = screen->findChild<QLabel*>("activityEmptyText");
    ASSERT_TRUE(pumpUntil([&] { return hint->isVisible(); }));
    EXPECT_TRUE(hint->text().startsWith("Nothing here yet."));

    log("refund", "the first refund", std::nullopt, owner.id);
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(1); }));
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(ActivityLogScreenTest, ShowOlderEntriesAppearsAtTheLimitAndChipsStartAgainAt300)
{
    // The prices are newer, so the first 300 entries under All are prices and the refunds lie
    // beyond the limit.
    logMany("refund", 300);
    logMany("price", 310);
    open();
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(300); }));
    EXPECT_TRUE(endsWithMore());
    ASSERT_TRUE(pumpUntil([&] { return olderButton() != nullptr; }));
    EXPECT_EQ(olderButton()->text(), "Show older entries");

    // Exactly 300 refunds: the longer list holds the same 300 and offers nothing more.
    chip("money")->click();
    // The former list had 300 entries too; the first entry's text tells the two apart.
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(300) && shown().front().details == "refund 299"; }));
    ASSERT_TRUE(pumpUntil([&] { return olderButton() != nullptr; }));
    // Scrolled to the middle, because from the top an unwanted jump to the top would go unnoticed.
    list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum() / 2);
    const int readingAt = list()->verticalScrollBar()->value();
    ASSERT_GT(readingAt, 0);
    olderButton()->click();
    // A full list of 300 offers more without knowing that nothing follows. With the limit at 600,
    // 300 entries no longer fill it, so the offer goes. The count stays at 300, so the missing
    // offer is what shows that the new list has arrived.
    EXPECT_EQ(screen->filter().limit, 600);
    ASSERT_TRUE(pumpUntil([&] { return !endsWithMore(); }));
    EXPECT_EQ(shown().size(), 300u);
    EXPECT_EQ(shown().back().details, "refund 0");
    EXPECT_EQ(olderButton(), nullptr);
    EXPECT_EQ(list()->verticalScrollBar()->value(), readingAt) << "the place being read stays";

    // From Money at 600 to Prices: Prices starts at 300 of its 310.
    chip("price")->click();
    EXPECT_EQ(screen->filter().limit, 300);
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(300) && shown().front().details == "price 309"; }));
    // The 310 entries run from 0 to 309; the newest 300 end at 10.
    EXPECT_EQ(shown().back().details, "price 10");
    EXPECT_TRUE(endsWithMore());
    olderButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(310); }));

    // Choosing the chip that is already chosen also starts again at 300.
    chip("price")->click();
    // A second click must not switch the chip off, which would leave no category chosen.
    EXPECT_TRUE(chip("price")->isChecked());
    EXPECT_EQ(screen->filter().limit, 300);
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(300); }));
}

TEST_F(ActivityLogScreenTest, EntriesWithAnOrderOpenItAndBackLeaves)
{
    std::vector<std::string> opened;
    log("refund", "with an order", std::string("order-12"), owner.id);
    log("price", "without an order", std::nullopt, owner.id);
    open();
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(2); }));
    pumpUntil([] { return false; }, 50); // let the list lay itself out

    // ASSERT_FALSE leaves this lambda, not the test. visualRect is in viewport coordinates, so the
    // click goes to the viewport.
    auto clickRow = [&](int row) {
        const QRect r = list()->visualRect(list()->model()->index(row, 0));
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    };
    // Without the orders' page nothing opens.
    clickRow(1);
    // Row 1 is the older entry, the one with an order, so it is the missing route that keeps the
    // log in front.
    EXPECT_EQ(nav->current(), screen);

    // Added after the screen was opened and still found, so the registry has to be asked at the
    // time of the click.
    screens.addRoute<orders::ui::OrderPage>([&](const shell::ui::ScreenContext&, const orders::ui::OrderPage& route) {
        opened.push_back(route.orderId + (route.justSaved ? " just saved" : ""));
        auto* page = new QWidget;
        page->setObjectName("orderPage");
        nav->push(page);
    });
    clickRow(0); // "without an order"
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(nav->current(), screen);

    clickRow(1);
    EXPECT_EQ(opened, std::vector<std::string>{"order-12"});
    ASSERT_EQ(nav->current()->objectName(), "orderPage");
    nav->pop();
    ASSERT_EQ(nav->current(), screen);

    screen->findChild<QAbstractButton*>("backButton")->click();
    EXPECT_EQ(nav->depth(), 1);
}

// The log's header is every page's: the same back button and title in the same place and type
// as a page whose bar the kit makes; and the wash under a row the pointer is over stays within
// the list's column, as the row's text and divider do.
TEST_F(ActivityLogScreenTest, TheHeaderIsEveryPagesAndTheHoverStaysInTheList)
{
    log("refund", "with an order", std::string("order-12"), owner.id);
    open();
    // Wide enough that the list's column leaves free space beside it for the hover check.
    nav->resize(1400, 700);
    ASSERT_TRUE(pumpUntil([&] { return showsEntries(1); }));
    pumpUntil([] { return false; }, 50);

    auto* reference = new QWidget;
    auto* layout = new QVBoxLayout(reference);
    layout->setContentsMargins(0, 0, 0, 0);
    kit::addPageTitleBar(reference, layout, "Activity log");
    layout->addStretch();
    nav->push(reference);
    pumpUntil([] { return false; }, 50);
    // Gives the position relative to the page and not to the parent, so widgets nested differently
    // can be compared; the rectangle is empty when the name is not found.
    const auto place = [](QWidget* page, const char* name) {
        auto* w = page->findChild<QWidget*>(name);
        return w ? QRect(w->mapTo(page, QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect referenceTitle = place(reference, "pageTitle");
    const QRect referenceBack = place(reference, "backButton");
    const int referenceFont = reference->findChild<QLabel*>("pageTitle")->font().pixelSize();
    // The reference page's measures are all taken before it is popped, so nothing below depends on
    // that page still existing.
    nav->pop();
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(place(screen, "pageTitle").topLeft(), referenceTitle.topLeft());
    EXPECT_EQ(place(screen, "backButton"), referenceBack);
    EXPECT_EQ(screen->findChild<QLabel*>("pageTitle")->font().pixelSize(), referenceFont);

    const QRect row(0, 0, 1400, 64);
    QImage image(row.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // Painting through the delegate with State_MouseOver set needs no real pointer. Of the
        // 1400 by 64 row, pixel (2, 32) lies at the far left and (700, 4) in the middle near the
        // top edge.
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = row;
        option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
        list()->itemDelegate()->paint(&painter, option, list()->model()->index(0, 0));
    }
    EXPECT_EQ(image.pixelColor(2, 32), QColor(Qt::white)) << "no wash beside the list's column";
    EXPECT_NE(image.pixelColor(row.width() / 2, 4), QColor(Qt::white)) << "the wash under the row itself";
}

TEST_F(ActivityLogScreenTest, ACashierSeesTheRefusalAndTheChipsStayUsable)
{
    const auto cal = app.addUser("Cal", "cashier", "1357");
    log("refund", "a refund", std::nullopt, owner.id);
    // Cal signs in before the screen opens, while open() still passes the owner as the screen's
    // user: the refusal follows the signed-in account.
    app.signIn(cal);
    open();
    QLabel* error = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        error = screen->findChild<QLabel*>("asyncErrorText");
        return error != nullptr;
    }));
    EXPECT_EQ(error->text(), "Something went wrong: Only the owner can see the activity log.");
    EXPECT_FALSE(listShown());
    EXPECT_TRUE(chip("money")->isEnabled());
    chip("money")->click();
    EXPECT_TRUE(chip("money")->isChecked());
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QLabel*>("asyncErrorText") != nullptr; }));
}

TEST(ActivityIcons, EachActionShowsAMaterialIconTheFontHas)
{
    // The last pair is an action without an icon of its own, which falls back to the edit icon.
    // The code point check below catches a name that the icon font lacks, which a comparison with
    // this table alone would let through.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"sign_in", "login"},           {"sign_out", "lock"},         {"wrong_pin", "gpp_maybe"},
        {"discount", "percent"},        {"refund", "undo"},           {"released_unpaid", "shopping_bag"},
        {"order_cancelled", "block"},   {"item_removed", "remove_circle_outline"},
        {"package_sold", "card_membership"}, {"package_cancelled", "do_not_disturb_on"},
        {"order_edited", "edit"},       {"items_added", "add_circle_outline"},
        {"item_edited", "edit_note"},   {"moved_back", "u_turn_left"}, {"collected_by", "how_to_reg"},
        {"sync_conflict", "sync_problem"}, {"price", "sell"},         {"package", "card_membership"},
        {"reminder", "campaign"},       {"something_new", "edit"},
    };
    for (const auto& [action, icon] : cases) {
        SCOPED_TRACE(action);
        const std::string name = shell::ui::activityIconName(shell::activityIconOf(action));
        EXPECT_EQ(name, icon);
        EXPECT_TRUE(kit::iconCodepoint(name).has_value());
    }
}

} // namespace

