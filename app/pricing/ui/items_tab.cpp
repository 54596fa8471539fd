#include "pricing/ui/items_tab.h"

#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/ui/kit/clamped_text.h"
#include "shell/ui/kit/icon.h"
#include "shell/ui/kit/icon_button.h"
#include "shell/ui/kit/plain_text.h"
#include "shell/ui/kit/section_card.h"
#include "shell/ui/kit/text_button.h"
#include "shell/ui/kit/theme.h"
#include "shell/ui/kit/wrap_layout.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;
using shell::guarded;

namespace {

QString lower(const std::string& text) { return QString::fromStdString(text).toLower(); }

// The small "per kg" mark after a per-kg item's name.
QWidget* perKgMark(QWidget* parent)
{
    auto* mark = new QFrame(parent);
    mark->setObjectName("perKgMark");
    mark->setAutoFillBackground(true);
    QPalette pal = mark->palette();
    pal.setColor(QPalette::Window, currentAppTheme().colors.secondaryContainer);
    mark->setPalette(pal);
    auto* row = new QHBoxLayout(mark);
    row->setContentsMargins(6, 1, 8, 1);
    row->setSpacing(4);
    row->addWidget(new IconMark("scale", 14, mark, ThemeRole::onSecondaryContainer));
    auto* text = plainLabel(QStringLiteral("per kg"), mark);
    text->setFont(themeFont(TextStyle::small));
    setTextColour(text, currentAppTheme().colors.onSecondaryContainer);
    row->addWidget(text);
    return mark;
}

} // namespace

std::vector<db::GarmentType> itemsOfTab(const std::vector<db::GarmentType>& items, bool perKg,
                                        const std::string& search)
{
    const QString needle = QString::fromStdString(search);
    std::vector<db::GarmentType> kept;
    for (const auto& item : items) {
        if (item.perKg != perKg)
            continue;
        if (!needle.isEmpty() && !lower(item.name).contains(needle) && !lower(item.category).contains(needle))
            continue;
        kept.push_back(item);
    }
    return kept;
}

std::string priceChipText(const db::GarmentType& item, const db::Service& service, const db::Price* price,
                          const SpeedOptions& visible)
{
    if (!price)
        return service.name + ": not offered";
    std::string text = service.name + ": " + shell::formatMoney(price->normal);
    if (item.perKg)
        text += " per kg";
    for (const auto& option : visible)
        text += " \u00b7 " + option.name + " " + shell::formatMoney(priceForSpeed({option}, price->normal, option.id));
    return text;
}

