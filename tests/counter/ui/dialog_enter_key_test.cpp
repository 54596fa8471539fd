// Enter in the dialogs that build their own buttons (rather than through the kit's main button):
// each has one default button, and Enter from its field (or, with no field, from where the
// dialog puts the keyboard) gives the answer that button gives, once.

#include "counter/ui/discount_dialog.h"
#include "counter/ui/leave_dialog.h"
#include "counter/ui/quantity_dialog.h"
#include "counter/ui/sell_package_dialog.h"
#include "kit/enter_key.h"
#include "shell/ui/order_stages_screen.h"
#include "shell/ui/order_types_section.h"
#include "support/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::counter::ui;

// What the dialog answered, as text, once per call.
struct Given {
    // A list and not a single value, so that a dialog answering twice for one key press is caught.
    std::vector<std::string> answers;
    void add(std::string a) { answers.push_back(std::move(a)); }
};

// Keeps the two kinds of nothing apart: "none" is a dialog closed without a choice, "no discount"
// is a choice made. The others carry their value, such as "preset 0" or "other 250".
std::string describe(const std::optional<DiscountChoice>& c)
{
    if (!c)
        return "none";
    if (std::holds_alternative<NoDiscount>(*c))
        return "no discount";
    if (const auto* p = std::get_if<PresetDiscount>(&*c))
        return "preset " + std::to_string(p->index);
    return "other " + std::get<OtherDiscount>(*c).amountText;
}

// One dialog and the answer expected from it. The callback holds a reference to the Given it is
// handed, so that has to be alive when the answer comes.
struct Case {
    const char* name;
    std::function<QDialog*(QWidget* parent, Given& given)> open;
    // The field Enter is typed into with the text typed there first; none: the keyboard stays
    // where the dialog put it.
    const char* field;
    // Ignored when there is no field.
    QString typed;
    // The dialog's default button; none where it has only choices, each taking Enter itself.
    const char* defaultButton;
    std::string answer;
};

TEST(DialogEnterKey, EachDialogHasADefaultButtonThatEnterPressesOnce)
{
    // Installed on the application before the first dialog opens, because the test has no main
    // program to do it.
    kit::installEnterKey(*qApp);
    const std::vector<Case> cases = {
        {"quantity",
         [](QWidget* p, Given& g) {
             return showQuantityDialog(p, "Shirt", [&g](std::optional<std::int64_t> n) {
                 g.add(n ? std::to_string(*n) : "none");
             });
         },
         "quantityField", "12", "addButton", "12"},
        {"discount, other amount",
         [](QWidget* p, Given& g) {
             // A preset is offered beside the amount field, so Enter must apply the typed 250 and
             // not pick "preset 0".
             DiscountDialogContent content;
             content.presets = {{"Staff", "-₦100", std::nullopt}};
             content.canManage = true;
             return showDiscountDialog(p, content, [&g](std::optional<DiscountChoice> c) { g.add(describe(c)); });
         },
         "otherAmountField", "250", "applyButton", "other 250"},
        {"leave the order",
         [](QWidget* p, Given& g) {
             return showLeaveDialog(p, "Leave this order?", "It has items.", false,
                                    [&g](std::optional<LeaveChoice> c) {
                                        // Each choice has its own text, so a failure names the
                                        // button that was pressed by mistake.
                                        g.add(!c                            ? "none"
                                              : *c == LeaveChoice::save     ? "save"
                                              : *c == LeaveChoice::discard  ? "discard"
                                                                            : "draft");
                                    });
         },
         nullptr, "", "saveButton", "save"},
        {"sell a package",
         [](QWidget* p, Given& g) {
             // Two packages and no default button: Enter goes to the choice holding the keyboard,
             // which should be the first.
             return showSellPackageDialog(p, std::nullopt,
                                          {{"pkg-shirts", "Shirts 10", "10 Shirt · 30 days", std::nullopt},
                                           {"pkg-family", "Family", "20 any item", std::nullopt}},
                                          [&g](std::optional<std::string> id) { g.add(id.value_or("none")); });
         },
         nullptr, "", nullptr, "pkg-shirts"},
        {"new order type",
         [](QWidget* p, Given& g) {
             return shell::ui::showOrderTypeDialog(p, std::nullopt, [&g](std::optional<shell::OrderType> t) {
                 g.add(t ? t->name : "none");
             });
         },
         "orderTypeName", "Hotel run", "saveButton", "Hotel run"},
        {"order type being edited",
         [](QWidget* p, Given& g) {
             // Nothing is typed here, so the answer also shows that the existing name comes back
             // unchanged.
             return shell::ui::showOrderTypeDialog(p, shell::OrderType{"t1", "Office", false, false, false},
                                                   [&g](std::optional<shell::OrderType> t) {
                                                       g.add(t ? t->name : "none");
                                                   });
         },
         nullptr, "", "saveButton", "Office"},
        {"stage name",
         [](QWidget* p, Given& g) {
             return shell::ui::showStageNameDialog(p, "Add a stage", "", [&g](std::optional<std::string> n) {
                 g.add(n.value_or("none"));
             });
         },
         "stageNameField", "Ironing", "okButton", "Ironing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so no dialog or focus is left from the one before.
        test::DialogHost host;
        Given given;
        // Becomes null if the dialog deletes itself after answering, which the last check depends
        // on.
        QPointer<QDialog> dialog = c.open(&host.window, given);
        ASSERT_NE(dialog, nullptr);
        // Keyboard focus needs an active window, and the events let the dialog settle where it
        // wants the cursor.
        dialog->activateWindow();
        test::pumpEvents(10);

        std::vector<QPushButton*> defaults;
        // Collects them all instead of stopping at the first, so a second default button fails the
        // count.
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->isDefault())
                defaults.push_back(b);
        if (c.defaultButton) {
            ASSERT_EQ(defaults.size(), 1u) << "one default button";
            EXPECT_EQ(defaults.front()->objectName().toStdString(), c.defaultButton);
        } else {
            EXPECT_TRUE(defaults.empty());
        }

        // Without a focused widget the key goes to the dialog itself.
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog.data();
        if (c.field) {
            auto* field = dialog->findChild<QLineEdit*>(c.field);
            ASSERT_NE(field, nullptr);
            // Checked before typing, since keys sent straight to the field would arrive even if
            // the cursor were elsewhere.
            EXPECT_EQ(dialog->focusWidget(), field) << "the dialog opens with the cursor in its field";
            // The typed text replaces whatever the field starts with; otherwise "12" could be
            // added to a number already there.
            field->selectAll();
            QTest::keyClicks(field, c.typed);
            target = field;
        }
        QTest::keyClick(target, Qt::Key_Return);
        test::pumpEvents(10);
        // Compares the whole list: no answer gives an empty one and a double press gives two
        // entries, and both fail.
        EXPECT_EQ(given.answers, std::vector<std::string>{c.answer});
        // Either deleted or merely hidden counts as closed.
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << "the answer closes the dialog";
    }
}

} // namespace
