#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <array>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vp::kit {
class FloatingButton;
class SegmentButton;
}

namespace vp::pricing::ui {

class ItemsTab;

// The "Prices & services" page: the title bar with the "Spreadsheet" button
// ("spreadsheetButton", its menu "spreadsheetMenu": export, template, import), four segments
// ("itemsSegment", "kgSegment", "servicesSegment", "packagesSegment": icon and label, or the
// icon alone with the title line "tabTitle" under them when the page is narrower than 560),
// the search of the Items and By weight tabs ("itemSearch", one text for both), the selected
// tab's body and the floating add button of the tab ("addButton"; on Packages only while the
// shop sells packages and a feature fills the PricesPackagesTab slot, which makes that body).
// The Items and By weight bodies (items_tab.h) are made once each and kept: a change of the
// price list or the express options refills their lists, a keystroke in the search only
// refilters them.
// The Services and Packages bodies stand in a scrolling column ("pricesBody") and are made
// afresh on every change. It starts on Items with no search.
//
// While the shop has no price at all (a new shop in another currency than the naira), the Items
// and By weight tabs say so under the search ("noPricesNotice") and where prices come from.
inline constexpr const char* kNoPricesYetOnPriceList =
    "No prices are set yet. Tap a service under an item to set its price, or import a price list (CSV) "
    "from the Spreadsheet button at the top.";

class PricesScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { items, kg, services, packages };
    static constexpr int kNarrowBelow = 560;

    explicit PricesScreen(state::Container& container, QWidget* parent = nullptr);
    // With the context the page's slots are filled from.
    explicit PricesScreen(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    void selectTab(Tab tab);
    bool isNarrow() const { return width() < kNarrowBelow; }
    // The search as the tabs filter by: trimmed and lower-cased.
    std::string searchText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PricesScreen(state::Container& container, QWidget* parent, const std::optional<shell::ui::ScreenContext>& context);
    void rebuild();
    void showBody();
    void showNoPricesNotice(bool shown);
    void showSearch();
    ItemsTab* itemsTabOf(bool perKg);
    void showLayout();
    void add();
    void openSpreadsheetMenu(QWidget* anchor);

    state::Container& container_;
    std::optional<shell::ui::ScreenContext> context_;
    state::RebuildScheduler* scheduler_;
    Tab tab_ = Tab::items;
    std::array<kit::SegmentButton*, 4> segments_{};
    QLabel* tabTitle_;
    QWidget* searchRow_;
    QLineEdit* search_;
    QLabel* noPrices_;
    QScrollArea* scroll_;
    QVBoxLayout* bodyColumn_;
    QWidget* body_ = nullptr;
    QVBoxLayout* outer_;
    // Items, then By weight; made when first shown. A tab is refilled when next shown after a
    // change of the price list.
    std::array<ItemsTab*, 2> itemTabs_{};
    std::array<bool, 2> itemTabStale_{true, true};
    kit::FloatingButton* addButton_;
    bool narrowShown_ = false;
    bool focusedOnce_ = false;
};

} // namespace vp::pricing::ui
