/*
 * Turns the price list into finished card texts once, then answers searches by picking among those
 * cards. setCatalogue replaces the cards and setSearch the search text; both call refill inside a
 * model reset, which collects the indexes of matching cards and has grouped turn them into rows.
 * Rows refer to cards by index, so cards_ must not change without a refill. The row lookups and
 * the Qt overrides then read rows_ and follow the index to the card.
 */
#include "pricing/ui/item_list_model.h"

#include "pricing/ui/items_tab.h"

#include <QHash>

namespace vp::pricing::ui {

ItemListModel::ItemListModel(bool perKg, QObject* parent) : QAbstractListModel(parent), perKg_(perKg) {}

void ItemListModel::setCatalogue(const std::vector<db::GarmentType>& items, std::vector<db::Service> services,
                                 const PriceMap& prices, const shell::SpeedOptions& speeds)
{
    const shell::SpeedOptions visible = shell::visibleSpeeds(speeds);
    std::vector<ItemListCard> cards;
    for (const auto& item : items) {
        if (item.perKg != perKg_)
            continue;
        ItemListCard card;
        card.item = item;
        card.title = QString::fromStdString(item.name) + (item.active ? QString() : QStringLiteral(" (hidden)"));
        card.category = QString::fromStdString(item.category);
        // Made from the bare name, so a search for "hidden" does not match the suffix in the
        // title.
        card.nameKey = QString::fromStdString(item.name).toLower();
        card.categoryKey = card.category.toLower();
        card.chips.reserve(static_cast<qsizetype>(services.size()));
        for (const auto& service : services) {
            // A service without a price for the item still gets a chip, made from a null price.
            // This keeps a chip's index equal to its service's index, which the view relies on
            // when a chip is clicked.
            const auto found = prices.find({item.id, service.id});
            const db::Price* price = found == prices.end() ? nullptr : &found->second;
            card.chips.push_back(QString::fromStdString(priceChipText(item, service, price, visible)));
        }
        cards.push_back(std::move(card));
    }
    // The cards are complete before the reset starts, and the loop above is done reading services
    // before it is moved from.
    beginResetModel();
    services_ = std::move(services);
    cards_ = std::move(cards);
    // A full pass, since keptCards_ still holds indexes into the replaced cards.
    refill(false);
    endResetModel();
}

void ItemListModel::setSearch(const std::string& search)
{
    // The same text again causes no reset, so a view keeps its current row.
    if (search == search_)
        return;
    // A text that holds the last one (most often the last one typed on) keeps only cards the
    // last one kept: a key that contains the new text contains the old one too.
    const bool narrowing = !search_.empty() && search.find(search_) != std::string::npos;
    beginResetModel();
    search_ = search;
    // Going from "ka" to "kaf" tries just the cards kept for "ka"; going back to "ka" tries them
    // all.
    refill(narrowing);
    endResetModel();
}

void ItemListModel::refill(bool narrowing)
{
    const QString needle = QString::fromStdString(search_);
    const auto keeps = [&](int i) {
        const ItemListCard& card = cards_[static_cast<std::size_t>(i)];
        return needle.isEmpty() || card.nameKey.contains(needle) || card.categoryKey.contains(needle);
    };
    std::vector<int> kept;
    if (narrowing) {
        kept.reserve(keptCards_.size());
        // keptCards_ is in ascending order, so a narrowed result has the same order as a full pass
        // would give.
        for (const int i : keptCards_)
            if (keeps(i))
                kept.push_back(i);
    } else {
        kept.reserve(cards_.size());
        for (int i = 0; i < static_cast<int>(cards_.size()); ++i)
            if (keeps(i))
                kept.push_back(i);
    }
    kept_ = static_cast<int>(kept.size());
    rows_ = grouped(kept);
    // Stored last, because the narrowing loop reads the old list and grouped still needs the new
    // one.
    keptCards_ = std::move(kept);
}

std::vector<ItemListModel::Row> ItemListModel::grouped(const std::vector<int>& kept) const
{
    std::vector<Row> rows;
    if (perKg_) {
        rows.reserve(kept.size());
        for (const int card : kept)
            rows.push_back({card, {}});
        return rows;
    }
    // One group per category in the order each first occurs.
    QHash<QString, std::size_t> groupOf;
    // The hash finds a group and the vector keeps the order: items in Shirts, Bags, Shirts give
    // Shirts with two cards, then Bags with one.
    std::vector<std::pair<QString, std::vector<int>>> groups;
    for (const int card : kept) {
        const QString& category = cards_[static_cast<std::size_t>(card)].category;
        auto it = groupOf.find(category);
        if (it == groupOf.end()) {
            // The size before the push is the index the new group is about to get.
            it = groupOf.insert(category, groups.size());
            groups.push_back({category, {}});
        }
        groups[*it].second.push_back(card);
    }
    rows.reserve(kept.size() + groups.size());
    for (const auto& [category, members] : groups) {
        // Cards with a blank category stay together at the place the first of them occurs, just
        // without a heading row.
        if (!category.isEmpty())
            rows.push_back({-1, category});
        for (const int card : members)
            rows.push_back({card, {}});
    }
    return rows;
}

std::vector<db::GarmentType> ItemListModel::keptItems() const
{
    std::vector<db::GarmentType> out;
    out.reserve(static_cast<std::size_t>(kept_));
    for (const Row& row : rows_)
        if (row.card >= 0)
            out.push_back(cards_[static_cast<std::size_t>(row.card)].item);
    return out;
}

const ItemListCard* ItemListModel::cardAt(int row) const
{
    // Row -1 is accepted, so callers can pass the row of an invalid index unchecked.
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    const int card = rows_[static_cast<std::size_t>(row)].card;
    // The pointer leads into cards_ and is good until the next setCatalogue; a search leaves the
    // cards in place.
    return card < 0 ? nullptr : &cards_[static_cast<std::size_t>(card)];
}

int ItemListModel::rowOf(const std::string& garmentTypeId) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].card >= 0 && cards_[static_cast<std::size_t>(rows_[i].card)].item.id == garmentTypeId)
            return static_cast<int>(i);
    return -1;
}

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    // Headings are answered first, as their -1 must not be used as an index into cards_.
    if (row.card < 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.heading;
        case kItemRowIsHeadingRole:
            return true;
        default:
            return {};
        }
    }
    const ItemListCard& card = cards_[static_cast<std::size_t>(row.card)];
    switch (role) {
    case Qt::DisplayRole:
        return card.title;
    case Qt::AccessibleTextRole: {
        // A Duvet by weight in Bedding reads "Duvet, per kg, Bedding", followed by its chips.
        QStringList parts{card.title};
        if (card.item.perKg)
            parts << QStringLiteral("per kg");
        if (!card.category.isEmpty())
            parts << card.category;
        parts << card.chips;
        return parts.join(QStringLiteral(", "));
    }
    case kItemRowIsHeadingRole:
        return false;
    case kItemGarmentTypeIdRole:
        return QString::fromStdString(card.item.id);
    case kItemCategoryRole:
        return card.category;
    case kItemHiddenRole:
        return !card.item.active;
    case kItemPerKgRole:
        return card.item.perKg;
    case kItemChipTextsRole:
        return card.chips;
    default:
        return {};
    }
}

// An invalid index has row -1 and so gets no flags either.
Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const
{
    // A heading is no stop for the keyboard.
    if (!cardAt(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace vp::pricing::ui
