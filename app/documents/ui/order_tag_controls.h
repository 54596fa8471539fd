#pragma once

#include "documents/tag_settings.h"
#include "orders/order_details.h"
#include "orders/ui/routes.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::documents::ui {

// Whether the shop prints its tags: every style but handwritten.
bool tagsArePrinted(const TagSettings& settings);

// "Print 3 tags" ("Print 1 tag"): the items card's button.
std::string printTagsHeaderText(std::int64_t pieces);
// "Print tags (3)": the saved card's button.
std::string printTagsSavedText(std::int64_t pieces);
inline constexpr const char* kWriteTheseCodes = "Write these codes on the tags (permanent marker):";
inline constexpr const char* kPrintTagsForThisItem = "Print tags for this item";
inline constexpr const char* kPrintTheirTags = "Print their tags";
// One line per clothes line for a shop that writes its tags: the quantity text, the item and
// the codes of its pieces ("2 x Shirt: 0412-1, 0412-2").
std::vector<std::string> handwrittenTagLines(const orders::OrderDetails& details);

// A garment tag control of an order's page, drawn for the tag style in force and drawn again
// when it changes: a print button while tags are printed, the codes to write (saved card only)
// while they are handwritten, else nothing. A print pressed while the one it started runs does
// nothing more.
class OrderTagControl : public QWidget {
    Q_OBJECT
public:
    OrderTagControl(state::Container& container, QWidget* page, std::shared_ptr<const orders::OrderDetails> details,
                    orders::ui::OrderTagPlace place, std::optional<db::OrderItem> line, QWidget* parent = nullptr);

    bool printing() const { return printing_; }

private:
    void refresh();
    void draw(bool printed);
    void print();

    state::Container& container_;
    QPointer<QWidget> page_;
    const std::shared_ptr<const orders::OrderDetails> details_;
    const orders::ui::OrderTagPlace place_;
    const std::optional<db::OrderItem> line_;
    state::RebuildScheduler* scheduler_;
    std::optional<bool> drawnPrinted_;
    QWidget* content_ = nullptr;
    bool printing_ = false;
};

// Fills the order page's tag slots: its controls and "Print their tags" after items are added.
void registerOrderTagControls(shell::ui::ScreenRegistry& registry);

} // namespace vp::documents::ui
