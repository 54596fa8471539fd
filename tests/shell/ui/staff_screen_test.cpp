/*
 * Tests the staff page as it is used with mouse, wheel and keyboard, with its list, its edit
 * dialog and the database behind them. The list loads after the page is shown, so tests wait for
 * its rows before they act. Click positions and shortened texts come from the row delegate's own
 * layout, so they match what is drawn. Dialogs are held in guarded pointers, because closing one
 * can delete it. Outcomes are then read from the dialog's widgets, the list's rows or the users
 * table.
 */
#include "shell/ui/staff_screen.h"
#include "shell/permissions.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "shell/ui/staff_list_view.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

using vp::db::User;
using vp::shell::ui::StaffDialog;
using vp::shell::ui::StaffListView;
using vp::shell::ui::StaffScreen;
using vp::test::pumpUntil;
namespace ui = vp::shell::ui;

const std::string kPin = "PIN must be 4 to 6 digits";
const std::string kOwner = "There must be at least one active owner";

class StaffScreenUi : public ::testing::Test {
protected:
    // The page is visible on return, but its rows arrive later; callers wait for them with
    // pumpUntil. The caller's pointer ends with the test body, before the app fixture that the
    // page depends on.
    std::unique_ptr<StaffScreen> openScreen(QSize size = {480, 640})
    {
        auto s = std::make_unique<StaffScreen>(app.container);
        s->resize(size);
        s->show();
        return s;
    }
    static StaffListView* list(QWidget* screen) { return screen->findChild<StaffListView*>("staffList"); }
    // The rows the list shows; none while it is hidden behind the loading or error view.
    static int rowCount(QWidget* screen)
    {
        auto* l = list(screen);
        return l && l->isVisible() ? l->model()->rowCount() : 0;
    }
    // Gives an invalid index while the list is missing or does not hold the person yet, so
    // isValid() also serves as a condition to wait on. The row is found by id, and a renamed
    // person is therefore still found through the old User value.
    static QModelIndex rowOf(QWidget* screen, const User& user)
    {
        auto* l = list(screen);
        const int row = l ? l->staffModel()->rowOf(user.id) : -1;
        return row < 0 ? QModelIndex() : l->model()->index(row, 0);
    }
    static std::vector<QString> shownNames(QWidget* screen)
    {
        std::vector<QString> names;
        for (int r = 0; r < rowCount(screen); ++r)
            names.push_back(list(screen)->model()->index(r, 0).data(Qt::DisplayRole).toString());
        return names;
    }
    // What the delegate draws for a row at the list's present width.
    static ui::StaffRowDelegate::Layout drawn(QWidget* screen, const QModelIndex& index)
    {
        auto* l = list(screen);
        // Item views put off their layout after a change. Doing it now makes visualRect answer for
        // the present rows and width.
        l->doItemsLayout();
        return l->rowDelegate()->layout(l->visualRect(index), index);
    }
    static void clickAt(QWidget* screen, QPoint viewportPos)
    {
        // The delegate's rectangles are in viewport coordinates, and an item view takes its mouse
        // events there, so the click goes to the viewport and not to the list widget.
        QTest::mouseClick(list(screen)->viewport(), Qt::LeftButton, {}, viewportPos);
    }
    // A click in the middle of the user's card; false when the list has no card for them.
    static bool clickCard(QWidget* screen, const User& user)
    {
        const QModelIndex index = rowOf(screen, user);
        if (!index.isValid())
            return false;
        clickAt(screen, drawn(screen, index).card.center());
        return true;
    }
    // Finds a closed dialog too until it is really deleted, and gives null when there is none.
    static StaffDialog* dialogOf(QWidget* screen) { return screen->findChild<StaffDialog*>("staffDialog"); }
    // Reads the table directly, so a check does not depend on the list having caught up. It is
    // empty when no row has the id.
    std::optional<User> stored(const User& user)
    {
        return app.query<std::optional<User>>(
            [&](vp::sql::Connection& c) { return c.selectOne<User>("WHERE id = ?", {user.id}); });
    }
    std::int64_t userCount()
    {
        return app.query<std::int64_t>(
            [](vp::sql::Connection& c) { return c.query("SELECT COUNT(*) FROM users")[0].integer(0); });
    }

