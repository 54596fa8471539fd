/*
 * Runs the host from loading a library to its exit code, and checks that code, the text on stderr
 * and the state of the main window. Tests go through runWith, which queues their steps for the
 * event loop and then blocks in runHost until the run ends. The loaded library and the tests
 * exchange facts through dynamic properties on the application object and on the window. The
 * application object outlives the single tests, so the fixture clears the properties that would
 * carry over.
 */
#include "host_application.h"
#include "host_run.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>

namespace vp::host {
namespace {

HostApplication& hostApp()
{
    // The cast is unchecked, so a HostApplication must already exist when a test calls this.
    return *static_cast<HostApplication*>(QCoreApplication::instance());
}

// Searches the top-level widgets by type, hidden ones included, so null means that no main window
// exists, not merely that none is shown.
QMainWindow* findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    }
    return nullptr;
}

// Runs the host on a library; `whileRunning` runs inside its event loop and must end it. A
// loop still running after ten seconds ends with 99, which no test expects.
int runWith(const char* library, const QStringList& arguments, std::function<void()> whileRunning = {})
{
    // Lives on this stack frame, so it is stopped on return and cannot end the loop of a later
    // test.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(10000);
    // A zero timer fires from the event loop, so the steps can be queued here, before runHost
    // blocks.
    if (whileRunning)
        QTimer::singleShot(0, &hostApp(), whileRunning);
    return runHost(hostApp(), QString::fromUtf8(library), arguments);
}

struct Captured {
    int exitCode;
    std::string err;
};

Captured runCapturingStderr(const char* library, const QStringList& arguments)
{
    ::testing::internal::CaptureStderr();
    // Fetching the captured text also ends the capture, so the run has to be over first.
    const int code = runWith(library, arguments);
    return {code, ::testing::internal::GetCapturedStderr()};
}

class HostRunTest : public ::testing::Test {
protected:
    // Setting an invalid QVariant removes a dynamic property, so a later isValid() tells whether
    // this run set it.
    void SetUp() override { qApp->setProperty("appMainCalled", QVariant()); }
    void TearDown() override { qApp->setProperty("fakeErrors", QVariant()); }
};

TEST_F(HostRunTest, AMissingLibraryEndsWithOneAndSaysWhy)
{
    const auto result = runCapturingStderr("/nonexistent/data/app.so", {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("/nonexistent/data/app.so"), std::string::npos) << result.err;
    EXPECT_EQ(findMainWindow(), nullptr);
}

TEST_F(HostRunTest, ALibraryWithoutTheMainEntryPointEndsWithOne)
{
    const auto result = runCapturingStderr(VP_FAKE_APP_WITHOUT_MAIN, {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("vp_app_main"), std::string::npos) << result.err;
}

TEST_F(HostRunTest, FailingRegistrationEndsWithOneBeforeTheApplicationStarts)
{
    const auto result = runCapturingStderr(VP_FAKE_APP, {QStringLiteral("fail-register")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("vp_register_native_plugins returned 5"), std::string::npos) << result.err;
    EXPECT_FALSE(qApp->property("appMainCalled").isValid());
    EXPECT_EQ(findMainWindow(), nullptr);
}

TEST_F(HostRunTest, AnExceptionOutOfAnEntryPointEndsWithOne)
{
    const auto result = runCapturingStderr(VP_FAKE_APP, {QStringLiteral("throw-in-register")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no services today"), std::string::npos) << result.err;
}

TEST_F(HostRunTest, AFailingApplicationEndsWithOneWithoutShowingTheWindow)
{
    const auto result = runCapturingStderr(VP_FAKE_APP, {QStringLiteral("fail-main")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("vp_app_main returned 7"), std::string::npos) << result.err;
    // Unlike after a failed registration, the application's entry point was reached; its 7 still
    // becomes exit code 1.
    EXPECT_TRUE(qApp->property("appMainCalled").toBool());
    EXPECT_EQ(findMainWindow(), nullptr);
}

TEST_F(HostRunTest, ShowsTheFilledWindowAndEndsWithZeroWhenItIsClosed)
{
    // The inner space and the empty last entry would show up any splitting or dropping of
    // arguments on the way.
    const QStringList arguments{QStringLiteral("a"), QStringLiteral("b c"), QString()};
    bool checked = false;
    QPointer<QWidget> straggler;
    const int code = runWith(VP_FAKE_APP, arguments, [&] {
        QMainWindow* window = findMainWindow();
        // A failed assertion leaves only this lambda; the window then stays open and the safety
        // timer ends the run with 99.
        ASSERT_NE(window, nullptr);
        checked = true;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Vostrapine"));
        EXPECT_EQ(window->size(), QSize(1280, 720));
        EXPECT_EQ(window->pos(), QPoint(10, 10));
        EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("fakeContent")), nullptr);
        EXPECT_EQ(window->property("receivedArguments").toStringList(), arguments);
        EXPECT_EQ(window->property("receivedInterfaceVersion").toInt(), kVpHostInterfaceVersion);
        EXPECT_TRUE(window->property("registeredBeforeMain").toBool());
        // The library fills the window while it is still hidden; it is shown only after its entry
        // point has returned.
        EXPECT_FALSE(window->property("visibleDuringMain").toBool());
        // Another top-level window still open does not keep the program alive.
        straggler = new QWidget;
        // Closing this widget would delete it, and the QPointer would then turn null, so the
        // delete at the end is right in either case.
        straggler->setAttribute(Qt::WA_DeleteOnClose);
        straggler->show();
        window->close();
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(findMainWindow(), nullptr);
    delete straggler.data();
}

// Throws from its handler of user events.
class ThrowingObject : public QObject {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("a slot broke");
        return QObject::event(event);
    }
};

TEST_F(HostRunTest, ErrorsWhileRunningGoToTheHandlerTheApplicationSet)
{
    // Declared outside the run so that it is still alive when the posted event reaches it.
    ThrowingObject thrower;
    const int code = runWith(VP_FAKE_APP, {QStringLiteral("set-handler")}, [&] {
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // The 20 ms let the posted event be delivered and its exception handled before closing the
        // window ends the loop.
        QTimer::singleShot(20, [] {
            if (QMainWindow* window = findMainWindow())
                window->close();
        });
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(qApp->property("fakeErrors").toStringList(), QStringList{QStringLiteral("a slot broke")});
}

} // namespace
} // namespace vp::host
