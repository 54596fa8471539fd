#include "orders/ui/tag_scan_listener.h"

#include "orders/scan_text.h"
#include "orders/tag_codes.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace vp::orders {

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The keys a scanner may hold down around the characters it types (Shift for capitals); they
// change no field, so they pass while a burst is kept back.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The top-level widget a window shows, or null for a window that shows none.
QWidget* widgetOfWindow(const QWindow* window)
{
    if (!window)
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

bool isDialogOrPopup(const QWidget* top)
{
    const Qt::WindowType type = top->windowType();
    return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Popup || type == Qt::Tool;
}

} // namespace

ScanTaker::ScanTaker(QWidget* dialog, Take take) : QObject(dialog), take_(std::move(take)) {}

void ScanTaker::take(const std::string& scannedText) const
{
    if (take_)
        take_(scannedText);
}

TagScanListener::TagScanListener(const Clock& clock, ScanCallback onScan, ScanCallback onRefused, QObject* parent)
    : QObject(parent), clock_(clock), onScan_(std::move(onScan)), onRefused_(std::move(onRefused))
{
    // A person who typed the first key of a word and stops gets it in the field after the same
    // gap that ends a burst.
    pause_.setSingleShot(true);
    pause_.setInterval(static_cast<int>(kMaxKeyGapMs) + 1);
    connect(&pause_, &QTimer::timeout, this, [this] { pauseCheck(); });
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TagScanListener::~TagScanListener()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // Keys kept back are the user's: they still reach their control.
    handOnHeld();
}

bool TagScanListener::eventFilter(QObject* watched, QEvent* event)
{
    // Keys handed on are already decided.
    if (handingOn_)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // A shortcut is matched before the key reaches its window: a key kept back for a scan
        // (a "-" of the code, the closing Enter) must not fire one either.
        const bool toFocus = watched->isWindowType() || watched == QGuiApplication::focusObject();
        if (toFocus && takesKey(*static_cast<const QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return false;
    }
    // Every key reaches its window first, whichever control has the focus and whether a dialog
    // is open; the window then passes it to the focused control and its parents, and the
    // application's filter sees each of those steps too. Taking it at the window counts it once
    // and keeps it, when it is part of a scan, from every control.
    case QEvent::KeyPress:
        if (auto* window = qobject_cast<QWindow*>(watched))
            return keyPressed(window, static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::KeyRelease:
        if (auto* window = qobject_cast<QWindow*>(watched))
            return keyReleased(window, static_cast<QKeyEvent*>(event));
        return false;
    default:
        return false;
    }
}

bool TagScanListener::takesKey(const QKeyEvent& key) const
{
    if (key.isAutoRepeat())
        return false;
    const bool pause = clock_.nowMs() - lastKeyMs_ > kMaxKeyGapMs;
    const QString before = pause ? QString() : buffer_;
    if (isEnter(key.key()))
        return !pause && !held_.empty() && isScan(before.toStdString());
    return key.text().size() == 1 &&
           (mayBecomeScan((before + key.text()).toStdString()) || mayBecomeScan(key.text().toStdString()));
}

bool TagScanListener::keyPressed(QWindow* window, QKeyEvent* key)
{
    // A key held down is a person; what was kept back is theirs.
    if (key->isAutoRepeat()) {
        handOnHeld();
        return false;
    }
    const std::int64_t now = clock_.nowMs();
    if (now - lastKeyMs_ > kMaxKeyGapMs) {
        handOnHeld();
        buffer_.clear();
    }
    lastKeyMs_ = now;

    if (isEnter(key->key())) {
        const std::string typed = buffer_.toStdString();
        buffer_.clear();
        if (!held_.empty() && isScan(typed)) {
            // Nothing of the scan ever reaches a control.
            held_.clear();
            pause_.stop();
            takenEnter_ = key->key();
            handOverScan(window, typed);
            return true;
        }
        handOnHeld();
        return false;
    }

    const QString text = key->text();
    if (text.size() == 1) {
        buffer_ += text;
        if (mayBecomeScan(buffer_.toStdString())) {
            hold(window, *key);
            return true;
        }
        handOnHeld();
        // A scan may follow typing closer than a pause: it starts afresh at its own first key.
        buffer_ = text;
        if (mayBecomeScan(buffer_.toStdString())) {
            hold(window, *key);
            return true;
        }
        return false;
    }
    if (!isModifierKey(key->key()))
        handOnHeld();
    return false;
}

bool TagScanListener::keyReleased(QWindow* window, QKeyEvent* key)
{
    if (takenEnter_ != 0 && key->key() == takenEnter_ && !key->isAutoRepeat()) {
        takenEnter_ = 0;
        return true;
    }
    // Kept in step with the presses kept back, so a control gets each key's press first.
    if (!held_.empty() && !isModifierKey(key->key())) {
        hold(window, *key);
        return true;
    }
    return false;
}

void TagScanListener::hold(QWindow* window, const QKeyEvent& key)
{
    held_.push_back({std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key.clone())), window->focusObject(), window});
    pause_.start();
}

void TagScanListener::handOnHeld()
{
    pause_.stop();
    if (held_.empty())
        return;
    auto keys = std::move(held_);
    held_.clear();
    // Each key goes to the control it was typed into, even when the focus has moved since, so a
    // word is never split between two fields.
    handingOn_ = true;
    for (const auto& held : keys) {
        QObject* to = held.receiver ? held.receiver.data() : held.window.data();
        if (to)
            QCoreApplication::sendEvent(to, held.event.get());
    }
    handingOn_ = false;
}

void TagScanListener::pauseCheck()
{
    if (held_.empty())
        return;
    if (clock_.nowMs() - lastKeyMs_ > kMaxKeyGapMs) {
        handOnHeld();
        buffer_.clear();
    } else {
        pause_.start();
    }
}

void TagScanListener::handOverScan(QWindow* window, const std::string& scanned)
{
    QWidget* top = widgetOfWindow(window);
    if (top)
        if (auto* taker = top->findChild<ScanTaker*>(QString(), Qt::FindDirectChildrenOnly)) {
            taker->take(scanned);
            return;
        }
    // A hand-over check reads scans itself; none goes past it to open an order.
    if (openHandOverChecks > 0)
        return;
    const bool elsewhere = QApplication::activeModalWidget() || QApplication::activePopupWidget() || !top ||
                           isDialogOrPopup(top);
    if (elsewhere) {
        // Never an order opened under a dialog the cashier is busy with.
        if (onRefused_)
            onRefused_(scanned);
        return;
    }
    if (onScan_)
        onScan_(scanned);
}

} // namespace vp::orders