    vp::test::AppFixture app;
};

TEST_F(StaffScreenUi, CardsShowInactiveYouAndRolesWithNamesAsPlainText)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    // The markup in the name must reach the card letter for letter, with the suffix for inactive
    // staff after it.
    app.addUser("<b>Ben</b>", "manager", "1111", /*active=*/false);
    app.addUser("Cy", "Head washer", "2222");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 3; }));

    EXPECT_EQ(screen->findChild<QLabel*>("staffTitle")->text(), "Staff");
    EXPECT_EQ(screen->findChild<QLabel*>("staffIntro")->text(),
              "Cashiers take orders and payments. Managers can also change prices and see reports. Only owners "
              "manage staff, settings and backups.");

    struct Expected {
        QString name;
        QString role;
        bool you;
    };
    // The database's text order puts "<" before letters.
    const std::vector<Expected> expected = {
        {"<b>Ben</b> (inactive)", "Manager", false},
        {"Ada", "Owner", true},
        {"Cy", "Head washer", false},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QModelIndex row = list(screen.get())->model()->index(static_cast<int>(i), 0);
        EXPECT_EQ(row.data(Qt::DisplayRole).toString(), expected[i].name);
        EXPECT_EQ(row.data(ui::kStaffRoleLabelRole).toString(), expected[i].role);
        EXPECT_EQ(row.data(ui::kStaffIsYouRole).toBool(), expected[i].you) << "\"You\", else the pencil";
        // The delegate draws these strings with QPainter::drawText, which never reads markup:
        // what was typed is what shows.
        const auto shown = drawn(screen.get(), row);
        EXPECT_EQ(shown.nameText, expected[i].name);
        EXPECT_EQ(shown.roleText, expected[i].role);
    }

    app.addUser("Dee", "cashier", "3333");
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 4; })) << "the list follows the table";
}

TEST_F(StaffScreenUi, AddingKeepsTheInputOnARefusalAndClosesWhenSaved)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 1; }));

    screen->findChild<QAbstractButton*>("addStaffButton")->click();
    // Becomes null when the dialog is deleted. The waits below accept either a hidden or a deleted
    // dialog for that reason.
    QPointer<StaffDialog> dialog = dialogOf(screen.get());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>("staffDialogTitle")->text(), "Add staff");
    EXPECT_EQ(dialog->findChild<QLabel*>("staffPinLabel")->text(), QString::fromUtf8("PIN (4\u20136 digits)"));
    EXPECT_EQ(dialog->findChild<QWidget*>("staffActive"), nullptr) << "a new staff member is always active";
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("roleCashier")->isChecked());

    auto* name = dialog->findChild<QLineEdit*>("staffName");
    auto* pin = dialog->findChild<QLineEdit*>("staffPin");
    auto* error = dialog->findChild<QLabel*>("staffError");
    QTest::keyClicks(name, "Eve");
    QTest::keyClicks(pin, "12");
    // Two characters typed, two bullets shown: the PIN itself is not readable on screen.
    EXPECT_EQ(pin->displayText(), QString::fromUtf8("\u2022\u2022"));
    dialog->findChild<QAbstractButton*>("roleManager")->click();
    dialog->findChild<QPushButton*>("saveButton")->click();
    // "12" has two digits where at least four are needed, so the save is refused.
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text().toStdString(), kPin);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(name->text(), "Eve");
    EXPECT_EQ(pin->text(), "12");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("roleManager")->isChecked());
    EXPECT_EQ(userCount(), 1);

    // Only the PIN is corrected. Name and role are not entered again, so the row checked below
    // also shows that the first attempt kept them.
    pin->setText("5555");
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 2; }));
    const auto eve = app.query<std::optional<User>>(
        [](vp::sql::Connection& c) { return c.selectOne<User>("WHERE name = 'Eve'"); });
    ASSERT_TRUE(eve);
    EXPECT_EQ(eve->role, "manager");
    EXPECT_TRUE(vp::shell::pinMatches(*eve, "5555"));
}

