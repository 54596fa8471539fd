#include "kit/chip_wrap_row.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

namespace {

using vp::kit::Chip;
using vp::kit::ChipWrapRow;

class ChipWrapRowTest : public ::testing::Test {
protected:
    void SetUp() override { vp::kit::applyAppTheme(*qApp, false); }
};

// Chips that do not fit beside the ones before start a new line, a spacing step below; the
// row is as tall as its lines, and every chip takes the row's look.
TEST_F(ChipWrapRowTest, ChipsThatDoNotFitStartANewLine)
{
    QWidget page;
    auto* col = new QVBoxLayout(&page);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new ChipWrapRow(QStringLiteral("someChips"), &page, Chip::Look::compact);
    col->addWidget(row);
    col->addStretch();
    Chip* first = row->addChip(QStringLiteral("Wash & Iron"), QStringLiteral("chip_a"));
    Chip* second = row->addChip(QStringLiteral("Dry clean"), QStringLiteral("chip_b"));
    Chip* third = row->addChip(QStringLiteral("Iron only"), QStringLiteral("chip_c"));

    EXPECT_EQ(row->objectName(), "someChips");
    ASSERT_EQ(row->chips().size(), 3u);
    EXPECT_EQ(row->chips()[1], second);
    EXPECT_EQ(second->objectName(), "chip_b");
    EXPECT_EQ(first->text(), "Wash && Iron");
    for (Chip* chip : row->chips())
        EXPECT_EQ(chip->property("vpChipLook").toString(), "compact");

    // Wide enough for the first two only.
    const int width = first->sizeHint().width() + vp::kit::space::sm + second->sizeHint().width() + 1;
    page.resize(width, 300);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(first->y(), 0);
    EXPECT_EQ(second->y(), 0);
    EXPECT_EQ(second->x(), first->width() + vp::kit::space::sm);
    EXPECT_EQ(third->x(), 0);
    EXPECT_EQ(third->y(), first->height() + vp::kit::space::sm);
    EXPECT_EQ(row->height(), third->geometry().bottom() + 1);
}

// Emptied, the row holds no chip, and new ones start at its left.
TEST_F(ChipWrapRowTest, ClearedRowIsFilledAfresh)
{
    QWidget page;
    auto* col = new QVBoxLayout(&page);
    auto* row = new ChipWrapRow(QString(), &page);
    col->addWidget(row);
    row->addChip(QStringLiteral("One"), QStringLiteral("chip_1"));
    row->addChip(QStringLiteral("Two"), QStringLiteral("chip_2"));
    row->clearChips();
    EXPECT_TRUE(row->chips().empty());
    EXPECT_TRUE(row->findChildren<Chip*>().isEmpty());
    Chip* again = row->addChip(QStringLiteral("Three"), QStringLiteral("chip_3"));
    page.resize(400, 200);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(again->x(), 0);
    EXPECT_EQ(row->layout()->count(), 1);
}

} // namespace
