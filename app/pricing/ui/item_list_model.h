#pragma once

#include "database/tables/garment_types.h"
#include "database/tables/services.h"
#include "pricing/price_list_queries.h"
#include "pricing/ui/item_list_layout.h"
#include "shell/speeds.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace vp::pricing::ui {

// An item as its card shows it. The texts are made when the price list changes, not on a
// search or a paint.
struct ItemListCard {
    db::GarmentType item;
    QString title;    // the name, followed by " (hidden)" for a hidden item
    QString category;
    QStringList chips; // one per service, in the services' order
    QString nameKey;   // lower-cased, for the search
    QString categoryKey;
    // Filled by the view the first time the card is laid out, and its row height at the last
    // width it was laid out at.
    mutable std::optional<ItemCardMeasures> measures;
    mutable int heightAtWidth = -1;
    mutable int height = 0;
};

// What the model answers besides Qt::DisplayRole (the heading's text, or the card's title).
enum ItemListRole {
    kItemRowIsHeadingRole = Qt::UserRole + 1,
    kItemGarmentTypeIdRole, // empty on a heading
    kItemCategoryRole,
    kItemHiddenRole,
    kItemPerKgRole,
    kItemChipTextsRole, // QStringList, the full text of each chip
};

// The rows of the Items or the By weight tab: the tab's items that the search keeps, each a
// card, grouped under category headings on Items in the order each category first occurs (no
// heading for a blank category); one group without headings on By weight. A search only picks
// rows out of the cards already made.
class ItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ItemListModel(bool perKg, QObject* parent = nullptr);

    bool perKg() const { return perKg_; }

    // The tab's items with their chips as the list, the services, the prices and the express
    // options stand now; the rows follow with the search in force. `prices` is read here, not kept.
    void setCatalogue(const std::vector<db::GarmentType>& items, std::vector<db::Service> services,
                      const PriceMap& prices, const shell::SpeedOptions& speeds);
    // Trimmed and lower-cased: the items whose lower-cased name, or else whose lower-cased
    // category, contains it.
    void setSearch(const std::string& search);
    const std::string& search() const { return search_; }

    // The items the rows show, in their order.
    std::vector<db::GarmentType> keptItems() const;
    int keptCount() const { return kept_; }
    const std::vector<db::Service>& services() const { return services_; }

    // The card of a row; null for a heading or outside the rows.
    const ItemListCard* cardAt(int row) const;
    // The row of an item's card, or -1.
    int rowOf(const std::string& garmentTypeId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        int card = -1; // -1 on a heading
        QString heading;
    };
    std::vector<Row> grouped(const std::vector<int>& cards) const;
    // The rows for the search in force; when narrowing, only the cards the last search kept are
    // tried.
    void refill(bool narrowing);

    bool perKg_;
    std::vector<db::Service> services_;
    std::vector<ItemListCard> cards_;
    std::string search_;
    std::vector<Row> rows_;
    std::vector<int> keptCards_; // the cards the rows show, in the cards' order
    int kept_ = 0;
};

} // namespace vp::pricing::ui