TEST_F(StaffScreenUi, TheOwnCardEditsLikeAnyOtherAndTheLastOwnerStays)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rowOf(screen.get(), ada).isValid(); }));

    ASSERT_TRUE(clickCard(screen.get(), ada));
    QPointer<StaffDialog> dialog = dialogOf(screen.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("staffDialogTitle")->text(), "Edit Ada");
    EXPECT_EQ(dialog->findChild<QLabel*>("staffPinLabel")->text(), "New PIN (leave blank to keep)");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("staffName")->text(), "Ada");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("roleOwner")->isChecked());
    auto* active = dialog->findChild<QAbstractButton*>("staffActive");
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->isChecked());

    auto* error = dialog->findChild<QLabel*>("staffError");
    // Ada is the only owner, so switching her off would leave none.
    active->click();
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text().toStdString(), kOwner);
    // Compares the whole row, so a partial save would be noticed too.
    EXPECT_EQ(stored(ada), ada);

    // Switches her back on; without this click the next save would be refused for the same reason.
    active->click();
    auto* name = dialog->findChild<QLineEdit*>("staffName");
    name->setText("Ada Obi");
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_EQ(stored(ada)->name, "Ada Obi");
    EXPECT_EQ(app.container.read(vp::shell::currentUserProvider)->state()->name, "Ada Obi")
        << "the signed-in user acts with the row as saved";
}

TEST_F(StaffScreenUi, AManagerSeesTheRefusalInTheDialogAndCancelSavesNothing)
{
    const User mo = app.addUser("Mo", "manager", "2222");
    const User cy = app.addUser("Cy", "cashier", "1111");
    app.addUser("Ada", "owner", "2580");
    // An active owner exists, but the person acting is Mo. The refusal depends on who is signed
    // in, and it comes at the save: opening the dialog and typing are still possible.
    app.signIn(mo);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rowOf(screen.get(), cy).isValid(); }));

    ASSERT_TRUE(clickCard(screen.get(), cy));
    QPointer<StaffDialog> dialog = dialogOf(screen.get());
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("staffName")->setText("Cyril");
    dialog->findChild<QPushButton*>("saveButton")->click();
    auto* error = dialog->findChild<QLabel*>("staffError");
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), "Only the owner can manage staff.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("staffName")->text(), "Cyril");

    dialog->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
    // Leaves time for a write that should not come, so the unchanged row below is more than a
    // check made too early.
    vp::test::pumpEvents(50);
    EXPECT_EQ(stored(cy), cy);
}

TEST_F(StaffScreenUi, BackLeavesThePageAndItsDialog)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    vp::kit::Navigator nav;
    // A page below is needed for the back button to have somewhere to go; the depth falls from 2
    // to 1.
    nav.push(new QWidget);
    auto* screen = new StaffScreen(app.container);
    nav.push(screen);
    nav.show();
    // The navigator disposes of the page, so the raw pointer must not be used after the click.
    // This guarded pointer tells when the page is gone.
    QPointer<QWidget> page = screen;
    ASSERT_TRUE(pumpUntil([&] { return rowOf(screen, ada).isValid(); }));
    ASSERT_TRUE(clickCard(screen, ada));
    QPointer<StaffDialog> dialog = dialogOf(screen);
    ASSERT_TRUE(dialog);

    screen->findChild<QAbstractButton*>("backButton")->click();
    EXPECT_EQ(nav.depth(), 1);
    // The dialog must leave the screen at once, even though its deletion may follow later.
    EXPECT_FALSE(dialog && dialog->isVisible());
    // Without a running event loop, deferred deletions wait for an explicit turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    EXPECT_FALSE(dialog);
}

