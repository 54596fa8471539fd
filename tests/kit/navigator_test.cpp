/*
 * Drives a Navigator with labels for pages and checks which page is current, how deep the stack is
 * and which pages are deleted. replaceRoot sets the first page and push puts others above it; pop,
 * goBack and popToFirst take them off, and goBack asks a page with a LeaveGuard first. Removed
 * pages are deleted through the event queue, so the tests call runDeferredDeletes before they
 * expect a QPointer to be null.
 */
#include "kit/navigator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>

#include <memory>

namespace {

using vp::kit::Navigator;
using vp::kit::navigator;

void runDeferredDeletes()
{
    // Outside a running event loop processEvents leaves deferred deletes waiting, so they are sent
    // here by type, for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Navigator, PopToFirstClosesEveryOpenDialogAndRemovesThePushedPages)
{
    Navigator nav;
    auto* root = new QLabel("root");
    nav.replaceRoot(root);
    nav.show();
    EXPECT_EQ(navigator(), &nav);

    QPointer<QWidget> page = new QLabel("customer");
    nav.push(page);
    auto* onRoot = new QDialog(root);
    auto* onPage = new QDialog(page);
    // Its parent is a dialog, not a page, so closing only the direct children of the pages would
    // miss it.
    auto* fromDialog = new QDialog(onPage); // a question asked from within a dialog
    std::vector<QDialog*> dialogs{onRoot, onPage, fromDialog};
    // Starts at -1, which is neither Rejected (0) nor Accepted (1), so a dialog that never
    // finished shows up.
    std::vector<int> results(dialogs.size(), -1);
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        QObject::connect(dialogs[i], &QDialog::finished, [&results, i](int r) { results[i] = r; });
        dialogs[i]->open();
    }
    QDialog outside; // not opened from the navigator: not the signed-out user's
    outside.open();

    nav.popToFirst();
    for (std::size_t i = 0; i < dialogs.size(); ++i)
        EXPECT_EQ(results[i], QDialog::Rejected) << "dialog " << i;
    EXPECT_TRUE(outside.isVisible());
    EXPECT_EQ(nav.current(), root);
    EXPECT_EQ(nav.depth(), 1);
    runDeferredDeletes();
    EXPECT_TRUE(page.isNull());
}

TEST(Navigator, PopRemovesTheTopPageButNeverTheRoot)
{
    Navigator nav;
    auto* root = new QLabel("root");
    nav.replaceRoot(root);
    QPointer<QWidget> a = new QLabel("a");
    QPointer<QWidget> b = new QLabel("b");
    nav.push(a);
    nav.push(b);
    EXPECT_EQ(nav.current(), b);

    nav.pop();
    EXPECT_EQ(nav.current(), a);
    runDeferredDeletes();
    EXPECT_TRUE(b.isNull());

    // The first of these removes a and leaves the root alone; the second finds only the root and
    // must change nothing.
    nav.pop();
    nav.pop();
    EXPECT_EQ(nav.current(), root);
    EXPECT_EQ(nav.depth(), 1);
}

// A page with unsaved work: it says whether it may go, and counts how often it was asked.
class GuardedPage : public QLabel, public vp::kit::LeaveGuard {
public:
    GuardedPage() : QLabel("new order") {}
    bool mayLeaveNow() override
    {
        ++asked;
        return mayLeave;
    }
    // Refuses by default; a test that wants the page to go sets it to true before goBack.
    bool mayLeave = false;
    int asked = 0;
};

TEST(Navigator, GoingBackAsksAGuardedPageAndPopLeavesIt)
{
    Navigator nav;
    nav.replaceRoot(new QLabel("root"));
    nav.show();
    auto* page = new GuardedPage;
    nav.push(page);

    nav.goBack();
    EXPECT_EQ(page->asked, 1);
    EXPECT_EQ(nav.depth(), 2) << "the page holds a person's way back";
    nav.pop();
    EXPECT_EQ(nav.depth(), 1) << "the page leaving by itself is not asked";
    // The page is already off the stack, but its delete is still queued, so reading it is valid
    // only before runDeferredDeletes.
    EXPECT_EQ(page->asked, 1);
    runDeferredDeletes();

    auto* ready = new GuardedPage;
    ready->mayLeave = true;
    nav.push(ready);
    nav.goBack();
    EXPECT_EQ(ready->asked, 1);
    EXPECT_EQ(nav.depth(), 1);
    runDeferredDeletes();
}

TEST(Navigator, ReplaceRootSwapsTheFirstPageAndKeepsThePagesAboveIt)
{
    Navigator nav;
    QPointer<QWidget> lock = new QLabel("lock");
    nav.replaceRoot(lock);
    auto* home = new QLabel("home");
    nav.replaceRoot(home);
    EXPECT_EQ(nav.current(), home);
    runDeferredDeletes();
    EXPECT_TRUE(lock.isNull());

    auto* pushed = new QLabel("settings");
    nav.push(pushed);
    auto* gate = new QLabel("gate");
    // Replaced underneath a pushed page: the current page stays, and the new root appears only
    // after the pop.
    nav.replaceRoot(gate);
    EXPECT_EQ(nav.current(), pushed);
    nav.pop();
    EXPECT_EQ(nav.current(), gate);
}

TEST(Navigator, TheProcessWideNavigatorIsNullOnceItIsGone)
{
    {
        // The inner block destroys the navigator, so the pointer can be checked after its end.
        Navigator nav;
        EXPECT_EQ(navigator(), &nav);
    }
    EXPECT_EQ(navigator(), nullptr);
}

} // namespace
