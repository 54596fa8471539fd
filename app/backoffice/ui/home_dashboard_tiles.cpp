/*
 * Turns today's figures into five tiles and lays them out to fit the page. setStats is the way in:
 * without figures it shows a progress circle, with the first figures it builds the tiles, and with
 * later ones it rewrites their texts. Tile widths are worked out again after tiles are built and
 * at every resize. A click on a tile that leads somewhere is passed to the callback given at
 * construction.
 */
#include "backoffice/ui/home_dashboard_tiles.h"

#include "kit/async_value_view.h"
#include "kit/clamped_text.h"
#include "kit/figure_tile.h"
#include "kit/theme.h"
#include "kit/wrap_layout.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::backoffice::ui {

int todayTileWidth(int available)
{
    if (available >= kTodayTilesWideFrom)
        return kTodayTileWideWidth;
    // Two tiles and the gap between them fill the line: 599 gives (599 - 12) / 2 = 293, and 293 +
    // 12 + 293 = 598 fits. A width below the gap would give a negative result, so it is held at 0.
    return std::max(0, (available - kTodayTileGap) / 2);
}

std::vector<TodayTile> todayTiles(const TodayStats& stats)
{
    std::string detail;
    // One line for each payment method, including those with nothing taken, so the number of lines
    // does not change through the day.
    for (const auto& m : kDashboardMethods) {
        if (!detail.empty())
            detail += "\n";
        detail += std::string(m.label) + " " + shell::formatMoney(stats.taken(m.word));
    }
    return {
        {"ordersReceivedTile", "Orders received", std::to_string(stats.ordersToday), std::nullopt, false,
         TodayTileTap::none},
        {"salesTile", "Sales", shell::formatMoney(stats.salesToday), std::nullopt, false, TodayTileTap::none},
        {"moneyTakenTile", "Money taken", shell::formatMoney(stats.moneyTaken()), detail, false, TodayTileTap::none},
        {"readyTile", "Ready for pickup", std::to_string(stats.ready), std::nullopt, false, TodayTileTap::readyOrders},
        {"overdueTile", "Overdue", std::to_string(stats.overdue), std::nullopt, stats.overdue >= 1,
         TodayTileTap::overdueOrders},
    };
}

// Starts in the state that "no figures" stands for: circle visible, grid hidden, no tiles. A first
// setStats with none can therefore return at once.
TodayTiles::TodayTiles(std::function<void(TodayTileTap)> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap))
{
    setObjectName("todayTiles");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    progress_ = kit::loadingView(this);
    progress_->setObjectName("todayProgress");
    column_->addWidget(progress_, 0, Qt::AlignHCenter);
    grid_ = new QWidget(this);
    grid_->setObjectName("todayTileGrid");
    wrap_ = new kit::WrapLayout(grid_, kTodayTileGap);
    wrap_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(grid_);
    grid_->hide();
}

void TodayTiles::setStats(const std::optional<TodayStats>& stats)
{
    // Equal figures are skipped only if the tiles agree with them. When todayTiles throws on the
    // first figures, shown_ is already set but no tile exists, so the same figures are tried again
    // on the next call.
    if (stats == shown_ && (stats.has_value() == !tiles_.empty()))
        return;
    shown_ = stats;
    if (stats && !tiles_.empty()) {
        // New figures go into the tiles on screen, so a tile that has the keyboard keeps it.
        const auto tiles = todayTiles(*stats);
        // todayTiles gives the same tiles in the same order every time, so index i is the same
        // tile as when it was built. Its label, name and tap do not depend on the figures and are
        // left alone.
        for (std::size_t i = 0; i < tiles.size() && i < tiles_.size(); ++i) {
            kit::FigureTile* tile = tiles_[i];
            QFont valueFont = kit::themeFont(kit::TextStyle::headlineSmall, tile->font());
            valueFont.setBold(true);
            tile->valueWidget()->setRuns({{QString::fromStdString(tiles[i].value), valueFont,
                                           tiles[i].alert ? std::optional<kit::TextRole>(kit::TextRole::error)
                                                          : std::nullopt}});
            if (tile->detailWidget() && tiles[i].detail)
                tile->detailWidget()->setRuns({{QString::fromStdString(*tiles[i].detail),
                                                kit::themeFont(kit::TextStyle::small, tile->font()),
                                                kit::TextRole::onSurfaceVariant}});
        }
        return;
    }
    // deleteLater keeps a tile alive until control is back in the event loop, in case this call
    // came from that tile's own click.
    for (auto* tile : tiles_)
        tile->deleteLater();
    tiles_.clear();
    // takeAt hands over the layout item, which must be deleted here; that does not delete the tile
    // it held.
    while (QLayoutItem* item = wrap_->takeAt(0))
        delete item;
    if (!stats) {
        grid_->hide();
        progress_->show();
        return;
    }
    for (const TodayTile& t : todayTiles(*stats)) {
        // Stays empty for a tile that leads nowhere, so the tile is given no click action.
        std::function<void()> tap;
        if (t.tap != TodayTileTap::none)
            tap = [this, which = t.tap] { onTap_(which); };
        auto* tile = new kit::FigureTile(t.label, t.value, t.detail,
                                         t.alert ? std::optional<kit::TextRole>(kit::TextRole::error) : std::nullopt,
                                         std::move(tap), grid_);
        tile->setObjectName(QString::fromStdString(t.name));
        tile->labelWidget()->setMaxLines(2);
        if (tile->detailWidget())
            tile->detailWidget()->setMaxLines(6);
        tile->setFixedHeight(kTodayTileHeight);
        wrap_->addWidget(tile);
        tiles_.push_back(tile);
    }
    progress_->hide();
    grid_->show();
    // Tiles built after the last resize would otherwise keep their natural width until the next
    // one.
    fitWidths();
}

void TodayTiles::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitWidths();
}

void TodayTiles::fitWidths()
{
    const int w = todayTileWidth(width());
    // Both widths are compared because a new tile may happen to be w wide without being fixed
    // there. Tiles that already fit are left alone, which saves layout work during a resize.
    for (auto* tile : tiles_)
        if (tile->width() != w || tile->minimumWidth() != w)
            tile->setFixedWidth(w);
    // The number of lines may have changed, and with it the height needed, so the wrap layout must
    // measure again and the parent layout must be told.
    wrap_->invalidate();
    updateGeometry();
}

} // namespace vp::backoffice::ui
