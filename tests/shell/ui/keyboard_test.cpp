// What a person at the keyboard meets: where the cursor starts, where it goes after a refusal,
// and Escape on the pages opened from More and in every dialog.

#include "database/settings_store.h"
#include "shell/settings_providers.h"
#include "shell/ui/country_currency_picker.h"
#include "shell/ui/country_currency_section.h"
#include "kit/navigator.h"
#include "shell/ui/more_menu.h"
#include "shell/ui/order_stages_screen.h"
#include "shell/ui/order_types_section.h"
#include "shell/ui/setup_screen.h"
#include "shell/ui/shell_screens.h"
#include "shell/ui/staff_screen.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace vp;
using test::pumpUntil;

// Shows a window and waits until it has the keyboard, as a person's window has. Activations
// still on their way (of the window behind a dialog) are let through first.
void showActive(QWidget& window)
{
    window.show();
    test::pumpEvents(20);
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
}

// Escape as the keyboard sends it: to the widget with the focus, else the window.
void pressEscape(QWidget& window)
{
    // The focus widget belongs to the whole application, so the argument matters only when nothing
    // has the focus. Make the intended window active first, or the key goes to a widget elsewhere.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, Qt::Key_Escape);
}

// The screen is built from app.container, so app is declared before it: members are built in that
// order and destroyed in reverse, which takes the screen down while the container still exists.
class SetupKeyboard : public ::testing::Test {
protected:
    QLineEdit* field(const char* name) { return screen->findChild<QLineEdit*>(name); }

    test::AppFixture app;
    std::unique_ptr<shell::ui::SetupScreen> screen = std::make_unique<shell::ui::SetupScreen>(app.container);
};

TEST_F(SetupKeyboard, TheCursorStartsInTheShopName)
{
    showActive(*screen);
    EXPECT_EQ(QApplication::focusWidget(), field("shopName"));
    QTest::keyClicks(QApplication::focusWidget(), "Clean Corner");
    EXPECT_EQ(field("shopName")->text(), "Clean Corner");
}

