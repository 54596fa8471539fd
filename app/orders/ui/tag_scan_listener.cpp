#include "orders/ui/tag_scan_listener.h"

#include "orders/tag_codes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace vp::orders {

TagScanListener::TagScanListener(const Clock& clock, ScanCallback onScan, QObject* parent)
    : QObject(parent), clock_(clock), onScan_(std::move(onScan))
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TagScanListener::~TagScanListener()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TagScanListener::eventFilter(QObject* watched, QEvent* event)
{
    // Every key press reaches its window first, whichever control has the focus and whether a
    // dialog is open; the window then passes it to the focused control and its parents, and the
    // application's filter sees each of those steps too. Taking it at the window counts it once.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() && qobject_cast<QWindow*>(watched)) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            handleKey(key->key(), key->text());
    }
    // Never consumed: the keys also reach the focused control.
    return false;
}

void TagScanListener::handleKey(int key, const QString& text)
{
    const std::int64_t now = clock_.nowMs();
    if (now - lastKeyMs_ > kMaxKeyGapMs)
        buffer_.clear();
    lastKeyMs_ = now;

    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        if (text.size() == 1)
            buffer_ += text;
        return;
    }

    const QString scanned = buffer_;
    buffer_.clear();
    if (openHandOverChecks > 0)
        return;
    // A code typed by hand and Enter never opens an order: only the scanner sends the prefix.
    if (!scanned.toUpper().startsWith(QString::fromUtf8(kScannerPrefix.data(), kScannerPrefix.size())))
        return;
    const std::string typed = scanned.toStdString();
    if (!parseTagCode(typed))
        return;
    if (onScan_)
        onScan_(typed);
}

} // namespace vp::orders
