#pragma once

#include "shell/ui/screen_registry.h"

#include <QWidget>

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

// Whether the card shows: a tip was read, the card was not closed and the shop has not turned
// tips off ("false" exactly; the settings still loading do not hide it).
bool showsTip(const TipCardState& state, const std::optional<std::string>& showTips);

// One tip at a time on the home dashboard. Made, it reads the stored tip_index and shows the tip
// after it, storing that one; "Next tip" moves on and stores again; "Close" hides the card until
// the dashboard is made again (nothing stored). Named "tipCard", with "tipText",
// "nextTipButton" and "closeTipButton".
class TipCard : public QWidget {
    Q_OBJECT
public:
    explicit TipCard(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    const TipCardState& state() const { return state_; }
    void nextTip();
    void closeTip();

private:
    void showTip(int index);
    void refresh();

    shell::ui::ScreenContext context_;
    state::RebuildScheduler* scheduler_;
    TipCardState state_;
    QLabel* text_;
};

} // namespace vp::backoffice::ui
