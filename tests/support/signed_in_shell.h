#pragma once

// The home shell of a signed-in user as the program shows it: the first page of the page stack,
// in a window that has the keyboard, so the registry's keys are heard as a person presses them.

#include "shell/ui/home_shell.h"
#include "support/page_stack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace vp::test {

struct SignedInShell {
    SignedInShell(state::Container& container, const db::User& user, const shell::ui::ScreenRegistry& screens,
                  int width = 1280, int height = 800)
    {
        nav = showPageStack(window, width, height);
        // In the session gate's place, a page that holds the shell.
        gate = new QWidget;
        auto* column = new QVBoxLayout(gate);
        column->setContentsMargins(0, 0, 0, 0);
        shell = new shell::ui::HomeShell(container, user, screens);
        column->addWidget(shell);
        nav->replaceRoot(gate);
        pumpEvents(20);
        window.activateWindow();
        EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
    }

    // The keys as the keyboard sends them: to the widget with the focus, else to the window
    // that is active (a dialog's, when one is open).
    void press(const char* keys)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow() ? QApplication::activeWindow() : &window;
        QTest::keySequence(target, QKeySequence::fromString(QString::fromLatin1(keys), QKeySequence::PortableText));
        pumpEvents(20);
    }

    QWidget window;
    kit::Navigator* nav = nullptr;
    QWidget* gate = nullptr;
    shell::ui::HomeShell* shell = nullptr;
};

} // namespace vp::test