// Shows a window and waits until it has the keyboard, as a person's window has.
void showActive(QWidget& window)
{
    window.show();
    vp::test::pumpEvents(20);
    window.activateWindow();
    // Qt gives keyboard focus to widgets of the active window only, so the focus and key checks of
    // the tests need this wait.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
}

// The wheel as a mouse sends it: to the window, which hands it to the widget under the pointer
// and on to its parents while they ignore it.
void wheelOver(QWidget* widget, QPoint pos, int notches)
{
    QWidget* top = widget->window();
    const QPoint inWindow = widget->mapTo(top, pos);
    // Qt counts 120 units for one notch, and a negative value scrolls towards the end of the list.
    // Two notches give -240; -1 notch gives +120 and scrolls back up. Both the position in the
    // window and the global one are passed, taken from the same point.
    QWheelEvent wheel(QPointF(inWindow), QPointF(top->mapToGlobal(inWindow)), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Straight to notify(), as QTest sends keys: sendEvent() would take the mark away again.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // The event goes to the native window's object, so Qt itself picks the widget under the point
    // and passes the event up through its parents. Sent to the widget directly, it would skip that
    // part.
    qApp->notify(top->windowHandle(), &wheel);
}

TEST_F(StaffScreenUi, TheListFollowsAddsRenamesAndSwitchOffsAndKeepsTheKeyboardsPlace)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    const User ben = app.addUser("Ben", "cashier", "1111");
    const User cy = app.addUser("Cy", "manager", "2222");
    app.signIn(ada);
    auto screen = openScreen();
    showActive(*screen);
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 3; }));
    auto* view = list(screen.get());
    // Focus by Tab lands on the first card, and two presses of Down then lead to the third, which
    // is Cy.
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->currentIndex(), rowOf(screen.get(), cy));

    // Writes to the table without the dialog, so the list can change only by following the
    // database. The person is picked by id, so the User values made at the start still work after
    // a rename.
    auto update = [&](const User& u, bool active, const std::string& name, const std::string& role) {
        app.query<bool>([=](vp::sql::Connection& c) {
            return vp::shell::updateStaff(c, u.id, active, name, std::nullopt, std::nullopt, role);
        });
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<QString> names;
    };
    // Each step builds on the one before. That is why the last one passes false again: Cy stays
    // switched off while being renamed.
    const std::vector<Step> steps{
        {"added before", [&] { app.addUser("Abe", "cashier", "3333"); }, {"Abe", "Ada", "Ben", "Cy"}},
        {"renamed to the top", [&] { update(ben, true, "Aaron", "cashier"); }, {"Aaron", "Abe", "Ada", "Cy"}},
        {"switched off", [&] { update(cy, false, "Cy", "manager"); }, {"Aaron", "Abe", "Ada", "Cy (inactive)"}},
        {"the current one renamed", [&] { update(cy, false, "Ace", "manager"); },
         {"Aaron", "Abe", "Ace (inactive)", "Ada"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(pumpUntil([&] { return shownNames(screen.get()) == step.names; }));
        // Cy's row goes from 2 to 3 when Abe arrives, stays 3 for the next two steps and returns
        // to 2 as Ace. An index kept by row number would end up on somebody else.
        EXPECT_EQ(view->currentIndex(), rowOf(screen.get(), cy)) << "the keyboard stays on the same person";
    }

    // Enter opens the dialog with the row as it is now, not as it was when the list first showed.
    QTest::keyClick(view, Qt::Key_Return);
    QPointer<StaffDialog> dialog = dialogOf(screen.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("staffDialogTitle")->text(), "Edit Ace");
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>("staffActive")->isChecked());
    dialog->reject();
}

