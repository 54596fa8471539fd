#pragma once

// Hears a garment-tag scanner anywhere in the program. A scanner types like a keyboard, "VP:",
// the tag code and Enter, in one quick burst; a person types far slower. Keys that may be the
// start of a scan are kept back from the focused control until the burst shows what it is: a
// scan is taken whole (no character of it lands in a field, its Enter presses nothing), while
// anything else is handed on to the control it was typed into, in the order typed.

#include "platform/clock.h"

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QWindow;

namespace vp::orders {

// A dialog that reads tags (the hand-over check) puts one of these into itself: a scan typed
// while that dialog has the keyboard goes to `take`, whichever of its controls has the focus.
class ScanTaker final : public QObject {
    Q_OBJECT
public:
    using Take = std::function<void(const std::string& scannedText)>;
    ScanTaker(QWidget* dialog, Take take);
    void take(const std::string& scannedText) const;

private:
    Take take_;
};

class TagScanListener final : public QObject {
    Q_OBJECT
public:
    // Keys further apart than this empty what was gathered so far.
    static constexpr std::int64_t kMaxKeyGapMs = 80;

    using ScanCallback = std::function<void(const std::string& scannedText)>;

    // Starts listening to the whole application at once and stops when destroyed. A scan typed
    // into a dialog that takes tags goes to it; one typed while a hand-over check is open is
    // otherwise dropped; one typed with no dialog or pop-up open goes to onScan; one typed while
    // another dialog or pop-up is open goes to onRefused and opens nothing. Both get the scan as
    // it was typed ("VP:" still in it).
    TagScanListener(const Clock& clock, ScanCallback onScan, ScanCallback onRefused, QObject* parent = nullptr);
    ~TagScanListener() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        std::unique_ptr<QKeyEvent> event;
        QPointer<QObject> receiver; // the control it was typed into
        QPointer<QWindow> window;
    };

    bool keyPressed(QWindow* window, QKeyEvent* key);
    bool keyReleased(QWindow* window, QKeyEvent* key);
    bool takesKey(const QKeyEvent& key) const;
    void hold(QWindow* window, const QKeyEvent& key);
    void handOnHeld();
    void handOverScan(QWindow* window, const std::string& scanned);
    void pauseCheck();

    const Clock& clock_;
    ScanCallback onScan_;
    ScanCallback onRefused_;
    QString buffer_;
    std::int64_t lastKeyMs_ = 0;
    std::vector<HeldKey> held_;
    QTimer pause_;
    bool handingOn_ = false;
    // The Enter that ended a scan, whose release is kept from the focused control as well.
    int takenEnter_ = 0;
};

} // namespace vp::orders
