#pragma once

// The one-line sync status for the home dashboard's top bar and the orders list's app bar: how
// this device's sync stands, and a click to sync now.

#include "platform/clock.h"
#include "platform/state/container.h"
#include "sync/sync_controller.h"

#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace vp::sync::ui {

// The status line's text in the desktop wording; empty while sync is off.
std::string syncTileText(const SyncStatus& status, const Clock& clock);
// The icon shown beside it ("" while syncing: a progress indicator stands there).
std::string syncTileIcon(SyncPhase phase);
// What a click reports once its run is done.
std::string syncTileResult(const SyncStatus& status);

class SyncStatusTile : public QWidget {
    Q_OBJECT
public:
    // Compact: the icon alone with the text as its tooltip, for an app bar with little room.
    SyncStatusTile(state::Container& container, bool compact, QWidget* parent = nullptr);

    QString text() const;
    std::string iconName() const { return iconName_; }
    bool compact() const { return compact_; }

    // What a click does: sync now, then report the outcome while the tile is still shown.
    void syncNow();

private:
    void refresh();

    std::shared_ptr<SyncController> controller_;
    std::shared_ptr<const Clock> clock_;
    bool compact_;
    std::string iconName_;
    QToolButton* button_;
    QProgressBar* progress_;
    QTimer* ageTimer_;
};

} // namespace vp::sync::ui
