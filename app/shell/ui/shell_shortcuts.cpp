#include "shell/ui/shell_shortcuts.h"

#include "shell/error_hooks.h"
#include "shell/ui/home_shell.h"
#include "kit/navigator.h"

#include <QApplication>
#include <QShortcut>
#include <QString>

#include <algorithm>

namespace vp::shell::ui {

ShellShortcuts::ShellShortcuts(HomeShell& shell, std::vector<ShortcutEntry> entries,
                               std::function<ScreenContext()> context)
    : shell_(shell), entries_(std::move(entries)), context_(std::move(context))
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        for (const auto& text : entries_[i].keys) {
            const QKeySequence sequence =
                QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
            auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Keys& k) { return k.sequence == sequence; });
            if (it == keys_.end())
                it = keys_.insert(keys_.end(), Keys{sequence, {}});
            it->entries.push_back(i);
        }
}

ShellShortcuts::~ShellShortcuts()
{
    for (auto& shortcut : made_)
        delete shortcut.data();
}

void ShellShortcuts::attach()
{
    QWidget* window = shell_.window();
    if (window == window_ && !made_.empty())
        return;
    for (auto& shortcut : made_)
        delete shortcut.data();
    made_.clear();
    window_ = window;
    for (const Keys& k : keys_) {
        // Made on the window, not the shell: the shell is hidden while a page is pushed over it.
        auto* shortcut = new QShortcut(k.sequence, window);
        shortcut->setContext(Qt::WindowShortcut);
        // Held keys act once, as a held button does.
        shortcut->setAutoRepeat(false);
        const QKeySequence sequence = k.sequence;
        QObject::connect(shortcut, &QShortcut::activated, &shell_, guarded([this, sequence] { press(sequence); }));
        made_.emplace_back(shortcut);
    }
}

bool ShellShortcuts::press(const QKeySequence& keys)
{
    // Put away by the lock screen, or under a dialog or a menu, which has the keyboard and is
    // answered first.
    if (putAway() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Keys& k) { return k.sequence == keys; });
    if (it == keys_.end())
        return false;
    QWidget* page = pageOnScreen();
    if (!page)
        return false;
    const ScreenContext context = context_();
    for (const std::size_t i : it->entries)
        if (entries_[i].run(context, page))
            return true;
    return false;
}

bool ShellShortcuts::putAway() const
{
    // The session gate hides the shell before the lock screen takes its place. Only the page of
    // the page stack that holds the shell is hidden while a page is pushed over it.
    for (QWidget* w = &shell_; w; w = w->parentWidget()) {
        if (qobject_cast<kit::Navigator*>(w->parentWidget()))
            return false;
        if (w->isHidden())
            return true;
    }
    // Outside a page stack: while it is not on screen.
    return !shell_.isVisible();
}

QWidget* ShellShortcuts::pageOnScreen() const
{
    for (QWidget* up = shell_.parentWidget(); up; up = up->parentWidget()) {
        auto* nav = qobject_cast<kit::Navigator*>(up);
        if (!nav)
            continue;
        QWidget* top = nav->current();
        if (top && top != &shell_ && !top->isAncestorOf(&shell_))
            return top;
        break;
    }
    return shell_.page(shell_.tabIndex());
}

} // namespace vp::shell::ui