// Each way to open a card opens that person's dialog; clicks beside a card, between two cards,
// below the last, or a press that leaves its card open nothing.
TEST_F(StaffScreenUi, ACardOpensByClickEnterOrSpaceAndNothingElseOpensIt)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.addUser("Ben", "cashier", "1111");
    const User cy = app.addUser("Cy", "manager", "2222");
    app.signIn(ada);
    // Much wider than the 720 pixels a card may take, so there is empty space beside the cards to
    // click on.
    auto screen = openScreen({1400, 640});
    showActive(*screen);
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 3; }));
    auto* view = list(screen.get());
    auto card = [&](int row) { return drawn(screen.get(), view->model()->index(row, 0)).card; };
    // Sets focus and current card anew each time, because earlier cases may have left either of
    // them elsewhere.
    auto keyToCy = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(rowOf(screen.get(), cy));
        QTest::keyClick(view, key, modifiers);
    };

    struct Case {
        const char* what;
        std::function<void()> act;
        QString opens; // the dialog's title, or empty for none
    };
    // Qt has separate keys for the main Enter and the one on the number pad, so both are tried.
    // The empty places are measured from the drawn cards: 40 pixels left of one, 4 below one and
    // 60 below the last. In the press and release case, each half falls on a card, but not on the
    // same one.
    const std::vector<Case> cases{
        {"click on the card", [&] { ASSERT_TRUE(clickCard(screen.get(), cy)); }, "Edit Cy"},
        {"click on the card's avatar", [&] { clickAt(screen.get(), drawn(screen.get(), rowOf(screen.get(), ada)).avatar.center()); },
         "Edit Ada"},
        {"Enter", [&] { keyToCy(Qt::Key_Return); }, "Edit Cy"},
        {"Enter of the number pad", [&] { keyToCy(Qt::Key_Enter, Qt::KeypadModifier); }, "Edit Cy"},
        {"Space", [&] { keyToCy(Qt::Key_Space); }, "Edit Cy"},
        {"click beside the column", [&] { clickAt(screen.get(), QPoint(card(1).left() - 40, card(1).center().y())); }, ""},
        {"click between two cards", [&] { clickAt(screen.get(), QPoint(card(1).center().x(), card(1).bottom() + 4)); }, ""},
        {"click below the last card", [&] { clickAt(screen.get(), QPoint(card(2).center().x(), card(2).bottom() + 60)); }, ""},
        {"press on one card, release on another",
         [&] {
             QTest::mousePress(view->viewport(), Qt::LeftButton, {}, card(0).center());
             QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, card(2).center());
         },
         ""},
        {"Enter with Ctrl", [&] { keyToCy(Qt::Key_Return, Qt::ControlModifier); }, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.act();
        QPointer<StaffDialog> dialog = dialogOf(screen.get());
        if (k.opens.isEmpty()) {
            // Means something only because the case before has removed its dialog completely.
            EXPECT_FALSE(dialog);
            continue;
        }
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel*>("staffDialogTitle")->text(), k.opens);
        dialog->reject();
        // Closing only schedules the deletion. Until it is carried out, dialogOf would still find
        // this dialog and the next case would be judged by it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(dialog);
    }
}

