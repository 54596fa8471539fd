/*
 * Gives an order's pages their garment tag controls: a print button while the tag style is a
 * printed one, and on the saved card a list of codes to copy by hand otherwise. A control follows
 * the tag settings through its scheduler; refresh() reduces them to printed or not and calls
 * draw() only when that answer changes. The list of codes and the button of a single line both
 * pick their tags from one assignment made over the whole order. The registration function at the
 * end hands the screen registry the callbacks that create controls, or return nothing where there
 * is nothing to tag.
 */
#include "documents/ui/order_tag_controls.h"

#include "documents/document_settings.h"
#include "documents/ui/tag_printing.h"
#include "orders/order_detail_facts.h"
#include "orders/tag_codes.h"
#include "platform/while_alive.h"
#include "shell/error_hooks.h"
#include "shell/ui/screen_registry.h"
#include "kit/icon.h"
#include "kit/icon_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::documents::ui {

using namespace kit;
using orders::ui::OrderTagPlace;

bool tagsArePrinted(const TagSettings& settings)
{
    return settings.style != TagStyle::handwritten;
}

std::string printTagsHeaderText(std::int64_t pieces)
{
    // Just 1 drops the "s", so zero reads "Print 0 tags".
    return "Print " + std::to_string(pieces) + " tag" + (pieces == 1 ? "" : "s");
}

std::string printTagsSavedText(std::int64_t pieces)
{
    return "Print tags (" + std::to_string(pieces) + ")";
}

std::vector<std::string> handwrittenTagLines(const orders::OrderDetails& details)
{
    const std::vector<orders::GarmentTag> tags = orders::assignTagCodes(details);
    std::vector<std::string> lines;
    for (const auto& item : details.items) {
        std::string codes;
        // The first code goes in bare and later ones after a comma, giving "0412-1, 0412-2". An
        // item that no tag belongs to still gets its line, ending after the colon.
        for (const auto& tag : tags)
            if (tag.item.id == item.id)
                codes += (codes.empty() ? "" : ", ") + tag.code;
        lines.push_back(orders::itemRowTitle(item) + ": " + codes);
    }
    return lines;
}

OrderTagControl::OrderTagControl(state::Container& container, QWidget* page,
                                 std::shared_ptr<const orders::OrderDetails> details, OrderTagPlace place,
                                 std::optional<db::OrderItem> line, QWidget* parent)
    : QWidget(parent), container_(container), page_(page), details_(std::move(details)), place_(place),
      line_(std::move(line))
{
    setObjectName("orderTagControl");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The scheduler has to exist before the first refresh(), which reads the settings through it.
    // Later refreshes come from the scheduler, so their errors are caught by the guard here.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { shell::runScreenGuarded([this] { refresh(); }); });
    refresh();
}

void OrderTagControl::refresh()
{
    const bool printed = tagsArePrinted(scheduler_->watch(tagSettingsProvider));
    // drawnPrinted_ starts empty, and an empty optional differs from both true and false, so the
    // first call draws. After that, a change from one printed style to another leaves the button
    // alone.
    if (drawnPrinted_ != printed)
        draw(printed);
}

