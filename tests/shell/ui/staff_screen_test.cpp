#include "shell/ui/staff_screen.h"
#include "shell/permissions.h"
#include "shell/ui/kit/navigator.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

using vp::db::User;
using vp::shell::ui::StaffDialog;
using vp::shell::ui::StaffScreen;
using vp::test::pumpUntil;

const std::string kPin = "PIN must be 4 to 6 digits";
const std::string kOwner = "There must be at least one active owner";

class StaffScreenUi : public ::testing::Test {
protected:
    std::unique_ptr<StaffScreen> openScreen()
    {
        auto s = std::make_unique<StaffScreen>(app.container);
        s->resize(480, 640);
        s->show();
        return s;
    }
    static QList<QAbstractButton*> cards(QWidget* screen)
    {
        return screen->findChildren<QAbstractButton*>("staffCard");
    }
    static QAbstractButton* cardOf(QWidget* screen, const User& user)
    {
        for (auto* card : cards(screen))
            if (card->property("userId").toString().toStdString() == user.id)
                return card;
        return nullptr;
    }
    static StaffDialog* dialogOf(QWidget* screen) { return screen->findChild<StaffDialog*>("staffDialog"); }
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
    app.addUser("<b>Ben</b>", "manager", "1111", /*active=*/false);
    app.addUser("Cy", "Head washer", "2222");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 3; }));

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
    const auto shownCards = cards(screen.get());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto* card = shownCards[static_cast<int>(i)];
        auto* name = card->findChild<QLabel*>("staffName");
        EXPECT_EQ(name->text(), expected[i].name);
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(card->findChild<QLabel*>("staffRole")->text(), expected[i].role);
        EXPECT_EQ(card->findChild<QLabel*>("staffYou") != nullptr, expected[i].you) << i;
        EXPECT_EQ(card->findChild<QWidget*>("staffEditIcon") != nullptr, !expected[i].you) << i;
    }

    app.addUser("Dee", "cashier", "3333");
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 4; })) << "the list follows the table";
}

TEST_F(StaffScreenUi, AddingKeepsTheInputOnARefusalAndClosesWhenSaved)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 1; }));

    screen->findChild<QAbstractButton*>("addStaffButton")->click();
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
    EXPECT_EQ(pin->displayText(), QString::fromUtf8("\u2022\u2022"));
    dialog->findChild<QAbstractButton*>("roleManager")->click();
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text().toStdString(), kPin);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(name->text(), "Eve");
    EXPECT_EQ(pin->text(), "12");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("roleManager")->isChecked());
    EXPECT_EQ(userCount(), 1);

    pin->setText("5555");
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 2; }));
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
    ASSERT_TRUE(pumpUntil([&] { return cardOf(screen.get(), ada) != nullptr; }));

    cardOf(screen.get(), ada)->click();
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
    active->click();
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text().toStdString(), kOwner);
    EXPECT_EQ(stored(ada), ada);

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
    app.signIn(mo);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return cardOf(screen.get(), cy) != nullptr; }));

    cardOf(screen.get(), cy)->click();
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
    vp::test::pumpEvents(50);
    EXPECT_EQ(stored(cy), cy);
}

TEST_F(StaffScreenUi, BackLeavesThePageAndItsDialog)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    vp::kit::Navigator nav;
    nav.push(new QWidget);
    auto* screen = new StaffScreen(app.container);
    nav.push(screen);
    nav.show();
    QPointer<QWidget> page = screen;
    ASSERT_TRUE(pumpUntil([&] { return cardOf(screen, ada) != nullptr; }));
    cardOf(screen, ada)->click();
    QPointer<StaffDialog> dialog = dialogOf(screen);
    ASSERT_TRUE(dialog);

    screen->findChild<QAbstractButton*>("backButton")->click();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_FALSE(dialog && dialog->isVisible());
    // Without a running event loop, deferred deletions wait for an explicit turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    EXPECT_FALSE(dialog);
}

} // namespace
