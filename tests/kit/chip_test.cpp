#include "kit/chip.h"
#include "kit/theme.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>

namespace {

using vp::kit::Chip;
using vp::test::near;
using vp::test::render;

struct LookCase {
    Chip::Look look;
    bool checkable;
};

class ChipLooks : public ::testing::TestWithParam<LookCase> {
protected:
    void SetUp() override { vp::kit::applyAppTheme(*qApp, false); }
};

// A chosen chip (checked, or a reached stage) is filled with the secondary container colour;
// one that is not shows the page through it. The text is shown as typed, "&" included.
TEST_P(ChipLooks, FillShowsTheChoiceAndTheTextIsAsTyped)
{
    const LookCase c = GetParam();
    QWidget page;
    page.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&page);
    auto* chip = new Chip(QStringLiteral("Wash & Iron"), QStringLiteral("someChip"), &page, c.look);
    row->addWidget(chip);
    page.resize(300, 80);
    page.show();

    EXPECT_EQ(chip->objectName(), "someChip");
    EXPECT_EQ(chip->text(), "Wash && Iron");
    EXPECT_EQ(chip->isCheckable(), c.checkable);

    const auto& colours = vp::kit::currentAppTheme().colors;
    const auto fillAt = [&] {
        const QImage shot = render(page);
        // Inside the outline, clear of the text.
        return shot.pixelColor(chip->geometry().left() + 4, chip->geometry().center().y());
    };
    EXPECT_FALSE(near(fillAt(), colours.secondaryContainer));
    if (c.checkable)
        chip->setChecked(true);
    else
        chip->setReached(true);
    EXPECT_TRUE(near(fillAt(), colours.secondaryContainer));
}

INSTANTIATE_TEST_SUITE_P(EveryLook, ChipLooks,
                         ::testing::Values(LookCase{Chip::Look::standard, true}, LookCase{Chip::Look::compact, true},
                                           LookCase{Chip::Look::stage, false}));

// Each look keeps its own room beside the text: a compact chip is narrower than a standard
// one with the same text, and a stage chip leaves less room on the left than on the right.
TEST(Chip, EachLookKeepsItsOwnRoomBesideTheText)
{
    vp::kit::applyAppTheme(*qApp, false);
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    auto* standard = new Chip(QStringLiteral("Ready"), QStringLiteral("standard"), &page);
    auto* compact = new Chip(QStringLiteral("Ready"), QStringLiteral("compact"), &page, Chip::Look::compact);
    auto* stage = new Chip(QStringLiteral("Ready"), QStringLiteral("stage"), &page, Chip::Look::stage);
    for (auto* chip : {standard, compact, stage})
        row->addWidget(chip);
    page.show();
    // Padding 14 a side against 12 a side.
    EXPECT_EQ(standard->sizeHint().width() - compact->sizeHint().width(), 4);
    // 12 on the right and 8 on the left against 14 a side.
    EXPECT_EQ(standard->sizeHint().width() - stage->sizeHint().width(), 8);
}

} // namespace