QWidget* garmentTypeCard(const db::GarmentType& item, const std::vector<db::Service>& services, const PriceMap& prices,
                         const SpeedOptions& visible, const ItemsTabActions& actions, QWidget* parent)
{
    const auto& colours = currentAppTheme().colors;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 10, 8, 12);
    col->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QFont bold = themeFont(TextStyle::title);
    bold.setWeight(QFont::Bold);
    const QString name = QString::fromStdString(item.name) + (item.active ? QString() : QStringLiteral(" (hidden)"));
    auto* nameText = new ClampedText({{name, bold, item.active ? std::nullopt : std::optional<QColor>(colours.onSurfaceVariant)}},
                                     1, body);
    nameText->setObjectName("itemName");
    nameText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleRow->addWidget(nameText, 0, Qt::AlignVCenter);
    if (item.perKg) {
        auto* mark = perKgMark(body);
        mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        titleRow->addWidget(mark, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    auto* category = new ClampedText({{QString::fromStdString(item.category), themeFont(TextStyle::small), colours.onSurfaceVariant}}, 1,
                                     body);
    category->setObjectName("itemCategory");
    // The category keeps its room (up to 160 pixels); a long name gives way first.
    category->setMaximumWidth(160);
    category->setMinimumWidth(std::min(category->sizeHint().width(), 160));
    category->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleRow->addWidget(category, 0, Qt::AlignVCenter);
    auto* menu = iconButton("more_vert", QStringLiteral("Item menu"), QStringLiteral("itemMenuButton"), body);
    titleRow->addWidget(menu);
    col->addLayout(titleRow);

    auto* chips = new QWidget(body);
    chips->setObjectName("priceChips");
    auto* wrap = new WrapLayout(chips, 8);
    wrap->setContentsMargins(0, 0, 8, 0);
    for (const auto& service : services) {
        const auto found = prices.find({item.id, service.id});
        const db::Price* price = found == prices.end() ? nullptr : &found->second;
        const QString text = QString::fromStdString(priceChipText(item, service, price, visible));
        // A button reads "&" as the mark of a shortcut key; the chip shows it as typed.
        auto* chip = new QPushButton(QString(text).replace('&', QStringLiteral("&&")), chips);
        chip->setObjectName("priceChip");
        chip->setProperty("vpChip", true);
        chip->setProperty("serviceId", QString::fromStdString(service.id));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAccessibleName(text);
        QObject::connect(chip, &QPushButton::clicked, chip,
                         guarded([actions, item, service, price = price ? std::optional<db::Price>(*price) : std::nullopt] {
                             if (actions.editPrice)
                                 actions.editPrice(item, service, price);
                         }));
        wrap->addWidget(chip);
    }
    col->addWidget(chips);

    QObject::connect(menu, &QToolButton::clicked, menu, guarded([actions, item, menu] {
                         if (actions.openMenu)
                             actions.openMenu(item, menu);
                     }));

    auto* card = new SectionCard(std::nullopt, body, nullptr, parent);
    card->setObjectName("itemCard");
    card->setProperty("garmentTypeId", QString::fromStdString(item.id));
    return card;
}

QWidget* itemsTab(const ItemsTabInput& input, const ItemsTabActions& actions, QWidget* parent)
{
    const auto& colours = currentAppTheme().colors;
    const std::vector<db::GarmentType> kept = itemsOfTab(input.items, input.perKg, input.search);
    const SpeedOptions visible = visibleSpeeds(input.speeds);

    auto* tab = new QWidget(parent);
    tab->setObjectName(input.perKg ? "kgTab" : "itemsTab");
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    const std::string intro =
        input.perKg ? "Items charged by weight, e.g. wash & fold by the kilo. Staff weigh the bag and type the kg on "
                      "the order. Prices here are per kg."
                    : shell::desktopWording(
                          "Tap a price to change it. Express prices follow each express option's % (Services tab).");
    auto* introText = plainText(intro, TextStyle::body, tab, true);
    introText->setObjectName("itemsIntro");
    col->addWidget(introText);

    if (kept.size() >= 2 && input.search.empty()) {
        auto* reorder = textButton(QStringLiteral("Change the order"), QStringLiteral("reorderItemsButton"), tab);
        reorder->setIcon(icon("swap_vert", ThemeRole::primary));
        QObject::connect(reorder, &QPushButton::clicked, reorder, guarded([actions, kept] {
                             if (actions.reorder)
                                 actions.reorder(kept);
                         }));
        auto* row = new QHBoxLayout;
        row->addWidget(reorder);
        row->addStretch();
        col->addLayout(row);
    }

    if (kept.empty()) {
        std::string text;
        if (!input.search.empty())
            text = "No items match";
        else if (input.perKg)
            text = shell::desktopWording(
                "No items priced by weight yet. Tap \"Add per-kg item\" if you charge by the kilo.");
        else
            text = "No items yet.";
        auto* empty = plainText(text, TextStyle::body, tab, true);
        empty->setObjectName("itemsEmpty");
        empty->setAlignment(Qt::AlignCenter);
        col->addSpacing(24);
        col->addWidget(empty);
        col->addStretch();
        return tab;
    }

    // Items: one group per category in the order each first occurs; By weight: one group.
    std::vector<std::pair<std::string, std::vector<const db::GarmentType*>>> groups;
    for (const auto& item : kept) {
        const std::string key = input.perKg ? std::string() : item.category;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) {
            groups.push_back({key, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(&item);
    }
    for (const auto& [category, members] : groups) {
        if (!category.empty()) {
            QFont headingFont = themeFont(TextStyle::title);
            headingFont.setWeight(QFont::DemiBold);
            auto* heading = new ClampedText({{QString::fromStdString(category), headingFont, colours.primary}}, 1, tab);
            heading->setObjectName("categoryHeading");
            col->addSpacing(8);
            col->addWidget(heading);
        }
        for (const auto* item : members)
            col->addWidget(garmentTypeCard(*item, input.services, input.prices, visible, actions, tab));
    }
    col->addStretch();
    return tab;
}

} // namespace vp::pricing::ui
