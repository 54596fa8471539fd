#pragma once

// Hears a garment-tag scanner anywhere in the program. A scanner types like a keyboard, "VP:",
// the tag code and Enter, in one quick burst; a person types far slower. The listener watches
// every key press of the application and hands a complete scan to its callback, while every
// key still reaches the control that has the focus.

#include "platform/clock.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace vp::orders {

class TagScanListener final : public QObject {
    Q_OBJECT
public:
    // Keys further apart than this empty what was gathered so far.
    static constexpr std::int64_t kMaxKeyGapMs = 80;

    using ScanCallback = std::function<void(const std::string& scannedText)>;

    // Starts listening to the whole application at once and stops when destroyed. onScan gets
    // the scan as it was typed ("VP:" still in it).
    TagScanListener(const Clock& clock, ScanCallback onScan, QObject* parent = nullptr);
    ~TagScanListener() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleKey(int key, const QString& text);

    const Clock& clock_;
    ScanCallback onScan_;
    QString buffer_;
    std::int64_t lastKeyMs_ = 0;
};

} // namespace vp::orders
