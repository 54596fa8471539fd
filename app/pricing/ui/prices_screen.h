#pragma once

#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vp::pricing::ui {

class TabSegment;

// The "Prices & services" page: the title bar with the "Spreadsheet" button
// ("spreadsheetButton", its menu "spreadsheetMenu": export, template, import), four segments
// ("itemsSegment", "kgSegment", "servicesSegment", "packagesSegment": icon and label, or the
// icon alone with the title line "tabTitle" under them when the page is narrower than 560),
// the search of the Items and By weight tabs ("itemSearch", one text for both), the selected
// tab's body ("pricesBody") and the floating add button of the tab ("addButton"; none on
// Packages). It starts on Items with no search; every change of the price list, the express
// options or the discount presets rebuilds the body in place.
class PricesScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { items, kg, services, packages };
    static constexpr int kNarrowBelow = 560;

    explicit PricesScreen(state::Container& container, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    void selectTab(Tab tab);
    bool isNarrow() const { return width() < kNarrowBelow; }
    // The search as the tabs filter by: trimmed and lower-cased.
    std::string searchText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void showLayout();
    void placeAddButton();
    void add();
    void openSpreadsheetMenu(QWidget* anchor);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    Tab tab_ = Tab::items;
    std::array<TabSegment*, 4> segments_{};
    QLabel* tabTitle_;
    QWidget* searchRow_;
    QLineEdit* search_;
    QScrollArea* scroll_;
    QVBoxLayout* bodyColumn_;
    QWidget* body_ = nullptr;
    QAbstractButton* addButton_;
    bool narrowShown_ = false;
    bool focusedOnce_ = false;
};

} // namespace vp::pricing::ui
