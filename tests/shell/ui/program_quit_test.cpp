// Ctrl+Q ends the program as closing its window does, from every screen, but not while a dialog
// has the keyboard.

#include "shell/ui/app_root.h"
#include "shell/ui/program_quit.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace vp;
using test::pumpUntil;

void activate(QWidget& window)
{
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
}

void pressQuit()
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keySequence(target, QKeySequence(QString::fromLatin1(shell::ui::kQuitKeys)));
    test::pumpEvents(20);
}

TEST(ProgramQuit, CtrlQClosesTheWindowButNotUnderADialog)
{
    test::AppFixture app;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* root = new shell::ui::AppRoot(app.container);
    column->addWidget(root);
    window.resize(900, 700);
    window.show();
    // The first screen of a new shop, once the database has answered.
    ASSERT_TRUE(pumpUntil([&] { return window.findChild<QWidget*>("setupScreen") != nullptr; }))
        << "the set-up screen";
    activate(window);

    auto* dialog = new QDialog(root);
    dialog->open();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeModalWidget() == dialog; }));
    pressQuit();
    EXPECT_TRUE(window.isVisible()) << "the dialog has the keys";
    dialog->reject();
    activate(window);

    pressQuit();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
