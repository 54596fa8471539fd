/*
 * Sends mouse wheel events to a drop-down and a number box inside a scrolling page and checks who
 * reacts. Without the focus the control must keep its value and the page must scroll; with the
 * focus the control turns and the page stays still. The fixture makes plain Qt widgets and calls
 * nothing but applyAppTheme beforehand, so the guard has to reach them without help from the page.
 * SetUp leaves the focus in the text field and the scroll position between both ends, and the
 * tests build on that.
 */
#include "kit/theme.h"
#include "kit/wheel_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

using namespace vp::kit;

// A page taller than its window, scrolled to the middle, with a drop-down and a number box
// among plain fields, as a settings form is.
class WheelGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        applyAppTheme(*qApp, false);
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        name = new QLineEdit(content);
        col->addWidget(name);
        for (int i = 0; i < 10; ++i)
            col->addSpacing(60);
        combo = new QComboBox(content);
        combo->addItems({"Nigeria", "Ghana", "Kenya", "Uganda"});
        col->addWidget(combo);
        spin = new QSpinBox(content);
        spin->setRange(0, 100);
        spin->setValue(10);
        col->addWidget(spin);
        for (int i = 0; i < 10; ++i)
            col->addSpacing(60);
        scroll.setWidget(content);
        scroll.setWidgetResizable(true);
        scroll.resize(300, 400);
        scroll.show();
        scroll.activateWindow();
        // hasFocus is true only in an active window, so the tests on focus mean nothing until the
        // window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scroll));
        // The person typed a name above, then scrolls down the form.
        name->setFocus();
        // The 600 pixels of spacing above the drop-down put it below the view at 200, so
        // ensureWidgetVisible scrolls on until it can be seen.
        scroll.verticalScrollBar()->setValue(200);
        scroll.ensureWidgetVisible(combo);
        start = scroll.verticalScrollBar()->value();
        // A position strictly between the ends lets the page move either way. At an end, a page
        // that cannot scroll would look like one that ignored the wheel.
        ASSERT_GT(start, 0);
        ASSERT_LT(start, scroll.verticalScrollBar()->maximum());
    }

    // Three notches down over the middle of `target`, as the mouse sends them.
    void wheelOver(QWidget* target, int notches = -3)
    {
        // One notch is 120 units of angle, and a negative angle scrolls down, so -3 gives -360.
        // sendEvent delivers before it returns, so the result can be checked on the next line.
        const QPointF local = QRectF(target->rect()).center();
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }

    QScrollArea scroll;
    QLineEdit* name = nullptr;
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    int start = 0;
};

TEST_F(WheelGuardTest, OverAnUnfocusedDropDownTheWheelScrollsThePageAndChangesNothing)
{
    ASSERT_FALSE(combo->hasFocus());
    wheelOver(combo);
    EXPECT_EQ(combo->currentIndex(), 0) << "Nigeria stays chosen";
    EXPECT_GT(scroll.verticalScrollBar()->value(), start) << "the page scrolled down instead";
    EXPECT_FALSE(combo->hasFocus()) << "the wheel does not hand it the focus";
}

TEST_F(WheelGuardTest, OverAnUnfocusedNumberBoxAndItsTextTheWheelScrollsThePage)
{
    // The number box holds a line edit of its own, which is what the mouse is really over when it
    // points at the digits, so both are tried.
    for (QWidget* target : {static_cast<QWidget*>(spin), static_cast<QWidget*>(spin->findChild<QLineEdit*>())}) {
        ASSERT_NE(target, nullptr);
        // Read anew in each turn, because the turn before has already scrolled the page up.
        const int before = scroll.verticalScrollBar()->value();
        wheelOver(target, 1);
        EXPECT_EQ(spin->value(), 10);
        EXPECT_LT(scroll.verticalScrollBar()->value(), before) << "scrolled up";
    }
}

TEST_F(WheelGuardTest, WithTheFocusTheWheelTurnsTheControlAndThePageStays)
{
    // One notch down moves the drop-down to the next entry, from 0 to 1, while one notch up raises
    // the number box from 10 to 11.
    combo->setFocus();
    ASSERT_TRUE(combo->hasFocus());
    wheelOver(combo, -1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(scroll.verticalScrollBar()->value(), start);

    spin->setFocus();
    wheelOver(spin, 1);
    EXPECT_EQ(spin->value(), 11);
    EXPECT_EQ(scroll.verticalScrollBar()->value(), start);
}

TEST_F(WheelGuardTest, TheControlsNoLongerTakeTheFocusFromTheWheel)
{
    // StrongFocus takes the focus by Tab and by click; Qt's WheelFocus would add the wheel.
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(wheelIsKeptFrom(combo));
    combo->setFocus();
    EXPECT_FALSE(wheelIsKeptFrom(combo));
}

} // namespace