TEST_F(SetupKeyboard, TabWalksTheFormTopToBottom)
{
    screen->resize(480, 1000);
    showActive(*screen);
    // What the page shows that Tab can reach, from the top of the page down.
    std::vector<QWidget*> shown;
    // The policy is tested as a bit because Qt::StrongFocus contains Qt::TabFocus. A widget with a
    // focus proxy passes the focus on, so it would be expected here yet not turn up as the focus
    // widget.
    for (QWidget* w : screen->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            shown.push_back(w);
    const auto top = [&](QWidget* w) { return w->mapTo(screen.get(), QPoint(0, 0)); };
    // Rows first, then left to right: (240, 200) comes after (10, 200) and before (10, 260). Equal
    // positions keep the order findChildren gave them.
    std::stable_sort(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) {
        return top(a).y() != top(b).y() ? top(a).y() < top(b).y() : top(a).x() < top(b).x();
    });
    const auto names = [](const std::vector<QWidget*>& ws) {
        std::vector<std::string> out;
        for (QWidget* w : ws)
            out.push_back(w->objectName().toStdString());
        return out;
    };
    const auto start = std::find(shown.begin(), shown.end(), field("shopName"));
    ASSERT_NE(start, shown.end());
    const std::vector<QWidget*> expected(start, shown.end());
    ASSERT_GE(expected.size(), 7u) << "the fields, the picker and the button";

    // The starting widget counts as the first stop, so seven expected widgets take six Tabs.
    // Stopping at that count ends the loop even when Tab goes round in a circle or stays put.
    std::vector<QWidget*> walked{QApplication::focusWidget()};
    while (walked.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(names(walked), names(expected));
    // The owner's name, then the PINs, come after the shop's country and currency, as shown.
    const auto at = [&](const char* name) {
        // Position in the walk; a name that was not visited gives walked.size(), one past the last
        // position.
        return std::find_if(walked.begin(), walked.end(), [&](QWidget* w) { return w->objectName() == name; }) -
               walked.begin();
    };
    EXPECT_LT(at("shopName"), at("countryBox"));
    EXPECT_LT(at("currencyBox"), at("ownerName"));
    // From the owner's name on, nothing may stand between the fields, hence the exact steps of
    // one; the two checks before leave room for other controls.
    EXPECT_EQ(at("pin"), at("ownerName") + 1);
    EXPECT_EQ(at("pinRepeat"), at("pin") + 1);
    EXPECT_EQ(at("startButton"), at("pinRepeat") + 1);
}

TEST_F(SetupKeyboard, AfterARefusalTheCursorGoesToTheFirstFieldInError)
{
    showActive(*screen);
    // Each row mends what the row before was refused for, so the first error moves down the form.
    // The first has several fields wrong at once and must stop at shopName; a lone space does not
    // count as an owner's name; 12345678 is refused although both entries match; 1234 and 1235
    // differ, which is the repeat's error.
    const struct {
        QString shop, owner, pin, repeat;
        const char* expected;
    } cases[] = {
        {"", "", "12", "", "shopName"},
        {"Shop", " ", "12", "", "ownerName"},
        {"Shop", "Ada", "12345678", "12345678", "pin"},
        {"Shop", "Ada", "1234", "1235", "pinRepeat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        field("shopName")->setText(c.shop);
        field("ownerName")->setText(c.owner);
        field("pin")->setText(c.pin);
        field("pinRepeat")->setText(c.repeat);
        // Submitting from another field with Enter, as the keyboard does.
        field("pinRepeat")->setFocus();
        QTest::keyClick(field("pinRepeat"), Qt::Key_Return);
        test::pumpEvents(20);
        EXPECT_EQ(QApplication::focusWidget(), field(c.expected));
        EXPECT_FALSE(screen->busy());
    }
}

// nav is declared after app and screens because its pages are built from them and must go first on
// destruction. menu is a plain pointer to the root page, for lookups and comparisons, and the
// fixture does not delete it.
class EscapeKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = app.addUser("Ada", "owner", "2580");
        app.signIn(owner);
        shell::ui::registerShellScreens(screens);
        menu = new shell::ui::MoreMenu(app.container, owner, screens);
        nav.replaceRoot(menu);
        nav.resize(800, 900);
        showActive(nav);
    }

    // Opens a dialog over a page pushed on the navigator, gives it the keyboard, presses
    // Escape there and tells whether it was rejected, leaving the page in place.
    void expectEscapeRejects(const std::function<QDialog*(QWidget* page)>& open)
    {
        // A page above the menu makes a leaking Escape visible: if the key also reached the
        // navigator, this page would be popped and current() would no longer return it.
        auto* page = new QWidget;
        nav.push(page);
        QPointer<QDialog> dialog = open(page);
        ASSERT_NE(dialog, nullptr);
        // -1 stands for not finished, as QDialog uses 0 for Rejected and 1 for Accepted. The
        // signal is connected before the key is sent, so a dialog that finishes inside the key
        // event is still seen.
        int result = -1;
        QObject::connect(dialog, &QDialog::finished, [&result](int r) { result = r; });
        showActive(*dialog);
        pressEscape(*dialog);
        EXPECT_TRUE(pumpUntil([&] { return result != -1; }));
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(nav.current(), page) << "Escape in a dialog closes the dialog only";
        nav.pop();
        activate();
    }

    void activate()
    {
        nav.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
    }

    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    shell::ui::ScreenRegistry screens;
    kit::Navigator nav;
    db::User owner;
    shell::ui::MoreMenu* menu = nullptr;
};

TEST_F(EscapeKey, ClosesEachPageOpenedFromMoreAsItsBackArrowDoes)
{
    for (const auto& entry : screens.moreEntriesFor(owner)) {
        SCOPED_TRACE(entry.title);
        auto* button = menu->findChild<QPushButton*>(QString::fromStdString("entry_" + entry.title));
        ASSERT_NE(button, nullptr);

        button->click();
        ASSERT_EQ(nav.depth(), 2);
        QPointer<QWidget> page = nav.current();
        test::pumpEvents(20);
        pressEscape(nav);
        EXPECT_EQ(nav.depth(), 1);
        EXPECT_EQ(nav.current(), menu);

        button->click();
        ASSERT_EQ(nav.depth(), 2);
        auto* back = nav.current()->findChild<QToolButton*>("backButton");
        ASSERT_NE(back, nullptr);
        back->click();
        EXPECT_EQ(nav.depth(), 1);
        EXPECT_EQ(nav.current(), menu);
    }
}

