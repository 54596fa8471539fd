#include "orders/ui/tag_scan_listener.h"

#include "orders/tag_codes.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace {

using vp::ManualClock;
using vp::orders::TagScanListener;

// A page with a field inside a nested frame, so a key the field leaves alone (Enter) travels
// through several widgets on its way up.
struct ScanHost {
    ScanHost()
    {
        auto* frame = new QWidget(&window);
        auto* inner = new QVBoxLayout(frame);
        field = new QLineEdit(frame);
        field->setObjectName("pageField");
        inner->addWidget(field);
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(frame);
        window.resize(400, 200);
        window.show();
        vp::test::pumpEvents(10);
        field->setFocus();
        vp::orders::openHandOverChecks = 0;
        listener = std::make_unique<TagScanListener>(
            clock, [this](const std::string& text) { scans.push_back(text); });
    }
    ~ScanHost() { vp::orders::openHandOverChecks = 0; }

    // Types the text into `into` as the system would deliver it, one key every gapMs on the
    // listener's clock, then Enter (the keypad's when asked) after the same gap.
    void type(QWindow* into, const QString& text, int gapMs, Qt::Key enter = Qt::Key_Return)
    {
        for (const QChar ch : text) {
            clock.advance(gapMs);
            QTest::keyClick(into, ch.toLatin1());
        }
        clock.advance(gapMs);
        QTest::keyClick(into, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    void type(const QString& text, int gapMs, Qt::Key enter = Qt::Key_Return)
    {
        type(window.windowHandle(), text, gapMs, enter);
    }

    QWidget window;
    QLineEdit* field = nullptr;
    ManualClock clock{1'765'000'000'000};
    std::vector<std::string> scans;
    std::unique_ptr<TagScanListener> listener;
};

TEST(TagScanListener, HandsOnOnlyAQuickPrefixedBurstOnce)
{
    struct Case {
        const char* name;
        QString keys;
        int gapMs;
        int openChecks;
        Qt::Key enter;
        std::vector<std::string> scans;
    };
    const std::vector<Case> cases = {
        {"a 10 ms burst", "VP:0001-2", 10, 0, Qt::Key_Return, {"VP:0001-2"}},
        {"the keypad's Enter", "VP:0001-2", 10, 0, Qt::Key_Enter, {"VP:0001-2"}},
        {"handed on as typed", "vp:b0001-2", 10, 0, Qt::Key_Return, {"vp:b0001-2"}},
        {"80 ms apart is still a burst", "VP:0001-2", 80, 0, Qt::Key_Return, {"VP:0001-2"}},
        {"81 ms apart is typing", "VP:0001-2", 81, 0, Qt::Key_Return, {}},
        {"200 ms apart is typing", "VP:0001-2", 200, 0, Qt::Key_Return, {}},
        {"a burst during a hand-over check", "VP:0001-2", 10, 1, Qt::Key_Return, {}},
        {"a code without the prefix", "0001-2", 10, 0, Qt::Key_Return, {}},
        {"the prefix without a code", "VP:hello", 10, 0, Qt::Key_Return, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanHost host;
        vp::orders::openHandOverChecks = c.openChecks;
        host.type(c.keys, c.gapMs, c.enter);
        EXPECT_EQ(host.scans, c.scans);
        // No key is taken away from the field that has the focus.
        EXPECT_EQ(host.field->text(), c.keys);
    }
}

TEST(TagScanListener, EachEnterStartsAfreshAndAPauseEmptiesTheBuffer)
{
    ScanHost host;
    host.type("VP:0001-2", 10);
    host.type("VP:0002-1", 10);
    // A burst cut off before its Enter, a pause, then a whole one: only the whole one is
    // the scan, the rest of the first was dropped by the pause.
    for (const char ch : std::string("VP:00")) {
        host.clock.advance(10);
        QTest::keyClick(host.window.windowHandle(), ch);
    }
    host.clock.advance(500);
    host.type("VP:0003-1", 10);
    // A key just before a burst becomes part of it, and the prefix is then no longer first.
    host.clock.advance(500);
    QTest::keyClick(host.window.windowHandle(), 'x');
    host.type("VP:0004-1", 10);
    EXPECT_EQ(host.scans, (std::vector<std::string>{"VP:0001-2", "VP:0002-1", "VP:0003-1"}));
}

TEST(TagScanListener, HearsKeysInAnOpenDialogAndStopsWhenGone)
{
    ScanHost host;
    QDialog dialog(&host.window);
    auto* dialogField = new QLineEdit(&dialog);
    dialog.open();
    vp::test::pumpEvents(10);
    dialogField->setFocus();
    host.type(dialog.windowHandle(), "VP:0001-2", 10);
    EXPECT_EQ(host.scans, (std::vector<std::string>{"VP:0001-2"}));
    EXPECT_EQ(dialogField->text(), "VP:0001-2");
    dialog.close();

    host.listener.reset();
    host.type("VP:0001-2", 10);
    EXPECT_EQ(host.scans.size(), 1u);
}

} // namespace