void OrderTagControl::draw(bool printed)
{
    drawnPrinted_ = printed;
    // Deleting the old widget also takes it out of the layout. The pointer is cleared because a
    // handwritten style draws nothing on the header or a line: the check at the end then hides the
    // control, and the next draw does not delete the same widget twice.
    delete content_;
    content_ = nullptr;
    const std::int64_t pieces = orders::pieceCount(*details_);
    if (printed) {
        QAbstractButton* button = nullptr;
        switch (place_) {
        case OrderTagPlace::itemsHeader:
            button = textButton(QString::fromStdString(printTagsHeaderText(pieces)), "printTagsButton", this);
            button->setIcon(icon("qr_code_2", ThemeRole::primary));
            break;
        case OrderTagPlace::line:
            button = iconButton("qr_code_2", kPrintTagsForThisItem, "printLineTagsButton", this);
            break;
        case OrderTagPlace::savedCard:
            button = new QPushButton(QString::fromStdString(printTagsSavedText(pieces)), this);
            button->setObjectName("printSavedTagsButton");
            button->setProperty("vpFill", "primary");
            button->setMinimumHeight(kControlHeight);
            button->setCursor(Qt::PointingHandCursor);
            button->setIcon(icon("qr_code_2", ThemeRole::onPrimary));
            break;
        }
        connect(button, &QAbstractButton::clicked, this, shell::guarded([this] { print(); }));
        content_ = button;
        layout()->addWidget(button);
        // Left alignment keeps the button at its own width instead of stretching it across the
        // column.
        layout()->setAlignment(button, Qt::AlignLeft);
    } else if (place_ == OrderTagPlace::savedCard) {
        auto* list = new QWidget(this);
        list->setObjectName("handwrittenCodes");
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(space::xs);
        col->addWidget(plainText(kWriteTheseCodes, TextStyle::body, list));
        for (const std::string& line : handwrittenTagLines(*details_)) {
            QLabel* l = plainText(line, TextStyle::body, list);
            l->setObjectName("handwrittenCodeLine");
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            col->addWidget(l);
        }
        content_ = list;
        layout()->addWidget(list);
    }
    // Made without a parent (the header of the items card takes it in later), the control must
    // not be shown: it would open as a window of its own.
    if (!content_)
        hide();
    else if (parentWidget())
        show();
}

void OrderTagControl::print()
{
    // page_ becomes null by itself when the page is destroyed, and without a page there is nothing
    // to print from.
    if (printing_ || !page_)
        return;
    // Left unset for the header and the saved card, which pass no selection of tags. For a single
    // line the whole order is coded first and then filtered by item id, so a piece on the second
    // line is not numbered afresh as if it were the first.
    std::optional<std::vector<orders::GarmentTag>> tags;
    if (place_ == OrderTagPlace::line && line_) {
        tags.emplace();
        for (const auto& tag : orders::assignTagCodes(*details_))
            if (tag.item.id == line_->id)
                tags->push_back(tag);
    }
    // Set before the print starts so that a second click stops at the check above. The
    // continuation takes the future and not a result, so the flag is cleared after a failed print
    // too.
    printing_ = true;
    printTags(page_, container_, *details_, container_.read(documentSettingsProvider),
              container_.read(tagSettingsProvider), std::move(tags))
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<void>) { printing_ = false; }));
}

void registerOrderTagControls(shell::ui::ScreenRegistry& registry)
{
    registry.fill<orders::ui::OrderTagControls>(
        [](const shell::ui::ScreenContext& context, QWidget* page,
           const std::shared_ptr<const orders::OrderDetails>& details, OrderTagPlace place, const db::OrderItem* line,
           QWidget* parent) -> QWidget* {
            // The saved card of an order without clothes says so itself; nothing to tag there.
            if (place == OrderTagPlace::savedCard && details->items.empty())
                return nullptr;
            // Without its line, a control of this place would leave the tag selection unset in
            // print().
            if (place == OrderTagPlace::line && !line)
                return nullptr;
            // The line is copied into the control, so the caller's pointer is needed only during
            // this call. The container is held by reference and has to outlive the control.
            return new OrderTagControl(context.container, page, details, place,
                                       line ? std::optional(*line) : std::nullopt, parent);
        });
    registry.fill<orders::ui::AddedItemsActions>(
        [](const shell::ui::ScreenContext& context, QWidget* page, const std::string& orderId,
           const std::vector<std::string>& itemIds) -> std::optional<orders::ui::AddedItemsOffer> {
            state::Container& container = context.container;
            if (!tagsArePrinted(container.read(tagSettingsProvider)))
                return std::nullopt;
            // The offer may be pressed after its page has closed; the guarded pointer is null by
            // then and the press does nothing.
            QPointer<QWidget> alive(page);
            return orders::ui::AddedItemsOffer{
                kPrintTheirTags, [&container, alive, orderId, itemIds] {
                    if (!alive)
                        return;
                    // Both settings are read at the press, so a change made since the offer
                    // appeared counts.
                    printTagsForItems(alive, container, orderId, container.read(documentSettingsProvider),
                                      container.read(tagSettingsProvider), itemIds);
                }};
        });
}

} // namespace vp::documents::ui
