/*
 * Drives the dialogs of the price list by typing, clicking, dragging and pressing Enter or Escape,
 * and checks the answer each one gives. The show functions return the open dialog at once and
 * report through a callback later; Answers keeps the number of calls and the last answer. Widgets
 * are found by their object names, so the tests break when a name changes. The fixture sets the
 * currency to NGN and holds the window the dialogs open on. One test stands outside the fixture
 * and covers the short codes made for services.
 */
#include "pricing/ui/garment_type_dialog.h"
#include "pricing/ui/price_dialog.h"
#include "pricing/ui/price_list_spreadsheet.h"
#include "pricing/ui/reorder_dialog.h"
#include "pricing/ui/service_dialog.h"
#include "pricing/service_tag_code.h"
#include "pricing/ui/speed_and_discount_dialogs.h"
#include "pricing/speed_and_discount_writes.h"
#include "kit/segment_button.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/segment_button.h"
#include "kit/switch.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vp::pricing::ui {
namespace {

using test::pumpEvents;
using Texts = std::vector<std::string>;

class PriceListDialogs : public ::testing::Test {
protected:
    PriceListDialogs() { shell::setCurrentCurrency(shell::findCurrency("NGN")); }

    // Gives null when the dialog has no such widget, which some tests use to show that a button is
    // absent. field() passes the null on, so the names given to it and to type() must exist.
    template <class T = QWidget>
    T* child(QDialog* d, const char* name)
    {
        return d->findChild<T*>(name);
    }
    QLineEdit* field(QDialog* d, const char* name) { return child<QLineEdit>(d, name); }
    void click(QDialog* d, const char* name)
    {
        // ASSERT_NE leaves this helper only, and the test itself goes on, marked as failed.
        // Handling events afterwards lets a dialog finish closing, so after a click that saves, a
        // plain pointer to the dialog should no longer be used.
        auto* b = child<QAbstractButton>(d, name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        pumpEvents(10);
    }
    void type(QDialog* d, const char* name, const QString& text)
    {
        auto* f = field(d, name);
        // Selecting everything first makes the typing replace what the field holds, where key
        // clicks alone would add to it.
        f->selectAll();
        QTest::keyClicks(f, text);
    }
    Texts visibleTexts(QDialog* d, const char* name)
    {
        // isVisibleTo(d) asks whether a label would show if the dialog did, so hidden lines are
        // left out even while the dialog itself is not on screen. The order in which the labels
        // are found is kept, and the tests compare it too.
        Texts out;
        for (auto* l : d->findChildren<QLabel*>(name))
            if (l->isVisibleTo(d))
                out.push_back(l->text().toStdString());
        return out;
    }
    void expectLaidOut(QDialog* d, const std::string& shot)
    {
        // Events come first because layouts are brought up to date while they are handled;
        // measuring earlier could judge old sizes. A failure prints the clipped texts.
        pumpEvents(10);
        EXPECT_TRUE(test::clippedTexts(d).empty()) << ::testing::PrintToString(test::clippedTexts(d));
        test::saveShot(d, shot);
    }

    // Members are built in this order and destroyed in reverse, so the host window goes before
    // this one does. Both are there before the constructor's body changes the currency.
    test::KeepCurrencyAndCountry keep;
    test::DialogHost host;
};

// The hours and the hidden flag keep their defaults, which gives a visible speed without a time
// range.
shell::SpeedOption speed(std::string id, std::string name, std::int64_t percent)
{
    shell::SpeedOption o;
    o.id = std::move(id);
    o.name = std::move(name);
    o.percent = percent;
    return o;
}

const shell::SpeedOptions kTwoSpeeds{speed("express", "Express", 50), speed("speed_1", "Same day", 100)};

// A first price has no preview lines under the field: a title that wraps must still get its
// whole height.
TEST_F(PriceListDialogs, AFirstPricesLongTitleIsShownWhole)
{
    test::Answers<PriceAnswer> answers;
    auto* d = showPriceDialog(&host.window, priceDialogTitle("Bedsheet (double, heavy)", "Wash & Fold", true), "",
                              kTwoSpeeds, false, answers.callback());
    test::pumpEvents(10);
    auto* title = d->findChild<QLabel*>("dialogTitle");
    ASSERT_NE(title, nullptr);
    // heightForWidth() is the height the text needs at the title's present width. More than one
    // line of the font proves that the title wraps; if it did not, the next check would say
    // nothing about long titles.
    EXPECT_GT(title->heightForWidth(title->width()), title->fontMetrics().height()) << "the title wraps";
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    EXPECT_TRUE(test::clippedTexts(d).empty());
    d->reject();
}

TEST_F(PriceListDialogs, PriceEditorPreviewsEverySpeedAsTyped)
{
    test::Answers<PriceAnswer> answers;
    // The empty text means there is no price so far, and false leaves out the button that
    // withdraws a price.
    auto* d = showPriceDialog(&host.window, priceDialogTitle("Duvet", "Wash", true), "", kTwoSpeeds, false,
                              answers.callback());
    EXPECT_EQ(d->windowTitle().toStdString(), "Duvet \u00b7 Wash (per kg)");
    EXPECT_EQ(d->focusWidget(), field(d, "priceField"));
    EXPECT_EQ(child(d, "notOfferedButton"), nullptr);
    EXPECT_TRUE(visibleTexts(d, "pricePreview").empty());

    QTest::keyClicks(field(d, "priceField"), "700");
    // The lines follow the field as it changes, before anything is saved: 700 and 50% more is
    // 1050, 700 and 100% more is 1400.
    EXPECT_EQ(visibleTexts(d, "pricePreview"),
              (Texts{"Express (+50%): " + shell::formatMoney(1050), "Same day (+100%): " + shell::formatMoney(1400)}));
    expectLaidOut(d, "price_dialog");

    // Text without digits is no amount: no lines.
    field(d, "priceField")->clear();
    QTest::keyClicks(field(d, "priceField"), "abc");
    EXPECT_TRUE(visibleTexts(d, "pricePreview").empty());
    field(d, "priceField")->clear();
    QTest::keyClicks(field(d, "priceField"), "700");

    // Enter in the field saves.
    QTest::keyClick(field(d, "priceField"), Qt::Key_Return);
    pumpEvents(10);
    ASSERT_EQ(answers.calls, 1);
    // The answer carries the field's text and not an amount, so turning it into one is left to
    // whoever receives it.
    EXPECT_EQ(answers.last, (PriceAnswer{PriceAnswer::Action::save, "700"}));
}

TEST_F(PriceListDialogs, PriceEditorOffersNotOfferedOnlyForALivePrice)
{
    test::Answers<PriceAnswer> answers;
    // The second text fills the field, and true brings the button that withdraws the price. With
    // an empty list of speeds there is nothing to preview, although the field holds an amount.
    auto* d = showPriceDialog(&host.window, "Shirt \u00b7 Wash", shell::amountInputText(700), {}, true,
                              answers.callback());
    EXPECT_EQ(field(d, "priceField")->text().toStdString(), shell::amountInputText(700));
    // No visible option: no preview at all.
    EXPECT_TRUE(visibleTexts(d, "pricePreview").empty());
    expectLaidOut(d, "price_dialog_offered");
    click(d, "notOfferedButton");
    ASSERT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.last->action, PriceAnswer::Action::remove);
}

TEST_F(PriceListDialogs, EscapeClosesEachDialogWithNoAnswer)
{
    struct Case {
        const char* name;
        std::function<QDialog*(std::function<void()>)> open;
    };
    // For the price dialog any call counts as closed. The others count only an empty answer, so a
    // dialog that saved on Escape would leave closed at 0 and fail.
    const std::vector<Case> cases = {
        {"price", [&](auto done) { return showPriceDialog(&host.window, "T", "5", kTwoSpeeds, true, [done](auto) { done(); }); }},
        {"service", [&](auto done) { return showServiceDialog(&host.window, std::nullopt, [done](auto a) { if (!a) done(); }); }},
        {"speed", [&](auto done) { return showSpeedOptionDialog(&host.window, std::nullopt, [done](auto a) { if (!a) done(); }); }},
        {"discount", [&](auto done) { return showDiscountPresetDialog(&host.window, std::nullopt, [done](auto a) { if (!a) done(); }); }},
        {"reorder", [&](auto done) { return showReorderDialog(&host.window, "Order", {{"a", "A"}}, [done](auto a) { if (!a) done(); }); }},
        {"item", [&](auto done) { return showGarmentTypeDialog(&host.window, {}, {}, [done](auto a) { if (!a) done(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int closed = 0;
        // A QPointer turns null when its dialog is deleted, so the last check holds whether
        // closing hides the dialog or deletes it. The callback refers to closed, which therefore
        // has to outlive the dialog's answer.
        QPointer<QDialog> d = c.open([&] { ++closed; });
        pumpEvents(10);
        ASSERT_TRUE(d->isVisible());
        // The key goes to the focused field where there is one, as it would from a real keyboard.
        // A field that kept Escape to itself would leave the dialog open and fail the case.
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d.data(), Qt::Key_Escape);
        pumpEvents(10);
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(!d || !d->isVisible());
    }
}

TEST_F(PriceListDialogs, ServiceEditorStartsFromTheServiceOrTheDefaults)
{
    test::Answers<ServiceAnswer> answers;
    // No service means a new one: the hours start at 48 and 24, and there is nothing stored that a
    // remove button could act on.
    auto* d = showServiceDialog(&host.window, std::nullopt, answers.callback());
    EXPECT_EQ(d->windowTitle().toStdString(), "New service (e.g. Starch & Iron)");
    EXPECT_EQ(d->focusWidget(), field(d, "serviceName"));
    EXPECT_EQ(field(d, "normalHours")->text().toStdString(), "48");
    EXPECT_EQ(field(d, "expressHours")->text().toStdString(), "24");
    EXPECT_EQ(child(d, "removeButton"), nullptr);
    expectLaidOut(d, "service_dialog_new");

    // Each word gets its capital from the field itself, before any save.
    QTest::keyClicks(field(d, "serviceName"), "starch and iron");
    EXPECT_EQ(field(d, "serviceName")->text().toStdString(), "Starch And Iron");
    // Capitals, and never more than four.
    QTest::keyClicks(field(d, "shortCode"), "si2xy");
    EXPECT_EQ(field(d, "shortCode")->text().toStdString(), "SI2X");
    field(d, "normalHours")->clear();
    click(d, "saveButton");
    ASSERT_EQ(answers.calls, 1);
    // After the action come the name, the normal hours, the express hours and the short code. The
    // cleared hours come back as an empty text and not as the 48 the dialog began with, so the
    // receiver has to deal with a missing number.
    EXPECT_EQ(answers.last, (ServiceAnswer{ServiceAnswer::Action::save, "Starch And Iron", "", "24", "SI2X"}));
}

TEST_F(PriceListDialogs, ServiceEditorOfAStoredServiceOffersRemove)
{
    db::Service service{};
    service.id = "dry";
    service.name = "Dry Clean";
    service.turnaroundHours = 72;
    service.expressHours = 12;
    test::Answers<ServiceAnswer> answers;
    // No short code was set on the service, so the field can only hint at the one made from the
    // name.
    auto* d = showServiceDialog(&host.window, service, answers.callback());
    EXPECT_EQ(d->windowTitle().toStdString(), "Edit Dry Clean");
    EXPECT_EQ(field(d, "normalHours")->text().toStdString(), "72");
    EXPECT_EQ(field(d, "expressHours")->text().toStdString(), "12");
    // The hint is the code the initials give.
    EXPECT_EQ(field(d, "shortCode")->placeholderText().toStdString(), "DC");
    expectLaidOut(d, "service_dialog_edit");
    click(d, "removeButton");
    ASSERT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.last->action, ServiceAnswer::Action::remove);
}

// A code that is set wins, trimmed and in capitals, and one of blanks counts as not set. Otherwise
// the first letter or digit of each word is taken, up to four, with spaces, slashes and hyphens
// between words: wash & iron/fold-press extra gives WIFP, without the E. A name that yields no
// initials comes back as it is.
TEST(ServiceTagCode, ShortCodeElseInitialsElseTheName)
{
    struct Case {
        std::string name;
        std::optional<std::string> code;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{"Dry Clean", std::nullopt, "DC"},
                                           {"Dry Clean", " wi ", "WI"},
                                           {"Dry Clean", "   ", "DC"},
                                           {"wash & iron/fold-press extra", std::nullopt, "WIFP"},
                                           {"&&", std::nullopt, "&&"},
                                           {"2-hour press", std::nullopt, "2HP"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serviceTagCode(c.name, c.code), c.expected);
    }
}

TEST_F(PriceListDialogs, SpeedOptionEditorShowsTheFirstFailedCheck)
{
    struct Case {
        QString name, percent, from, to;
        std::optional<std::string> error; // none: it closes
    };
    // The extra percent may be 0 and may be 1000, while -1 and 1001 are refused with the same
    // message as an empty field. Fewest hours without a most are refused, but 12 to 12 passes.
    // Letters typed for the fewest hours do not stop the save.
    const std::vector<Case> cases = {
        {"", "50", "", "", "Give it a name"},
        {"Rush", "", "", "", "Enter the extra % (e.g. 50)"},
        {"Rush", "1001", "", "", "Enter the extra % (e.g. 50)"},
        {"Rush", "-1", "", "", "Enter the extra % (e.g. 50)"},
        {"Rush", "50", "6", "", "Enter the most hours too"},
        {"Rush", "50", "12", "6", "The fewest hours must be less than the most"},
        {"Rush", "0", "12", "12", std::nullopt},
        {"Rush", "1000", "ab", "8", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.percent.toStdString() + " " + c.from.toStdString() + "-" +
                     c.to.toStdString());
        test::Answers<shell::SpeedOption> answers;
        QPointer<QDialog> d = showSpeedOptionDialog(&host.window, std::nullopt, answers.callback());
        EXPECT_EQ(d->focusWidget(), field(d, "speedName"));
        QTest::keyClicks(field(d, "speedName"), c.name);
        QTest::keyClicks(field(d, "speedPercent"), c.percent);
        QTest::keyClicks(field(d, "speedFrom"), c.from);
        QTest::keyClicks(field(d, "speedTo"), c.to);
        click(d, "saveButton");
        if (c.error) {
            EXPECT_EQ(answers.calls, 0);
            // Compared with a list of one, so exactly one message may be showing.
            EXPECT_EQ(visibleTexts(d, "speedError"), Texts{*c.error});
            if (c.name.isEmpty())
                expectLaidOut(d, "speed_option_dialog_error");
            d->reject();
            pumpEvents(5);
        } else {
            ASSERT_EQ(answers.calls, 1);
            EXPECT_EQ(answers.last->name, "Rush");
            // A new option leaves the dialog without an id, so the receiver has to give it one.
            EXPECT_TRUE(answers.last->id.empty());
            EXPECT_FALSE(answers.last->hidden);
        }
    }
}

TEST_F(PriceListDialogs, SpeedOptionEditorKeepsTheIdAndRemovesAsTheHiddenCopy)
{
    const shell::SpeedOption express{.id = "express", .name = "Express", .percent = 50, .min = 6, .max = 12};
    test::Answers<shell::SpeedOption> answers;
    auto* d = showSpeedOptionDialog(&host.window, express, answers.callback());
    EXPECT_EQ(d->windowTitle().toStdString(), "Express option");
    EXPECT_EQ(field(d, "speedFrom")->text().toStdString(), "6");
    EXPECT_EQ(field(d, "speedTo")->text().toStdString(), "12");
    expectLaidOut(d, "speed_option_dialog_edit");
    type(d, "speedPercent", "60");
    click(d, "saveButton");
    ASSERT_EQ(answers.calls, 1);
    // Only the percent was edited. The id, the name and both hours must come back as they went in,
    // so that the receiver can tell which option was changed.
    EXPECT_EQ(answers.last, (shell::SpeedOption{.id = "express", .name = "Express", .percent = 60, .min = 6, .max = 12}));

    test::Answers<shell::SpeedOption> removed;
    auto* again = showSpeedOptionDialog(&host.window, express, removed.callback());
    click(again, "removeButton");
    ASSERT_EQ(removed.calls, 1);
    // Removing has no action of its own here, unlike in the price and service dialogs. The answer
    // comes through the same callback as a save, and it is the option's hidden copy.
    EXPECT_EQ(removed.last, express.hiddenCopy());
}

TEST_F(PriceListDialogs, DiscountEditorRefusesSilentlyAndSwitchesKind)
{
    struct Case {
        QString name;
        bool amount;
        QString value;
        std::optional<DiscountPreset> made;
    };
    // made is the preset to expect, or none where Save must do nothing. 100 is still a percent, 0
    // and 101 are refused, and so is a name of blanks. A preset carries either a percent or an
    // amount and leaves the other empty.
    const std::vector<Case> cases = {
        {"Staff", false, "100", DiscountPreset{"Staff", 100, std::nullopt}},
        {"Staff", false, "101", std::nullopt},
        {"  ", false, "10", std::nullopt},
        {"Staff", false, "0", std::nullopt},
        {"Staff", true, "12.50", DiscountPreset{"Staff", std::nullopt, 1250}},
    };
    // The currency is set for each case before its dialog opens, so no case depends on what the
    // one before it left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.value.toStdString());
        // Amounts in a currency of two decimals: 12.50 is 1250 minor units.
        shell::setCurrentCurrency(shell::findCurrency(c.amount ? "GHS" : "NGN"));
        test::Answers<DiscountPreset> answers;
        QPointer<QDialog> d = showDiscountPresetDialog(&host.window, std::nullopt, answers.callback());
        EXPECT_EQ(d->focusWidget(), field(d, "discountName"));
        EXPECT_EQ(d->findChild<QLabel*>("discountValueCaption")->text().toStdString(), "Percent off");
        QTest::keyClicks(field(d, "discountName"), c.name);
        if (c.amount) {
            // The kind is switched before the value is typed, and the caption changes with it.
            click(d, "amountKind");
            EXPECT_EQ(d->findChild<QLabel*>("discountValueCaption")->text().toStdString(), "Amount off");
            expectLaidOut(d, "discount_dialog_amount");
        }
        QTest::keyClicks(field(d, "discountValue"), c.value);
        click(d, "saveButton");
        EXPECT_EQ(answers.calls, c.made ? 1 : 0);
        EXPECT_EQ(answers.last, c.made);
        // A refused dialog is still open and has to be closed here, while a saved one may already
        // be gone, hence the test of d. This comes after the checks above, so whatever closing
        // answers is not compared.
        if (d && d->isVisible())
            d->reject();
        pumpEvents(5);
    }
}

TEST_F(PriceListDialogs, DiscountEditorSaysWhenTheValueIsNoNumberAndKeepsWhatWasTyped)
{
    struct Case {
        bool amount;
        QString value;
        std::string message;
    };
    // Each value holds digits that a lenient reading would accept: 1O is a one and the letter O,
    // and could pass for 1. Percent and amount each have a message of their own.
    const std::vector<Case> cases = {
        {false, "1O", std::string(kDiscountNeedsPercent)},
        {false, "VP:0001-1", std::string(kDiscountNeedsPercent)},
        {true, "1O0O", std::string(kDiscountNeedsAmount)},
        {true, "-100", std::string(kDiscountNeedsAmount)},
    };
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        test::Answers<DiscountPreset> answers;
        QPointer<QDialog> d = showDiscountPresetDialog(&host.window, std::nullopt, answers.callback());
        QTest::keyClicks(field(d, "discountName"), "Staff");
        if (c.amount)
            click(d, "amountKind");
        QTest::keyClicks(field(d, "discountValue"), c.value);
        auto* error = d->findChild<QLabel*>("discountValueError");
        ASSERT_NE(error, nullptr);
        // Typing a bad value says nothing yet; the message waits for Save.
        EXPECT_TRUE(error->isHidden());
        click(d, "saveButton");
        EXPECT_EQ(answers.calls, 0) << "never saved as the digits inside";
        ASSERT_TRUE(d && d->isVisible());
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(error->text().toStdString(), c.message);
        EXPECT_EQ(field(d, "discountValue")->text(), c.value);
        EXPECT_EQ(field(d, "discountName")->text(), "Staff");
        if (c.amount)
            expectLaidOut(d, "discount_dialog_refused");
        // Correcting the text takes the message away and saves.
        field(d, "discountValue")->setText("10");
        // The text was changed without key presses, for which QLineEdit emits textChanged but not
        // textEdited. The message therefore has to go on any change of the text, not only on typed
        // ones.
        EXPECT_TRUE(error->isHidden());
        click(d, "saveButton");
        EXPECT_EQ(answers.calls, 1);
        pumpEvents(5);
    }
}

TEST_F(PriceListDialogs, DiscountEditorOpensAnAmountPresetAsAmount)
{
    test::Answers<DiscountPreset> answers;
    // With the percent empty and 500 as the amount, the dialog has to choose the amount kind by
    // itself. The field shows those minor units as the text a person would type in the current
    // currency.
    auto* d = showDiscountPresetDialog(&host.window, DiscountPreset{"Staff", std::nullopt, 500}, answers.callback());
    EXPECT_EQ(d->windowTitle().toStdString(), "Edit discount");
    EXPECT_TRUE(child<kit::SegmentButton>(d, "amountKind")->selected());
    EXPECT_EQ(field(d, "discountValue")->text().toStdString(), shell::amountInputText(500));
    expectLaidOut(d, "discount_dialog_edit");
}

// Presses the handle of row `from` and lets go over the middle of row `to`.
void drag(ReorderList* list, std::size_t from, std::size_t to)
{
    QWidget* handle = list->rows()[from]->findChild<QWidget*>("dragHandle");
    // The events are built by hand and sent straight to the handle. While a button is held, Qt
    // keeps sending moves to the widget that was pressed, so the later points are in the handle's
    // own coordinates although they lie outside it.
    const QPoint start = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // Mapping a row's geometry from the list is right only while the rows are direct children of
    // the list. A point two pixels under the middle serves both directions: 0 to 2 puts the row
    // last, and 2 to 0 puts it first.
    const QPoint over = handle->mapFrom(list, list->rows()[to]->geometry().center() + QPoint(0, 2));
    // No button causes a move, so the first one given is NoButton, while the left button is in the
    // set held down. The release below is the other way round: the left button causes it and none
    // is held any more.
    QMouseEvent move(QEvent::MouseMove, over, handle->mapToGlobal(over), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, over, handle->mapToGlobal(over), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    pumpEvents(5);
}

TEST_F(PriceListDialogs, OrderDialogMovesRowsOnlyByTheirHandles)
{
    test::Answers<std::vector<std::string>> answers;
    auto* d = showReorderDialog(&host.window, "Order of services", {{"a", "A"}, {"b", "B"}, {"c", "C"}},
                                answers.callback());
    auto* list = d->findChild<ReorderList*>("reorderList");
    // The rows have their places only once the layout has run, and both drag() and the mapping
    // below read those places.
    pumpEvents(10);
    expectLaidOut(d, "reorder_dialog");

    // Pressing the name does not drag.
    QWidget* name = list->rows()[0]->findChild<QWidget*>("reorderName");
    // Makes the same movement as drag(), but starts on the label, so the order must not change.
    QTest::mousePress(name, Qt::LeftButton);
    QTest::mouseMove(name, name->mapFrom(list, list->rows()[2]->geometry().center()));
    QTest::mouseRelease(name, Qt::LeftButton);
    EXPECT_EQ(list->ids(), (Texts{"a", "b", "c"}));

    // Row 0 let go over row 2 lands after it: A goes last while B and C move up.
    drag(list, 0, 2);
    EXPECT_EQ(list->ids(), (Texts{"b", "c", "a"}));
    drag(list, 2, 0);
    EXPECT_EQ(list->ids(), (Texts{"a", "b", "c"}));
    drag(list, 0, 2);
    click(d, "saveButton");
    ASSERT_EQ(answers.calls, 1);
    // The answer lists the ids in the order the rows had at the save, here after the third drag.
    EXPECT_EQ(*answers.last, (Texts{"b", "c", "a"}));
}

TEST_F(PriceListDialogs, ItemDialogChipsFollowTheCategoryAndUnusedOnesCanGo)
{
    std::vector<std::vector<std::string>> stored;
    test::Answers<GarmentTypeAnswer> answers;
    // choices are the categories offered as chips, and inUse those that items already have. The
    // separate callback receives the remaining choices when one is removed, apart from the answer
    // given on Save.
    auto* d = showGarmentTypeDialog(
        &host.window,
        {.item = std::nullopt, .perKg = true, .choices = {"Clothes", "Kids", "Shoes"}, .inUse = {"Clothes"}},
        [&](const std::vector<std::string>& choices) { stored.push_back(choices); }, answers.callback());
    EXPECT_EQ(d->windowTitle().toStdString(), "New item");
    EXPECT_EQ(d->focusWidget(), field(d, "itemName"));
    EXPECT_TRUE(child<kit::SegmentButton>(d, "perKgKind")->isChecked());
    EXPECT_EQ(child<QLabel>(d, "unitNote")->text().toStdString(),
              "Staff weigh it and type the weight on each order. Its prices are per kg.");
    EXPECT_EQ(field(d, "itemCategory")->text().toStdString(), "Clothes");
    // Chips are told apart by their category property and not by their caption.
    const auto checkedChips = [&] {
        Texts out;
        for (auto* chip : d->findChildren<QPushButton*>("categoryChip"))
            if (chip->isChecked())
                out.push_back(chip->property("category").toString().toStdString());
        return out;
    };
    EXPECT_EQ(checkedChips(), Texts{"Clothes"});
    // Only the choices no item uses can be removed.
    Texts removable;
    for (auto* x : d->findChildren<QToolButton*>("removeCategoryButton"))
        removable.push_back(x->property("category").toString().toStdString());
    EXPECT_EQ(removable, (Texts{"Kids", "Shoes"}));
    expectLaidOut(d, "item_dialog_new");

    // The blanks do not keep the Kids chip from being checked, yet they are not taken off: the
    // answer further down holds the category just as it was typed.
    type(d, "itemCategory", " Kids ");
    EXPECT_EQ(checkedChips(), Texts{"Kids"});
    // The buttons are collected before the loop and Shoes is the last of them, so none is read
    // after the click, whatever that does to the chips.
    for (auto* x : d->findChildren<QToolButton*>("removeCategoryButton"))
        if (x->property("category").toString() == "Shoes")
            QTest::mouseClick(x, Qt::LeftButton);
    pumpEvents(10);
    // The removal is reported at once, before any save, and only one time.
    EXPECT_EQ(stored, (std::vector<Texts>{{"Clothes", "Kids"}}));

    // Save needs a name.
    click(d, "saveButton");
    // The dialog gave no answer and stays open, so the same one is filled in and saved below.
    EXPECT_EQ(answers.calls, 0);
    QTest::keyClicks(field(d, "itemName"), "duvet cover");
    click(d, "perPieceKind");
    EXPECT_EQ(child<QLabel>(d, "unitNote")->text().toStdString(), "Charged for each piece (e.g. per shirt).");
    click(d, "saveButton");
    ASSERT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.last->name, "Duvet Cover");
    EXPECT_EQ(answers.last->category, " Kids ");
    // It opened as an item by weight, and the later click on the other kind decides.
    EXPECT_FALSE(answers.last->perKg);
    EXPECT_EQ(answers.last->choices, (Texts{"Clothes", "Kids"}));
}

TEST_F(PriceListDialogs, ItemDialogOfAnItemUnderByWeightStartsOnClothes)
{
    db::GarmentType item{};
    item.id = "duvet";
    item.name = "Duvet";
    item.category = "By weight";
    item.perKg = true;
    test::Answers<GarmentTypeAnswer> answers;
    // The item's own perKg wins over the false beside it, so the weight kind is chosen. The field
    // shows Clothes in place of the stored By weight. No callback is given for removed categories,
    // which is enough here because none is removed.
    auto* d = showGarmentTypeDialog(&host.window, {.item = item, .perKg = false, .choices = {"Clothes"}, .inUse = {}}, {}, answers.callback());
    EXPECT_EQ(d->windowTitle().toStdString(), "Edit Duvet");
    EXPECT_EQ(field(d, "itemName")->text().toStdString(), "Duvet");
    EXPECT_EQ(field(d, "itemCategory")->text().toStdString(), "Clothes");
    EXPECT_TRUE(child<kit::SegmentButton>(d, "perKgKind")->isChecked());
    expectLaidOut(d, "item_dialog_edit");
}

TEST_F(PriceListDialogs, ImportPreviewOffersToRemoveWhatIsNotInTheFile)
{
    // Filled in by hand, without reading a file: one row, one changed price and one skipped line.
    // Coat is passed to the dialog separately, as a stored item that the file does not name.
    PriceListImport plan;
    plan.rows = {{.name = "Shirt", .category = "Clothes", .perKg = false, .servicePrices = {{"Wash", 800}}}};
    plan.serviceColumns = {"Wash"};
    plan.changedPrices = 1;
    plan.skipped = {"Row 3: \"Shirt\" is in the file twice; the first one is used."};
    db::GarmentType coat{};
    coat.id = "coat";
    coat.name = "Coat";
    test::Answers<bool> answers;
    auto* d = showPriceListImportDialog(&host.window, plan, {coat}, answers.callback());
    const auto lines = visibleTexts(d, "importLine");
    ASSERT_FALSE(lines.empty());
    // The last line depends on the switch. While it is off, items missing from the file stay, so
    // the line speaks of both items and services.
    EXPECT_EQ(lines.back(), "Items and services not in the file stay as they are. Express prices follow your express "
                            "options.");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Skipped:"), lines.end());
    auto* row = d->findChild<kit::SwitchRow*>();
    ASSERT_NE(row, nullptr);
    expectLaidOut(d, "import_preview_switch");
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    // With the switch on, the missing items are no longer said to stay, while services still are.
    EXPECT_EQ(visibleTexts(d, "importLine").back(),
              "Services not in the file stay as they are. Express prices follow your express options.");
    click(d, "importButton");
    ASSERT_EQ(answers.calls, 1);
    // The value is the state of the switch when the import button is pressed, not just a yes to
    // the import.
    EXPECT_EQ(answers.last, std::optional<bool>(true));
}

} // namespace
} // namespace vp::pricing::ui
