#include "kit/growing_text.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace {

// A notes field in a form, as the order dialogs make it: made, grown with its text, then shown.
struct NotesForm {
    explicit NotesForm(const QString& text)
    {
        auto* col = new QVBoxLayout(&form);
        field = new QPlainTextEdit(text, &form);
        col->addWidget(field);
        vp::kit::growWithText(field, 5);
        form.resize(400, 300);
        form.show();
        QApplication::processEvents();
    }
    // The height the field's current text gives it once it is on screen and styled.
    int refitted()
    {
        field->setPlainText(field->toPlainText());
        return field->height();
    }

    QWidget form;
    QPlainTextEdit* field;
};

TEST(GrowWithText, OpensAtTheHeightItsTextGivesAndGrowsToFiveLines)
{
    // The application's style sheet gives the field its frame and padding; the field must be
    // measured with them from the start, in either theme.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        vp::kit::applyAppTheme(*qApp, dark);
        NotesForm form(QStringLiteral("Fold only"));
        const int opened = form.field->height();
        EXPECT_EQ(form.refitted(), opened) << "the height it opened with is the one its text gives";

        const int line = form.field->fontMetrics().lineSpacing();
        form.field->setPlainText(QStringLiteral("1\n2\n3"));
        EXPECT_EQ(form.field->height() - opened, 2 * line);
        EXPECT_EQ(form.field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        form.field->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        EXPECT_EQ(form.field->height() - opened, 4 * line) << "five lines, no more";
        EXPECT_EQ(form.field->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
    vp::kit::applyAppTheme(*qApp, false);
}

} // namespace