TEST_F(StaffScreenUi, ArrowKeysMoveBetweenCardsAndEscapeStillLeavesThePage)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.addUser("Ben", "cashier", "1111");
    app.addUser("Cy", "manager", "2222");
    app.signIn(ada);
    // The navigator is needed here because Escape is expected to take the page off its stack.
    vp::kit::Navigator nav;
    nav.resize(480, 640);
    nav.push(new QWidget);
    auto* screen = new StaffScreen(app.container);
    nav.push(screen);
    showActive(nav);
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen) == 3; }));
    auto* view = list(screen);

    // The focus reason matters: coming by Tab counts as use of the keyboard, so the ring around
    // the card shows.
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(view->currentIndex().row(), 0) << "the keyboard arrives on the first card";
    EXPECT_TRUE(view->showsFocusRing());
    // Each pair is a key and the row it must lead to. Down on row 2 stays on 2 and Up on row 0
    // stays on 0, so the list does not wrap around at its ends.
    const std::vector<std::pair<Qt::Key, int>> moves{
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
        {Qt::Key_Home, 0}, {Qt::Key_Up, 0},   {Qt::Key_End, 2},
    };
    for (const auto& [key, row] : moves) {
        QTest::keyClick(view, key);
        EXPECT_EQ(view->currentIndex().row(), row) << QKeySequence(key).toString().toStdString();
    }

    // A click puts the mouse in charge: no ring around the card it clicked.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, drawn(screen, view->model()->index(1, 0)).card.center());
    EXPECT_FALSE(view->showsFocusRing());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, drawn(screen, view->model()->index(1, 0)).card.center());
    QPointer<StaffDialog> dialog = dialogOf(screen);
    ASSERT_TRUE(dialog);
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dialog);

    // This reason says nothing about the keyboard, so the ring has to come back through the key
    // press that follows.
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_TRUE(view->showsFocusRing()) << "the keyboard takes over again";

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(nav.depth(), 1) << "Escape in the list leaves the page, as its back arrow does";
}

TEST_F(StaffScreenUi, LongNamesAndRolesEndInAnEllipsisOnOneLine)
{
    const std::string longName =
        "Oluwaseun Adebayo-Okonkwo Chukwuemeka Nwachukwu-Abubakar Olamide Fashola of the Lekki Branch";
    const User ada = app.addUser("Ada", "owner", "2580");
    const User longActive = app.addUser(longName, "cashier", "1111");
    const User longInactive = app.addUser("Z " + longName, "cashier", "2222", /*active=*/false);
    const User longRole = app.addUser("Bo", "Head washer, ironer, driver and keeper of the keys for the morning, evening and weekend shifts at both branches", "3333");
    app.signIn(ada);

    // The wide window shows that extra room does not lengthen the texts: cards stop at 720 pixels,
    // so the long ones are still cut.
    for (const QSize size : {QSize(480, 640), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        auto screen = openScreen(size);
        ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 4; }));
        // Measured with the theme's title font for names and its body font for roles, to check
        // that the shortened text fits the space it is given.
        const QFontMetrics nameMetrics(vp::kit::themeFont(vp::kit::TextStyle::title));
        const QFontMetrics roleMetrics(vp::kit::themeFont(vp::kit::TextStyle::body));
        const QString ellipsis = QString::fromUtf8("\u2026");

        const auto active = drawn(screen.get(), rowOf(screen.get(), longActive));
        EXPECT_TRUE(active.nameText.endsWith(ellipsis)) << active.nameText.toStdString();
        // Without its last character, the ellipsis, the drawn text must be an exact beginning of
        // the full name.
        EXPECT_TRUE(QString::fromStdString(longName).startsWith(active.nameText.chopped(1)));
        // An ellipsis after just a few letters would pass the other checks; this asks for a useful
        // part of the name.
        EXPECT_GT(active.nameText.size(), 8);
        EXPECT_LE(nameMetrics.horizontalAdvance(active.nameText), active.name.width());
        EXPECT_LE(active.card.width(), 720) << "the column keeps a readable width";

        const auto inactive = drawn(screen.get(), rowOf(screen.get(), longInactive));
        // The name is shortened before the suffix is added, so "(inactive)" stays readable however
        // long the name is.
        EXPECT_TRUE(inactive.nameText.endsWith(ellipsis + " (inactive)")) << inactive.nameText.toStdString();
        EXPECT_TRUE(inactive.nameText.startsWith("Z Oluwaseun"));
        EXPECT_LE(nameMetrics.horizontalAdvance(inactive.nameText), inactive.name.width());

        const auto role = drawn(screen.get(), rowOf(screen.get(), longRole));
        EXPECT_EQ(role.nameText, "Bo");
        EXPECT_TRUE(role.roleText.endsWith(ellipsis)) << role.roleText.toStdString();
        EXPECT_TRUE(role.roleText.startsWith("Head washer"));
        EXPECT_LE(roleMetrics.horizontalAdvance(role.roleText), role.role.width());

        // Ada's card has nothing to shorten and gives the height of a one-line card for the
        // comparison below.
        const auto short_ = drawn(screen.get(), rowOf(screen.get(), ada));
        EXPECT_EQ(short_.nameText, "Ada");
        // One line each: every card is as tall as the one with a short name.
        for (const User& u : {longActive, longInactive, longRole})
            EXPECT_EQ(drawn(screen.get(), rowOf(screen.get(), u)).card.height(), short_.card.height());
        EXPECT_EQ(active.name.height(), nameMetrics.height());
    }
}