TEST_F(EscapeKey, APageOpenedFromMoreTakesTheKeyboardWithoutMarkingItsBackArrow)
{
    for (const auto& entry : screens.moreEntriesFor(owner)) {
        SCOPED_TRACE(entry.title);
        auto* button = menu->findChild<QPushButton*>(QString::fromStdString("entry_" + entry.title));
        ASSERT_NE(button, nullptr);
        // A click gives the entry the focus first, as the mouse does.
        button->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);

        button->click();
        test::pumpEvents(20);
        QWidget* page = nav.current();
        auto* back = page->findChild<QToolButton*>("backButton");
        ASSERT_NE(back, nullptr);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // isAncestorOf is false for the widget itself, so the page holding the focus is tested
        // apart.
        EXPECT_TRUE(focus == page || page->isAncestorOf(focus)) << "the keyboard is on the page";
        EXPECT_NE(focus, back) << "the back arrow would show its focus circle as if hovered";

        // Tab still reaches the page's controls, the back arrow first.
        QTest::keyClick(focus, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), back);

        pressEscape(nav);
        test::pumpEvents(20);
        EXPECT_EQ(nav.current(), menu);
        EXPECT_EQ(QApplication::focusWidget(), button) << "the keyboard returns to the entry that opened the page";
    }
}

TEST_F(EscapeKey, OnTheFirstPageItIsLeftToThePage)
{
    int escapes = 0;
    struct Recorder : QWidget {
        int* count;
        explicit Recorder(int* c) : count(c) { setFocusPolicy(Qt::StrongFocus); }
        void keyPressEvent(QKeyEvent* e) override
        {
            if (e->key() == Qt::Key_Escape)
                ++*count;
        }
    };
    auto* first = new Recorder(&escapes);
    // The recorder becomes the root in the menu's place, so there is no page to go back to and the
    // menu pointer is left alone from here.
    nav.replaceRoot(first);
    first->setFocus();
    pressEscape(nav);
    EXPECT_EQ(escapes, 1) << "the lock screen gets its Escape";
    EXPECT_EQ(nav.current(), first);
}

TEST_F(EscapeKey, RejectsTheStaffDialog)
{
    expectEscapeRejects([&](QWidget* page) { return shell::ui::openStaffDialog(page, app.container, std::nullopt); });
}

TEST_F(EscapeKey, RejectsTheStageNameDialog)
{
    // Two layers: the outer one tells whether the callback ran, the inner one whether it brought a
    // name. Assigning an empty name still sets the outer, so a callback that came with nothing
    // differs from one that never came.
    std::optional<std::optional<std::string>> given;
    expectEscapeRejects([&](QWidget* page) {
        return shell::ui::showStageNameDialog(page, "Add a stage", "Ironing",
                                              [&](std::optional<std::string> name) { given = name; });
    });
    ASSERT_TRUE(given.has_value());
    EXPECT_FALSE(given->has_value()) << "no name comes back";
}

TEST_F(EscapeKey, RejectsTheOrderTypeDialog)
{
    std::optional<std::optional<shell::OrderType>> given;
    expectEscapeRejects([&](QWidget* page) {
        return shell::ui::showOrderTypeDialog(page, std::nullopt,
                                              [&](std::optional<shell::OrderType> type) { given = type; });
    });
    ASSERT_TRUE(given.has_value());
    EXPECT_FALSE(given->has_value());
}

TEST_F(EscapeKey, RejectsTheCurrencyQuestionAndKeepsTheCurrency)
{
    // Stored before the section is built, and waited for, so it starts from the naira and picking
    // the euro is a change.
    app.query<int>([](sql::Connection& c) {
        db::writeSetting(c, "shop_country", "NG");
        db::writeSetting(c, "shop_currency", "NGN");
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] { return app.container.read(shell::settingsProvider).hasValue(); }));
    auto* section = new shell::ui::CountryCurrencySection(app.container);
    nav.push(section);
    auto* box = section->picker()->currencyBox();
    // Looked up by its label, so the place of the euro in the list does not matter; findText gives
    // -1 when it is absent.
    const int euro = box->findText(QString::fromStdString(shell::currencyLabel(shell::findCurrency("EUR"))));
    ASSERT_GE(euro, 0);
    box->setCurrentIndex(euro);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test sends it.
    emit box->activated(euro);
    ASSERT_TRUE(pumpUntil([&] { return section->question() != nullptr; }));
    showActive(*section->question());
    pressEscape(*section->question());
    EXPECT_TRUE(pumpUntil([&] { return section->question() == nullptr; }));
    EXPECT_EQ(nav.current(), section);
    // A write that should not happen cannot be waited for, so events run a while before the stored
    // value is read.
    test::pumpEvents(50);
    EXPECT_EQ(app.query<std::optional<std::string>>(
                  [](sql::Connection& c) { return db::readSetting(c, "shop_currency"); }),
              "NGN");
}

} // namespace
