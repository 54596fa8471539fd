#include "orders/ui/tag_scan_listener.h"

#include "kit/enter_key.h"
#include "orders/tag_codes.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace {

using vp::ManualClock;
using vp::orders::ScanTaker;
using vp::orders::TagScanListener;

// A page with two fields inside a nested frame, so a key the field leaves alone (Enter)
// travels through several widgets on its way up, and a button that Enter would press.
struct ScanHost {
    ScanHost()
    {
        auto* frame = new QWidget(&window);
        auto* inner = new QVBoxLayout(frame);
        field = new QLineEdit(frame);
        field->setObjectName("pageField");
        inner->addWidget(field);
        other = new QLineEdit(frame);
        other->setObjectName("otherField");
        inner->addWidget(other);
        button = new QPushButton("Print", frame);
        inner->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(frame);
        window.resize(400, 200);
        window.show();
        vp::test::pumpEvents(10);
        window.activateWindow();
        // Shortcuts answer only in the active window, as on a desktop.
        EXPECT_TRUE(vp::test::pumpUntil([&] { return QApplication::activeWindow() == &window; }));
        field->setFocus();
        vp::orders::openHandOverChecks = 0;
        vp::kit::installEnterKey(*qApp);
        listener = std::make_unique<TagScanListener>(
            clock, [this](const std::string& text) { scans.push_back(text); },
            [this](const std::string& text) { refused.push_back(text); });
    }
    ~ScanHost() { vp::orders::openHandOverChecks = 0; }

