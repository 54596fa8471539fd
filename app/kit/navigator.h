#pragma once

#include <QStackedWidget>

class QShortcut;

namespace vp::kit {

// A pushed page that a person may not always leave at once (it holds unsaved work): asked before
// Escape or its back arrow removes it. It answers true to be removed now; otherwise it takes
// care of leaving itself (asking first, say) and pops itself when done.
class LeaveGuard {
public:
    virtual ~LeaveGuard() = default;
    virtual bool mayLeaveNow() = 0;
};

// The program's page stack. The first page is the root (the session gate); pages pushed over
// it are removed again by pop(); Escape, while a pushed page shows in the window, and the page's
// back arrow go back through goBack(). A removed page is deleted once control returns to
// the event loop, so a page may pop itself from one of its own slots.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Shows the page over the current one; the navigator takes ownership.
    void push(QWidget* page);
    // Removes the top page and the dialogs opened over it; the root page is never removed.
    void pop();
    // A person's way back (Escape, the page's back arrow): pop(), unless the top page is a
    // LeaveGuard that holds it.
    void goBack();
    // Closes every dialog opened from within the navigator (rejected, as if cancelled) and
    // removes every page above the root, so nothing of the previous user stays on screen.
    void popToFirst();
    // Puts a new root page in place of the old one (deleted); pages above it stay.
    void replaceRoot(QWidget* page);

    QWidget* current() const { return currentWidget(); }
    int depth() const { return count(); }

private:
    void discard(QWidget* page);
    // Escape is left to the root page (the lock screen uses it) while nothing is pushed.
    void updateEscape();

    QShortcut* escape_;
};

// The navigator of the running program, for code that has no widget at hand (sign-out).
// Null before the root exists and after it is gone.
Navigator* navigator();

// Rejects the open dialogs whose parent chain leads to `root`, the most recently opened first.
void closeDialogsWithin(QWidget* root);

} // namespace vp::kit
