#pragma once

// The five figures under "Today" on the home dashboard: what each tile says, how wide the
// tiles are, and the widget that lays them out.

#include "backoffice/today_stats.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace vp::kit {
class FigureTile;
class WrapLayout;
} // namespace vp::kit

namespace vp::backoffice::ui {

// Where a tile leads when clicked.
enum class TodayTileTap {
    none,
    readyOrders,   // the orders on the rack
    overdueOrders, // the orders still at their first stage
};

struct TodayTile {
    std::string name; // the tile's objectName
    std::string label;
    std::string value;
    std::optional<std::string> detail;
    bool alert = false; // the value in the error colour
    TodayTileTap tap = TodayTileTap::none;
};

inline constexpr int kTodayTileGap = 12;
inline constexpr int kTodayTileHeight = 150;
inline constexpr int kTodayTileWideWidth = 220;
inline constexpr int kTodayTilesWideFrom = 600;

// A tile's width in the room the tiles have: fixed on a wide page, else two to a line.
int todayTileWidth(int available);

// The five tiles of the figures, in their order. Throws std::overflow_error when the money taken
// does not fit.
std::vector<TodayTile> todayTiles(const TodayStats& stats);

// The tiles, wrapped 12 pixels apart, as wide as todayTileWidth gives for the widget's width; a
// progress circle in their place until there are figures.
class TodayTiles : public QWidget {
    Q_OBJECT
public:
    explicit TodayTiles(std::function<void(TodayTileTap)> onTap, QWidget* parent = nullptr);

    // New figures, or none to show the progress circle.
    void setStats(const std::optional<TodayStats>& stats);
    const std::vector<kit::FigureTile*>& tiles() const { return tiles_; }
    QWidget* progress() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidths();

    std::function<void(TodayTileTap)> onTap_;
    std::optional<TodayStats> shown_;
    QVBoxLayout* column_;
    QWidget* progress_;
    QWidget* grid_;
    kit::WrapLayout* wrap_;
    std::vector<kit::FigureTile*> tiles_;
};

} // namespace vp::backoffice::ui
