// The keyboard's focus on a button that is not filled shows as a ring along the button's own
// rounded edge, as on the filled buttons and chips, not as a rectangle inside it.

#include "kit/icon_button.h"
#include "kit/style.h"
#include "kit/text_button.h"
#include "kit/theme.h"
#include "support/dialog_test_support.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

using namespace vp;
using test::near;

struct RingCase {
    const char* name;
    std::function<QAbstractButton*(QWidget* parent)> make;
};

TEST(FocusRing, FollowsTheRoundedEdgeOfEveryButtonThatIsNotFilled)
{
    const std::vector<RingCase> cases = {
        {"text button", [](QWidget* p) { return kit::textButton("Show a tip", "tipButton", p); }},
        {"icon button", [](QWidget* p) { return kit::iconButton("print", "Print", "printButton", p); }},
        {"keypad key",
         [](QWidget* p) {
             auto* key = new QPushButton("7", p);
             key->setProperty("vpKey", true);
             key->setFixedSize(72, 56);
             return key;
         }},
    };
    test::inBothThemes([&](bool) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QWidget page;
            page.setAutoFillBackground(true);
            auto* row = new QHBoxLayout(&page);
            auto* before = new QPushButton("Before", &page);
            row->addWidget(before);
            QAbstractButton* button = c.make(&page);
            row->addWidget(button);
            row->addStretch();
            page.resize(360, 90);
            page.show();
            page.activateWindow();
            ASSERT_TRUE(test::pumpUntil([&] { return QApplication::activeWindow() == &page; }));
            // Tab brings it there from the button before.
            before->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
            ASSERT_TRUE(button->hasFocus());
            test::pumpEvents(5);

            const QColor ring = kit::currentAppTheme().colors.primary;
            const QImage shot = test::render(page);
            const QRect g = button->geometry();
            // On the button's edge, half-way along each side: the ring.
            for (const QPoint at : {QPoint(g.center().x(), g.top()), QPoint(g.center().x(), g.bottom()),
                                    QPoint(g.left(), g.center().y()), QPoint(g.right(), g.center().y())}) {
                bool found = false;
                for (int d = 0; d < 2 && !found; ++d) {
                    const QPoint p = at + QPoint(at.x() == g.left() ? d : at.x() == g.right() ? -d : 0,
                                                 at.y() == g.top() ? d : at.y() == g.bottom() ? -d : 0);
                    found = near(shot.pixelColor(p), ring, 40);
                }
                EXPECT_TRUE(found) << "no ring at " << at.x() << "," << at.y();
            }
            // Outside the rounded corner: the page, not the ring.
            EXPECT_FALSE(near(shot.pixelColor(g.topLeft()), ring, 40));
            EXPECT_FALSE(near(shot.pixelColor(g.bottomRight()), ring, 40));
            test::saveShot(&page, std::string("focus_ring_") + c.name);

            // Without the keyboard's focus there is no ring.
            QTest::keyClick(button, Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_TRUE(before->hasFocus());
            test::pumpEvents(5);
            const QImage plain = test::render(page);
            EXPECT_FALSE(near(plain.pixelColor(g.center().x(), g.top()), ring, 40));
        }
    });
}

} // namespace
