/*
 * Checks that an exception escaping from an event handler is caught by the application object,
 * reported once, and does not stop the event loop. Thrower raises the exception, sendEvent or the
 * loop delivers the event, and the report goes to the context's onError handler, or to standard
 * error when there is no handler, no context, or the handler itself throws. The tests need a
 * HostApplication to be running already, since hostApp casts the application instance without
 * checking its type.
 */
#include "host_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::host {
namespace {

struct Reported {
    std::string message;
    bool duringPaint;
};
// The handler is a free function with no state of its own, so its reports are gathered here and
// emptied before every test.
std::vector<Reported> reported;

void recordError(const char* message, bool duringPaint)
{
    reported.push_back({message, duringPaint});
}

void throwingHandler(const char*, bool)
{
    throw std::runtime_error("the handler broke as well");
}

HostApplication& hostApp()
{
    return *static_cast<HostApplication*>(QCoreApplication::instance());
}

// A widget that throws what it is told to from its handler of one kind of event.
class Thrower : public QWidget {
public:
    QEvent::Type throwOn = QEvent::None;
    std::function<void()> doThrow = [] { throw std::runtime_error("handler broke"); };
    // Counts events that got past the throw, as the increment comes after it; an event that threw
    // is not counted.
    int handled = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == throwOn)
            doThrow();
        ++handled;
        return QWidget::event(event);
    }
};

class HostApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reported.clear();
        context_.onError = recordError;
        hostApp().setContext(&context_);
    }
    // The context is a member of the fixture and dies with it while the application lives on, so
    // the pointer is taken back here.
    void TearDown() override { hostApp().setContext(nullptr); }

    VpHostContext context_{kVpHostInterfaceVersion, nullptr, {}, nullptr};
};

// Qt casts an event to the class that its type promises. Types that carry data therefore get their
// real class, and the others can be a plain QEvent.
std::unique_ptr<QEvent> makeEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::Paint:
        return std::make_unique<QPaintEvent>(QRect(0, 0, 10, 10));
    case QEvent::Resize:
        return std::make_unique<QResizeEvent>(QSize(20, 20), QSize(10, 10));
    case QEvent::KeyPress:
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    case QEvent::MouseButtonPress:
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    default:
        return std::make_unique<QEvent>(type);
    }
}

struct EventCase {
    QEvent::Type type;
    bool duringPaint;
};

TEST_F(HostApplicationTest, ReportsEachEscapedExceptionWithWhetherAScreenWasBeingDrawn)
{
    // Drawing covers more than the paint event: update and layout requests, resizing and polishing
    // count too. Showing a widget does not, nor does input.
    const EventCase cases[] = {
        {QEvent::Paint, true},          {QEvent::UpdateRequest, true},
        {QEvent::LayoutRequest, true},  {QEvent::Resize, true},
        {QEvent::Polish, true},         {QEvent::KeyPress, false},
        {QEvent::MouseButtonPress, false}, {QEvent::User, false},
        {QEvent::Show, false},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        reported.clear();
        Thrower widget;
        widget.throwOn = c.type;
        const auto event = makeEvent(c.type);
        // A delivery that ended in an exception reports the event as not handled.
        EXPECT_FALSE(QCoreApplication::sendEvent(&widget, event.get()));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].message, "handler broke");
        EXPECT_EQ(reported[0].duringPaint, c.duringPaint);
    }
}

TEST_F(HostApplicationTest, EventsThatDoNotThrowAreDeliveredAndNotReported)
{
    Thrower widget;
    widget.throwOn = QEvent::KeyPress;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&widget, &event);
    EXPECT_EQ(widget.handled, 1);
    EXPECT_TRUE(reported.empty());
}

TEST_F(HostApplicationTest, DescribesThrownTextsAndUnknownValues)
{
    Thrower widget;
    widget.throwOn = QEvent::User;
    QEvent event(QEvent::User);

    widget.doThrow = [] { throw std::string("a thrown string"); };
    QCoreApplication::sendEvent(&widget, &event);
    widget.doThrow = [] { throw "a thrown literal"; };
    QCoreApplication::sendEvent(&widget, &event);
    // An int carries no text to show, so it ends in the catch-all wording.
    widget.doThrow = [] { throw 42; };
    QCoreApplication::sendEvent(&widget, &event);

    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].message, "a thrown string");
    EXPECT_EQ(reported[1].message, "a thrown literal");
    EXPECT_EQ(reported[2].message, "unknown error");
}

TEST_F(HostApplicationTest, TheEventLoopGoesOnAfterAPaintThatThrew)
{
    Thrower widget;
    widget.resize(100, 100);
    widget.show();
    // Set after show, so the first showing is not disturbed. update only schedules a paint, which
    // makes the exception come up inside the event loop and not in this function.
    widget.throwOn = QEvent::Paint;
    widget.update();
    QElapsedTimer timer;
    timer.start();
    // The loop ends with the first report or after five seconds, so a paint that does not come
    // fails the test instead of hanging it.
    while (reported.empty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(reported[0].duringPaint);

    // The next paint and a timer after it still run.
    widget.throwOn = QEvent::None;
    const int before = widget.handled;
    // repaint draws before it returns, so the count must have grown by the next line without
    // running the loop.
    widget.repaint();
    EXPECT_GT(widget.handled, before);
    bool fired = false;
    // Even with no delay the timer fires from the event loop, so it shows that the loop still
    // works after the exception.
    QTimer::singleShot(0, &widget, [&] { fired = true; });
    timer.restart();
    while (!fired && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(fired);
}

TEST_F(HostApplicationTest, WithoutAHandlerTheErrorGoesToStandardError)
{
    context_.onError = nullptr;
    Thrower widget;
    // Resize is one of the types that count as drawing, so the text must also say "while drawing";
    // the next test sends a user event and expects those words to be missing.
    widget.throwOn = QEvent::Resize;
    QResizeEvent event(QSize(5, 5), QSize(1, 1));
    ::testing::internal::CaptureStderr();
    QCoreApplication::sendEvent(&widget, &event);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("handler broke"), std::string::npos) << err;
    EXPECT_NE(err.find("while drawing"), std::string::npos) << err;
}

TEST_F(HostApplicationTest, WithoutAContextTheErrorGoesToStandardError)
{
    hostApp().setContext(nullptr);
    Thrower widget;
    widget.throwOn = QEvent::User;
    QEvent event(QEvent::User);
    ::testing::internal::CaptureStderr();
    QCoreApplication::sendEvent(&widget, &event);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("handler broke"), std::string::npos) << err;
    EXPECT_EQ(err.find("while drawing"), std::string::npos) << err;
}

TEST_F(HostApplicationTest, AHandlerThatThrowsFallsBackToStandardError)
{
    // The second exception must not leave sendEvent or hide the first: the text looked for below
    // is the widget's, not the handler's.
    context_.onError = throwingHandler;
    Thrower widget;
    widget.throwOn = QEvent::User;
    QEvent event(QEvent::User);
    ::testing::internal::CaptureStderr();
    QCoreApplication::sendEvent(&widget, &event);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("handler broke"), std::string::npos) << err;
}

} // namespace
} // namespace vp::host
