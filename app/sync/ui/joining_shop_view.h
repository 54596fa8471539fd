#pragma once

// What the set-up page shows while this device joins a shop and gets the shop's records.

#include "sync/sync_controller.h"

#include <QWidget>

class QLabel;

namespace vp::sync::ui {

inline constexpr const char* kJoiningTitle = "Joining your shop\u2026";
inline constexpr const char* kJoiningText =
    "Getting your staff, prices, customers and orders. This can take a minute on a slow connection. Keep the app "
    "open.";

// A centred column: a turning progress circle, "Joining your shop…" and what is being fetched.
// Below them the last sync's trouble, while sync tries again (a first pull that failed leaves
// the device waiting here rather than offering to set up a shop of its own).
class JoiningShopView : public QWidget {
    Q_OBJECT
public:
    explicit JoiningShopView(QWidget* parent = nullptr);

    // Shows the status's message while it is an error; nothing otherwise.
    void showStatus(const SyncStatus& status);

private:
    QLabel* status_;
};

} // namespace vp::sync::ui
