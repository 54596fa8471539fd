#pragma once

#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <QObject>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::backoffice::ui {

inline constexpr const char* kTipIndexSetting = "tip_index";
inline constexpr const char* kShowTipsSetting = "show_tips";

// What the tip card holds while the dashboard lives: the tip shown (none until the stored index
// was read) and whether it was closed.
struct TipCardState {
    std::optional<int> index;
    bool closed = false;
};

// The tip card's state for one signed-in person. The home shell builds its pages again when the
// shop's currency or lists change; the card made then carries on with the same tip, closed or
// not, instead of moving the stored index on once more. A new sign-in starts a new one.
class TipSession : public QObject {
    Q_OBJECT
public:
    TipCardState state;
    bool reading = false; // the stored index is being read
    void tell() { emit changed(); }

signals:
    void changed();
};

extern const state::Provider<std::shared_ptr<TipSession>> tipSessionProvider;

// Whether the card shows: a tip was read, the card was not closed and the shop has not turned
// tips off ("false" exactly; the settings still loading do not hide it).
bool showsTip(const TipCardState& state, const std::optional<std::string>& showTips);

// One tip at a time on the home dashboard. The first card of a sign-in reads the stored tip_index
// and shows the tip after it, storing that one; "Next tip" moves on and stores again; "Close"
// hides the card until the next sign-in (nothing stored). Named "tipCard", with "tipText",
// "nextTipButton" and "closeTipButton".
class TipCard : public QWidget {
    Q_OBJECT
public:
    explicit TipCard(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    const TipCardState& state() const { return session_->state; }
    void nextTip();
    void closeTip();

private:
    void refresh();

    shell::ui::ScreenContext context_;
    state::RebuildScheduler* scheduler_;
    std::shared_ptr<TipSession> session_;
    QLabel* text_;
};

} // namespace vp::backoffice::ui
