#pragma once

#include "counter/item_lines.h"
#include "counter/ui/new_order_section.h"
#include "platform/state/container.h"

#include <QString>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vp::counter::ui {

class ItemTileGrid;

// While the shop has no price at all (a new shop in another currency than the naira), a line
// above the tiles says so and where prices are set.
inline constexpr const char* kNoPricesYetAtCounter =
    "No prices are set yet, so no item can be added. The owner or a manager sets them in Prices & services, "
    "or imports a price list (CSV) there.";

// The price list as tiles for the order being built: the items the search leaves, in their
// groups, each tile with its price at the chosen service and speed, the pieces already on the
// order and the item's other lines. A click adds a piece (or asks a weight); click and hold
// asks how many. The deleted prices are watched here, so an item whose price was removed is
// still offered at it. From the keyboard, Tab reaches the tiles, the arrows move a mark between
// them in reading order (across groups), Enter or Space clicks and Shift+Enter or the Menu key
// clicks and holds. A number typed on the marked tile shows on it and Enter (or Space) adds
// that many pieces, or a weighing of that many kg on a tile by weight; Backspace takes back a
// character and Escape the number.
class ItemGrid : public NewOrderSection {
    Q_OBJECT
public:
    explicit ItemGrid(const NewOrderPageContext& page, QWidget* parent = nullptr);
    ~ItemGrid() override;

    void rebuild() override;

    // The groups as shown.
    const std::vector<ItemGroup>& groups() const { return groups_; }
    // The tile of an item in this widget's coordinates; empty when it is not shown.
    QRect tileRect(const std::string& garmentTypeId) const;
    // What the tile of an item shows; none when it is not shown.
    std::optional<ItemTileView> tileView(const std::string& garmentTypeId) const;

    // What a click and a click and hold on the item's tile do.
    void tapItem(const std::string& garmentTypeId);
    void holdItem(const std::string& garmentTypeId);

    // "How many …?" and adds that many pieces at the chosen service and speed.
    void askQuantityAndAdd(const db::GarmentType& item, const db::Service& service, const db::Price& price);

    // The item whose tile carries the keyboard mark; none when no tile does.
    std::optional<std::string> markedItem() const;
    // The number typed on the marked tile and not yet added; empty for none.
    QString typedQuantity() const { return typed_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Place {
        std::size_t group = 0;
        std::size_t index = 0;
    };
    std::optional<Place> placeOf(const std::string& garmentTypeId) const;
    bool offeredAt(Place place) const;
    std::optional<Place> firstOffered() const;
    std::optional<Place> lastOffered() const;
    // One step of the mark for an arrow key, offered or not; none at the edge.
    std::optional<Place> step(Place from, int key) const;
    void markPlace(Place place);
    // Takes a typed character on the marked tile; false when it is none the tile takes.
    bool typeOnTile(const QString& text);
    void setTyped(QString typed);
    // Adds the typed number on the item's tile, or says why it cannot.
    void addTyped(const std::string& garmentTypeId);
    // Hands the mark to the tiles (shown only while the grid has focus) and brings it into view.
    void showMark(bool scroll);

    struct Target {
        db::GarmentType item;
        db::Service service;
        db::Price price;
    };
    std::optional<Target> target(const std::string& garmentTypeId) const;

    std::vector<ItemGroup> groups_;
    std::vector<QWidget*> groupBoxes_;
    std::vector<QLabel*> headings_;
    std::vector<QWidget*> scaleMarks_;
    std::vector<ItemTileGrid*> grids_;
    // Kept by item, not by position, so the mark stays on its tile when the grid is rebuilt.
    std::string marked_;
    // Typed on the tile of marked_; goes when the mark moves or the grid loses the keyboard.
    QString typed_;
    // Something that is no number was typed on the tile (a letter, or the start of a scanned
    // tag): what follows until Enter, a move or the focus going is not taken as a number
    // either, and that Enter adds nothing.
    bool typedSpoilt_ = false;
    QVBoxLayout* column_ = nullptr;
    QLabel* noPrices_ = nullptr;
    pricing::PriceMap deletedPrices_;
    state::Subscription deletedPricesWatch_;
};

} // namespace vp::counter::ui
