#pragma once

#include "shell/ui/screen_registry.h"

#include <QKeySequence>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <vector>

class QShortcut;
class QWidget;

namespace vp::shell::ui {

class HomeShell;

// The registry's key combinations for the home shell's user. Each combination is one window
// shortcut made on the shell's window, so it is heard over the pages pushed above the shell as
// well; the shortcuts go with this object, and so with the shell, which the lock screen
// replaces. A key does nothing while the shell is put away or a dialog or menu is open, so it
// never opens a second thing under one.
class ShellShortcuts {
public:
    ShellShortcuts(HomeShell& shell, std::vector<ShortcutEntry> entries, std::function<ScreenContext()> context);
    ~ShellShortcuts();
    ShellShortcuts(const ShellShortcuts&) = delete;
    ShellShortcuts& operator=(const ShellShortcuts&) = delete;

    // Makes the shortcuts on the shell's window once the shell is in it (again after a move).
    void attach();
    // What the keys do now: asks their entries in turn; true when one took them.
    bool press(const QKeySequence& keys);
    // The page the keys act on: the page pushed above the shell, else the selected tab's.
    QWidget* pageOnScreen() const;

private:
    // Hidden by the session gate for the lock screen, or gone from the window.
    bool putAway() const;

    struct Keys {
        QKeySequence sequence;
        std::vector<std::size_t> entries;
    };

    HomeShell& shell_;
    std::vector<ShortcutEntry> entries_;
    std::function<ScreenContext()> context_;
    std::vector<Keys> keys_;
    QPointer<QWidget> window_;
    std::vector<QPointer<QShortcut>> made_;
};

} // namespace vp::shell::ui