TEST_F(StaffScreenUi, TheWheelScrollsTheListAndTheLastCardClearsTheAddButton)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    std::vector<User> staff;
    // The names run from "Staff 100" to "Staff 129". With three digits each, their text order is
    // the order in which they were added, so the last one added is also the last row. With Ada
    // there are 31 rows, numbered 0 to 30.
    for (int i = 0; i < 30; ++i)
        staff.push_back(app.addUser("Staff " + std::to_string(100 + i), "cashier", "1111"));
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rowCount(screen.get()) == 31; }));
    auto* view = list(screen.get());
    view->doItemsLayout();
    auto* bar = view->verticalScrollBar();
    // Without a range to scroll, the wheel checks below could not tell a working wheel from a dead
    // one.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);

    wheelOver(view->viewport(), drawn(screen.get(), view->model()->index(1, 0)).card.center(), 2);
    const int afterList = bar->value();
    EXPECT_GT(afterList, 0) << "the wheel over a card";
    auto* intro = screen->findChild<QLabel*>("staffIntro");
    // The label is not part of the list, so the wheel must be passed on to the list from outside
    // it.
    wheelOver(intro, intro->rect().center(), 2);
    EXPECT_GT(bar->value(), afterList) << "the wheel over the text above the list";
    const int afterIntro = bar->value();
    // Near the viewport's corner the pointer is on the list but off the cards, and the single
    // notch goes upwards.
    wheelOver(view->viewport(), QPoint(10, 10), -1);
    EXPECT_LT(bar->value(), afterIntro) << "and back up, beside the cards";

    bar->setValue(bar->maximum());
    const QModelIndex last = view->model()->index(30, 0);
    // Confirms that row 30 really is the last person added before the position of that card is
    // judged.
    ASSERT_EQ(view->staffModel()->userAt(30)->id, staff.back().id);
    const QRect lastCard = drawn(screen.get(), last).card;
    // Viewport positions shift with the list's place on the page, so they are mapped to the screen
    // before being compared with the button.
    const QPoint lastBottom = view->viewport()->mapTo(screen.get(), lastCard.bottomLeft());
    auto* add = screen->findChild<QAbstractButton*>("addStaffButton");
    EXPECT_LT(lastBottom.y(), add->geometry().top()) << "the add button leaves the last card free";
    // The card's lower edge must also lie within the viewport, so at the end of the scroll range
    // the last card is visible down to its bottom.
    EXPECT_LE(view->viewport()->mapTo(screen.get(), lastCard.topLeft()).y() + lastCard.height(),
              view->viewport()->mapTo(screen.get(), QPoint(0, view->viewport()->height())).y());

    // Fewer cards than the page holds: nothing to scroll.
    auto few = std::make_unique<StaffScreen>(app.container);
    // Tall enough for all 31 cards at once; a scroll range left here would mean the space kept for
    // the add button is added where it is not needed.
    few->resize(480, 4000);
    few->show();
    ASSERT_TRUE(pumpUntil([&] { return rowCount(few.get()) == 31; }));
    list(few.get())->doItemsLayout();
    EXPECT_EQ(list(few.get())->verticalScrollBar()->maximum(), 0);
}

} // namespace