    // Types the text into `into` as the system would deliver it, one key every gapMs on the
    // listener's clock, then Enter (the keypad's when asked) after the same gap.
    void type(QWindow* into, const QString& text, int gapMs, Qt::Key enter = Qt::Key_Return)
    {
        keys(into, text, gapMs);
        clock.advance(gapMs);
        QTest::keyClick(into, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    void type(const QString& text, int gapMs, Qt::Key enter = Qt::Key_Return)
    {
        type(window.windowHandle(), text, gapMs, enter);
    }
    // The characters alone, without Enter.
    void keys(QWindow* into, const QString& text, int gapMs)
    {
        for (const QChar ch : text) {
            clock.advance(gapMs);
            QTest::keyClick(into, ch.toLatin1());
        }
    }
    void keys(const QString& text, int gapMs) { keys(window.windowHandle(), text, gapMs); }

    QWidget window;
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    QPushButton* button = nullptr;
    int pressed = 0;
    ManualClock clock{1'765'000'000'000};
    std::vector<std::string> scans;
    std::vector<std::string> refused;
    std::unique_ptr<TagScanListener> listener;
};

TEST(TagScanListener, TakesOnlyAQuickPrefixedBurstAndLeavesTheFieldAsItWas)
{
    struct Case {
        const char* name;
        QString before; // the field's text before the keys
        QString keys;
        int gapMs;
        int openChecks;
        Qt::Key enter;
        std::vector<std::string> scans;
        QString after;
    };
    const std::vector<Case> cases = {
        {"a 10 ms burst", "", "VP:0001-2", 10, 0, Qt::Key_Return, {"VP:0001-2"}, ""},
        {"a burst into a field with text", "Ada", "VP:0001-2", 10, 0, Qt::Key_Return, {"VP:0001-2"}, "Ada"},
        {"the keypad's Enter", "", "VP:0001-2", 10, 0, Qt::Key_Enter, {"VP:0001-2"}, ""},
        {"handed on as typed", "", "vp:b0001-2", 10, 0, Qt::Key_Return, {"vp:b0001-2"}, ""},
        {"80 ms apart is still a burst", "", "VP:0001-2", 80, 0, Qt::Key_Return, {"VP:0001-2"}, ""},
        {"81 ms apart is typing", "", "VP:0001-2", 81, 0, Qt::Key_Return, {}, "VP:0001-2"},
        {"200 ms apart is typing", "Ada ", "VP:0001-2", 200, 0, Qt::Key_Return, {}, "Ada VP:0001-2"},
        {"a burst during a hand-over check", "", "VP:0001-2", 10, 1, Qt::Key_Return, {}, ""},
        {"a code without the prefix", "", "0001-2", 10, 0, Qt::Key_Return, {}, "0001-2"},
        {"the prefix without a code", "", "VP:hello", 10, 0, Qt::Key_Return, {}, "VP:hello"},
        {"a word that starts like one", "", "Vest", 10, 0, Qt::Key_Return, {}, "Vest"},
        {"a code cut short", "", "VP:0001-", 10, 0, Qt::Key_Return, {}, "VP:0001-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanHost host;
        host.field->setText(c.before);
        vp::orders::openHandOverChecks = c.openChecks;
        host.type(c.keys, c.gapMs, c.enter);
        EXPECT_EQ(host.scans, c.scans);
        EXPECT_EQ(host.field->text(), c.after);
        EXPECT_TRUE(host.refused.empty());
    }
}

TEST(TagScanListener, EachEnterStartsAfreshAndAPauseEmptiesTheBuffer)
{
    ScanHost host;
    host.type("VP:0001-2", 10);
    host.type("VP:0002-1", 10);
    // A burst cut off before its Enter, a pause, then a whole one: only the whole one is
    // the scan; what came before the pause was typing and reaches the field.
    host.keys("VP:00", 10);
    host.clock.advance(500);
    host.type("VP:0003-1", 10);
    EXPECT_EQ(host.field->text(), "VP:00");
    // A burst that follows typing with no pause between is still a scan from its own first key;
    // what was typed before it stays in the field.
    host.field->clear();
    host.clock.advance(500);
    host.keys("Ad", 150);
    host.type("VP:0004-1", 10);
    EXPECT_EQ(host.field->text(), "Ad");
    host.keys("x", 10);
    host.type("VP:0005-1", 10);
    EXPECT_EQ(host.scans, (std::vector<std::string>{"VP:0001-2", "VP:0002-1", "VP:0003-1", "VP:0004-1", "VP:0005-1"}));
    EXPECT_EQ(host.field->text(), "Adx");
}

TEST(TagScanListener, AKeyKeptBackReachesItsOwnFieldAfterThePause)
{
    ScanHost host;
    // "V" could start a scan: it waits for the next key or the end of the pause.
    host.keys("V", 10);
    EXPECT_EQ(host.field->text(), "");
    // The focus moves meanwhile (a list rebuilt, a section shown): the key still goes to the
    // field it was typed into, never to the next one.
    host.other->setFocus();
    host.clock.advance(200);
    EXPECT_TRUE(vp::test::pumpUntil([&] { return host.field->text() == "V"; })) << host.field->text().toStdString();
    EXPECT_EQ(host.other->text(), "");
    // Typed on after a pause, the kept key comes first, in the field it was typed into.
    host.field->setFocus();
    host.field->clear();
    host.keys("V", 10);
    host.keys("era", 150);
    EXPECT_EQ(host.field->text(), "Vera");
    // Backspace right after a kept key takes that key away again, in order.
    host.field->clear();
    host.clock.advance(500);
    host.keys("v", 10);
    host.clock.advance(10);
    QTest::keyClick(host.window.windowHandle(), Qt::Key_Backspace);
    EXPECT_EQ(host.field->text(), "");
}

TEST(TagScanListener, AScanPressesNoButtonAndFiresNoShortcut)
{
    ScanHost host;
    int shortcuts = 0;
    auto* minus = new QShortcut(QKeySequence(Qt::Key_Minus), &host.window);
    QObject::connect(minus, &QShortcut::activated, [&] { ++shortcuts; });
    host.button->setFocus();
    host.type("VP:0001-2", 10);
    EXPECT_EQ(host.scans, std::vector<std::string>{"VP:0001-2"});
    EXPECT_EQ(host.pressed, 0) << "the scan's Enter pressed the focused button";
    EXPECT_EQ(shortcuts, 0) << "the scan's \"-\" fired a shortcut";
    // The same keys typed by a person do both.
    host.clock.advance(500);
    host.keys("-", 10);
    host.clock.advance(500);
    QTest::keyClick(host.window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(host.pressed, 1);
}

TEST(TagScanListener, AScanUnderADialogGoesToItOnlyWhenItTakesTags)
{
    ScanHost host;
    QDialog dialog(&host.window);
    auto* dialogField = new QLineEdit(&dialog);
    dialogField->setText("3 kg");
    dialog.open();
    vp::test::pumpEvents(10);
    dialogField->setFocus();
    host.type(dialog.windowHandle(), "VP:0001-2", 10);
    EXPECT_TRUE(host.scans.empty()) << "no order opens under an open dialog";
    EXPECT_EQ(host.refused, std::vector<std::string>{"VP:0001-2"});
    EXPECT_EQ(dialogField->text(), "3 kg");

    // A dialog that reads tags gets the scan whole, wherever its focus is.
    std::vector<std::string> taken;
    new ScanTaker(&dialog, [&](const std::string& text) { taken.push_back(text); });
    vp::orders::openHandOverChecks = 1;
    host.type(dialog.windowHandle(), "vp:0001-3", 10);
    EXPECT_EQ(taken, std::vector<std::string>{"vp:0001-3"});
    EXPECT_EQ(dialogField->text(), "3 kg");
    EXPECT_EQ(host.refused.size(), 1u);
    vp::orders::openHandOverChecks = 0;
    dialog.close();

    // A pop-up open over the page (a menu, a drop-down's list) is a dialog too.
    QMenu menu(&host.window);
    menu.addAction("Ready by");
    menu.popup(host.window.mapToGlobal(QPoint(10, 10)));
    vp::test::pumpEvents(10);
    ASSERT_TRUE(QApplication::activePopupWidget());
    host.type(menu.windowHandle(), "VP:0001-4", 10);
    EXPECT_TRUE(host.scans.empty());
    EXPECT_EQ(host.refused.back(), "VP:0001-4");
    menu.close();
    vp::test::pumpEvents(10);

    host.type("VP:0001-5", 10);
    EXPECT_EQ(host.scans, std::vector<std::string>{"VP:0001-5"});

    host.listener.reset();
    host.field->setFocus();
    host.type("VP:0001-2", 10);
    EXPECT_EQ(host.scans.size(), 1u);
    EXPECT_EQ(host.field->text(), "VP:0001-2") << "gone, it keeps nothing back";
}

} // namespace
