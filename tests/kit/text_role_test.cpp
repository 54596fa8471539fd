#include "kit/clamped_text.h"
#include "kit/empty_list_note.h"
#include "kit/money_row.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vp::kit;

using vp::test::near;
using vp::test::render;

// One kind of text: how a page makes it, the palette colour its text is drawn from and the
// theme role whose colour that must be.
struct TextCase {
    std::string name;
    std::function<QWidget*(QWidget* page)> make;
    QPalette::ColorRole drawnWith;
    TextRole role;
};

std::vector<TextCase> textCases()
{
    return {
        {"ordinary label", [](QWidget* page) { return new QLabel("Order 12", page); }, QPalette::WindowText,
         TextRole::onSurface},
        {"muted plain text",
         [](QWidget* page) { return plainText("Ready tomorrow", TextStyle::body, page, true); }, QPalette::WindowText,
         TextRole::onSurfaceVariant},
        {"field caption", [](QWidget* page) { return fieldCaption("Phone", page, "caption"); }, QPalette::WindowText,
         TextRole::onSurfaceVariant},
        {"small note", [](QWidget* page) { return smallNote("Optional", page, "note"); }, QPalette::WindowText,
         TextRole::onSurfaceVariant},
        {"empty-list note",
         [](QWidget* page) {
             QWidget* note = emptyListNote("Nothing here yet", "emptyNote", "emptyNoteText", page);
             return note->findChild<QLabel*>("emptyNoteText");
         },
         QPalette::WindowText, TextRole::onSurfaceVariant},
        {"error text",
         [](QWidget* page) {
             auto* l = new QLabel("Too long", page);
             setTextRole(l, TextRole::error);
             return l;
         },
         QPalette::WindowText, TextRole::error},
        {"coloured money row",
         [](QWidget* page) { return (new MoneyRow("Balance", 4000, true, TextRole::primary, page))->valueWidget(); },
         QPalette::WindowText, TextRole::primary},
        {"text button", [](QWidget* page) { return textButton("Cancel", "cancel", page); }, QPalette::ButtonText,
         TextRole::primary},
        {"text on a tinted card",
         [](QWidget* page) {
             auto* card = new QWidget(page);
             page->layout()->addWidget(card);
             setTextRole(card, TextRole::onPrimaryContainer);
             auto* label = new QLabel("Paid in full", card);
             (new QVBoxLayout(card))->addWidget(label);
             return label;
         },
         QPalette::WindowText, TextRole::onPrimaryContainer},
    };
}

class TextRoles : public ::testing::Test {
protected:
    void TearDown() override { applyAppTheme(*qApp, false); }
};

// Everything is made while the light theme is up; each switch after that must bring every text
// the colour of its role in the theme now applied, the switch back to light included.
TEST_F(TextRoles, TextMadeInOneThemeTakesItsRolesColourInEveryThemeAfter)
{
    applyAppTheme(*qApp, false);
    QWidget page;
    new QVBoxLayout(&page);
    const std::vector<TextCase> cases = textCases();
    std::vector<QWidget*> made;
    for (const auto& c : cases) {
        made.push_back(c.make(&page));
        // Text inside a part of its own (a note, a card) stays where its maker put it.
        if (made.back()->parentWidget() == &page)
            page.layout()->addWidget(made.back());
    }
    page.show();

    for (bool dark : {false, true, false}) {
        applyAppTheme(*qApp, dark);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name + (dark ? " in dark" : " in light"));
            EXPECT_EQ(made[i]->palette().color(cases[i].drawnWith), themeColour(cases[i].role));
        }
    }
}

TEST_F(TextRoles, TheRoleStaysWithTheWidgetAndAChangeOfRoleReplacesIt)
{
    applyAppTheme(*qApp, false);
    QLabel message("Wrong PIN");
    EXPECT_FALSE(textRole(&message).has_value());
    setTextRole(&message, TextRole::error);
    setTextRole(&message, TextRole::primary);
    EXPECT_EQ(textRole(&message), TextRole::primary);
    applyAppTheme(*qApp, true);
    EXPECT_EQ(message.palette().color(QPalette::WindowText), currentAppTheme().colors.primary);
}

// The colour of the ink furthest from the background: the middle of a glyph's stroke.
QColor inkColour(const QImage& img, const QColor& background)
{
    QColor best = background;
    double bestContrast = 1.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const double contrast = contrastRatio(c, background);
            if (contrast > bestContrast) {
                bestContrast = contrast;
                best = c;
            }
        }
    return best;
}

// A text that lays its coloured runs out once and keeps the layout must still paint them in
// the theme of the moment.
TEST_F(TextRoles, ClampedTextPaintsItsRunsInTheThemeOfTheMoment)
{
    applyAppTheme(*qApp, false);
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    QFont f = themeFont(TextStyle::headlineSmall);
    f.setBold(true);
    auto* text = new ClampedText({{QStringLiteral("IIII"), f, TextRole::error}}, 1, &page);
    column->addWidget(text);
    page.resize(200, 60);
    page.show();

    for (bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyAppTheme(*qApp, dark);
        const QColor ink = inkColour(render(*text), currentAppTheme().colors.surface);
        EXPECT_TRUE(near(ink, currentAppTheme().colors.error, 40)) << ink.name().toStdString();
    }
}

} // namespace
