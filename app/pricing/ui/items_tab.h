#pragma once

// The bodies of the Items and By weight tabs of the prices screen: the items of one kind,
// grouped by category on Items, each a card with one price chip per service.

#include "database/tables/garment_types.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "pricing/price_list_queries.h"
#include "shell/speeds.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vp::pricing::ui {

class ItemListView;

// A price chip: "Dry Clean: not offered", or "Wash & Iron: ₦700 · Express ₦1,050" with " per kg"
// after the normal price of a per-kg item and one part per visible express option, priced from
// the normal price.
std::string priceChipText(const db::GarmentType& item, const db::Service& service, const db::Price* price,
                          const shell::SpeedOptions& visible);

// What the cards and the list hand back to the screen. A chip names its item and service only:
// the screen looks the price up as it stands when the chip is clicked.
struct ItemsTabActions {
    std::function<void(const db::GarmentType&, const db::Service&)> editPrice;
    // `anchor` stands where the item's menu button is drawn; the menu opens under it.
    std::function<void(const db::GarmentType&, QWidget* anchor)> openMenu;
    std::function<void(const std::vector<db::GarmentType>& tabItems)> reorder;
};

// One tab's body, made once and kept: the intro ("itemsIntro"), "Change the order" (objectName
// "reorderItemsButton", 2 or more items and no search), the empty text ("itemsEmpty") or the
// list of cards ("itemList", item_list_view.h). A change of the price list refills the list's
// cards; a search only picks rows out of them.
class ItemsTab : public QWidget {
    Q_OBJECT
public:
    ItemsTab(bool perKg, ItemsTabActions actions, QWidget* parent = nullptr);

    bool perKg() const { return perKg_; }

    // The price list as it stands; `items` holds both kinds and `prices` is read here, not kept.
    // The reader's place in the list is kept.
    void setCatalogue(const std::vector<db::GarmentType>& items, std::vector<db::Service> services,
                      const PriceMap& prices, const shell::SpeedOptions& speeds);
    // Trimmed and lower-cased.
    void setSearch(const std::string& search);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCounts();
    void alignTop();

    bool perKg_;
    ItemsTabActions actions_;
    QHBoxLayout* topCentre_;
    QWidget* reorderRow_;
    QPushButton* reorder_;
    QLabel* empty_;
    QWidget* emptyBox_;
    ItemListView* list_;
};

} // namespace vp::pricing::ui
