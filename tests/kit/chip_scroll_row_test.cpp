/*
 * Fills a ChipScrollRow with more chips than it can show, sends wheel events to its viewport and
 * checks how far the horizontal scroll bar moves in both themes.
 */
#include "kit/chip_scroll_row.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

using vp::kit::ChipScrollRow;

TEST(ChipScrollRow, AWheelMovesTheChipsSidewaysInEitherTheme)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        vp::kit::applyAppTheme(*qApp, dark);
        QWidget window;
        auto* row = new ChipScrollRow(QStringLiteral("someChips"), &window);
        auto* strip = new QWidget;
        auto* chips = new QHBoxLayout(strip);
        for (int i = 0; i < 20; ++i)
            chips->addWidget(new QPushButton(QStringLiteral("Chip %1").arg(i), strip));
        row->setWidget(strip);
        row->resize(200, 60);
        window.show();
        // The scroll range follows from the layout, so pending events are handled before the bar
        // is read.
        QApplication::processEvents();
        EXPECT_EQ(row->objectName(), "someChips");
        auto* bar = row->horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 60);
        ASSERT_EQ(bar->value(), 0);

        // One notch of 120 on the vertical axis, then one on the horizontal; each must add 60, so
        // the bar goes from 0 to 60 to 120.
        for (const QPoint turn : {QPoint(0, -120), QPoint(-120, 0)}) {
            const int before = bar->value();
            const QPointF inside(20, 20);
            QWheelEvent wheel(inside, row->viewport()->mapToGlobal(inside), {}, turn, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(row->viewport(), &wheel);
            EXPECT_EQ(bar->value() - before, 60) << "a notch down or left moves the chips half a notch along";
            EXPECT_TRUE(wheel.isAccepted()) << "the page behind does not scroll as well";
        }
    }
    // The theme belongs to the whole application, so light is put back for the tests that follow.
    vp::kit::applyAppTheme(*qApp, false);
}

} // namespace
