/*
 * Lays out one tab of the price list and keeps what it shows in step with the list's model. The
 * intro and reorder button stand on top; below them an empty-state box and the card list take
 * turns in the same room. New catalogue data and search text go to the model first, and
 * showCounts() then reads the model to choose what is visible. Its last step is alignTop(), which
 * also runs when the scroll bar appears or goes, so the intro stays in line with the cards.
 */
#include "pricing/ui/items_tab.h"

#include "pricing/ui/item_list_view.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/floating_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

namespace {


} // namespace

std::string priceChipText(const db::GarmentType& item, const db::Service& service, const db::Price* price,
                          const shell::SpeedOptions& visible)
{
    // A null price means the service is not offered, so no express parts follow: there is no
    // normal price to work them out from.
    if (!price)
        return service.name + ": not offered";
    std::string text = service.name + ": " + shell::formatMoney(price->normal);
    if (item.perKg)
        text += " per kg";
    // Each part starts again from the normal price with a list of just its own option, so options
    // never build on one another. " per kg" is not repeated here.
    for (const auto& option : visible)
        text += " \u00b7 " + option.name + " " + shell::formatMoney(shell::priceForSpeed({option}, price->normal, option.id));
    return text;
}

ItemsTab::ItemsTab(bool perKg, ItemsTabActions actions, QWidget* parent)
    : QWidget(parent), perKg_(perKg), actions_(std::move(actions))
{
    setObjectName(perKg ? "kgTab" : "itemsTab");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The intro and the button stand in the list's centred column, above it.
    auto* top = new QWidget(this);
    // The column has stretch 1 against 0 for the spacers, so it takes the full width until it
    // reaches its maximum; only the width beyond that goes to the two sides.
    auto* centre = new QHBoxLayout(top);
    topCentre_ = centre;
    centre->setContentsMargins(space::lg, space::sm, space::lg, space::sm);
    centre->addStretch();
    auto* column = new QWidget(top);
    column->setMaximumWidth(kItemListMaxColumn);
    centre->addWidget(column, 1);
    centre->addStretch();
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::sm);
    const std::string intro =
        perKg ? "Items charged by weight, e.g. wash & fold by the kilo. Staff weigh the bag and type the kg on "
                "the order. Prices here are per kg."
              : shell::desktopWording(
                    "Tap a price to change it. Express prices follow each express option's % (Services tab).");
    auto* introText = plainText(intro, TextStyle::body, column, true);
    introText->setObjectName("itemsIntro");
    col->addWidget(introText);

    reorderRow_ = new QWidget(column);
    auto* row = new QHBoxLayout(reorderRow_);
    row->setContentsMargins(0, 0, 0, 0);
    reorder_ = textButton(QStringLiteral("Change the order"), QStringLiteral("reorderItemsButton"), reorderRow_);
    reorder_->setIcon(icon("swap_vert", ThemeRole::primary));
    // The items are read from the model at the click, so the order offered is that of the latest
    // refill. An empty std::function would throw when called, hence the test.
    connect(reorder_, &QPushButton::clicked, this, guarded([this] {
                if (actions_.reorder)
                    actions_.reorder(list_->itemModel()->keptItems());
            }));
    row->addWidget(reorder_);
    row->addStretch();
    col->addWidget(reorderRow_);
    outer->addWidget(top);

    // Box and list both have stretch 1 and would halve the room if shown together; showCounts()
    // keeps one of them hidden.
    emptyBox_ = new QWidget(this);
    auto* emptyCol = new QVBoxLayout(emptyBox_);
    emptyCol->setContentsMargins(space::lg, space::xl, space::lg, 0);
    empty_ = plainText(std::string(), TextStyle::body, emptyBox_, true);
    empty_->setObjectName("itemsEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(empty_);
    emptyCol->addStretch();
    outer->addWidget(emptyBox_, 1);

    list_ = new ItemListView(perKg, this);
    // The list gets its own copy of the actions; the tab keeps one for the reorder button.
    list_->setActions(actions_);
    list_->setBottomRoom(kFloatingButtonRoom);
    // eventFilter() and showCounts() both go through list_, so the filter and the first count must
    // wait until the list is made.
    list_->verticalScrollBar()->installEventFilter(this);
    outer->addWidget(list_, 1);
    showCounts();
}

bool ItemsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        alignTop();
    // The event is only watched, not consumed, so the scroll bar still handles it.
    return QWidget::eventFilter(watched, event);
}

void ItemsTab::alignTop()
{
    // The intro stands over the cards' column, which the list's scroll bar narrows.
    const QScrollBar* bar = list_->verticalScrollBar();
    // isVisibleTo() tells whether a widget would show once its ancestor does, so the margin is
    // right even before the tab is on screen. A bar 12 wide adds 12 on the right and moves the
    // centred intro 6 to the left; a hidden list adds nothing.
    const int room = list_->isVisibleTo(this) && bar->isVisibleTo(list_) ? bar->width() : 0;
    topCentre_->setContentsMargins(space::lg, space::sm, space::lg + room, space::sm);
}

void ItemsTab::setCatalogue(const std::vector<db::GarmentType>& items, std::vector<db::Service> services,
                            const PriceMap& prices, const shell::SpeedOptions& speeds)
{
    // The lambda borrows the arguments and moves `services` out, so it must run once and before
    // this method returns.
    list_->keepPlaceWhile([&] { list_->itemModel()->setCatalogue(items, std::move(services), prices, speeds); });
    showCounts();
}

void ItemsTab::setSearch(const std::string& search)
{
    list_->itemModel()->setSearch(search);
    showCounts();
}

void ItemsTab::showCounts()
{
    const ItemListModel* model = list_->itemModel();
    const bool searching = !model->search().empty();
    reorderRow_->setVisible(model->keptCount() >= 2 && !searching);
    const bool none = model->keptCount() == 0;
    // Searching is tested first, so a search without a hit does not suggest adding an item, even
    // on the per-kg tab. With items present the old text stays, unseen in the hidden box.
    if (none) {
        std::string text;
        if (searching)
            text = "No items match";
        else if (perKg_)
            text = shell::desktopWording(
                "No items priced by weight yet. Tap \"Add per-kg item\" if you charge by the kilo.");
        else
            text = "No items yet.";
        empty_->setText(QString::fromStdString(text));
    }
    emptyBox_->setVisible(none);
    list_->setVisible(!none);
    // Comes after the list is shown or hidden, as the margin depends on that.
    alignTop();
}

} // namespace vp::pricing::ui
