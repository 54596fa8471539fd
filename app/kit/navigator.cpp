#include "kit/navigator.h"

#include "shell/error_hooks.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QShortcut>

#include <algorithm>

namespace vp::kit {

namespace {

QPointer<Navigator>& instance()
{
    static QPointer<Navigator> nav;
    return nav;
}

} // namespace

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent), escape_(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    setObjectName(QStringLiteral("navigator"));
    instance() = this;
    // The window's shortcut: it works wherever the focus is on the page, and not from a dialog,
    // which is a window of its own and closes on Escape itself.
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, shell::guarded([this] { goBack(); }));
    updateEscape();
}

Navigator::~Navigator()
{
    if (instance() == this)
        instance() = nullptr;
}

void Navigator::push(QWidget* page)
{
    if (!page)
        return;
    // Left on the page going under, the keyboard would be handed to the new page's first
    // control, its back arrow, whose focus circle looks like a hover nobody made. The page
    // takes it itself instead (a page that puts the cursor in a field when shown keeps that);
    // Tab then goes on to its controls.
    QWidget* below = currentWidget();
    QWidget* focus = QApplication::focusWidget();
    const bool focusBelow = below && focus && (focus == below || below->isAncestorOf(focus));
    if (focusBelow)
        setFocus(Qt::OtherFocusReason);
    addWidget(page);
    setCurrentWidget(page);
    if (focusBelow && QApplication::focusWidget() == this)
        page->setFocus(Qt::OtherFocusReason);
    updateEscape();
}

void Navigator::goBack()
{
    if (auto* guard = dynamic_cast<LeaveGuard*>(currentWidget()); guard && count() > 1 && !guard->mayLeaveNow())
        return;
    pop();
}

void Navigator::pop()
{
    if (count() <= 1)
        return;
    QWidget* top = widget(count() - 1);
    QWidget* under = widget(count() - 2);
    QWidget* focus = QApplication::focusWidget();
    const bool focusOnTop = focus && (focus == top || top->isAncestorOf(focus));
    // Where the keyboard was on the page below (the entry that opened this one), read before
    // hiding the top page moves it on to whatever comes next.
    const QPointer<QWidget> before = under->focusWidget();
    closeDialogsWithin(top);
    discard(top);
    setCurrentIndex(count() - 1);
    if (focusOnTop) {
        if (before && before->isVisible() && before->isEnabled())
            before->setFocus(Qt::OtherFocusReason);
        else
            under->setFocus(Qt::OtherFocusReason);
    }
    updateEscape();
}

void Navigator::popToFirst()
{
    closeDialogsWithin(this);
    while (count() > 1)
        discard(widget(count() - 1));
    if (count() == 1)
        setCurrentIndex(0);
    updateEscape();
}

void Navigator::replaceRoot(QWidget* page)
{
    if (!page)
        return;
    QWidget* old = count() > 0 ? widget(0) : nullptr;
    const bool rootShown = count() <= 1;
    insertWidget(0, page);
    if (old) {
        closeDialogsWithin(old);
        discard(old);
    }
    if (rootShown)
        setCurrentWidget(page);
    updateEscape();
}

void Navigator::discard(QWidget* page)
{
    removeWidget(page);
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
}

void Navigator::updateEscape()
{
    escape_->setEnabled(count() > 1);
}

Navigator* navigator()
{
    return instance().data();
}

void closeDialogsWithin(QWidget* root)
{
    if (!root)
        return;
    // findChildren lists parents before their children; a dialog opened from another dialog
    // comes later, so walking backwards closes the one on top first.
    const auto dialogs = root->findChildren<QDialog*>();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        QPointer<QDialog> d = *it;
        if (d && d->isVisible())
            d->reject();
    }
}

} // namespace vp::kit
