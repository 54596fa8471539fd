/*
 * Lets the user pick the service and speed for the items added next, and filter the items by a
 * search text. Each control writes its choice into the page's shared state and calls changed();
 * the chips, the note and the summary line are then redrawn from that state in rebuild(). No
 * choice is stored here, so a change made elsewhere on the page shows up in the same way.
 */
#include "counter/ui/next_items_section.h"

#include "counter/item_lines.h"
#include "counter/ui/new_order_widgets.h"
#include "shell/error_hooks.h"
#include "shell/speeds.h"
#include "kit/shortcut_keys.h"
#include "kit/chip_wrap_row.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vp::counter::ui {

using namespace kit;

// The chip rows must exist before the ChipButtons that receive them, and members are initialised
// in the order the class declares them, so keep the rows declared first. The lambdas write
// this->page() because the constructor's parameter hides the method of that name.
NextItemsSection::NextItemsSection(const NewOrderPageContext& page, QWidget* parent)
    : NewOrderSection(page, parent), serviceChips_(new ChipWrapRow(QStringLiteral("serviceChips"), this)),
      speedChips_(new ChipWrapRow(QStringLiteral("speedChips"), this)),
      services_(serviceChips_,
                [this](const std::string& id) {
                    this->page().state.serviceId = id;
                    this->page().changed();
                }),
      // Keys: "" for normal, "s" + the option's id, so no option id can pass for "Normal".
      speeds_(speedChips_, [this](const std::string& key) {
          // Drops the leading "s": the key "s12" stores the option id "12", and the empty key
          // stores no speed.
          this->page().state.speed = key.empty() ? std::nullopt : std::optional<std::string>(key.substr(1));
          this->page().changed();
      })
{
    setObjectName("nextItemsSection");
    auto* col = columnOf(this, space::md);
    col->addWidget(serviceChips_);
    col->addWidget(speedChips_);

    itemSearch_ = new QLineEdit(this);
    itemSearch_->setObjectName("itemSearchField");
    itemSearch_->setPlaceholderText(QStringLiteral("Find an item"));
    kit::markSearchField(itemSearch_);
    itemSearch_->setAccessibleName(QStringLiteral("Find an item"));
    itemSearch_->setMinimumHeight(kControlHeight);
    itemSearch_->addAction(icon("search", ThemeRole::onSurfaceVariant), QLineEdit::LeadingPosition);
    clearSearch_ = itemSearch_->addAction(icon("close", ThemeRole::onSurfaceVariant), QLineEdit::TrailingPosition);
    clearSearch_->setObjectName("clearItemSearch");
    clearSearch_->setToolTip(QStringLiteral("Show all items"));
    connect(clearSearch_, &QAction::triggered, this, shell::guarded([this] {
                // Clearing the field from code doesn't emit textEdited, so the handler below won't
                // run; the state has to be emptied and the change reported here.
                this->page().state.itemSearch.clear();
                itemSearch_->clear();
                this->page().changed();
            }));
    // textEdited fires only for the user's own edits. With textChanged, the text set during
    // rebuild() would report a new change.
    connect(itemSearch_, &QLineEdit::textEdited, this, shell::guarded([this](const QString& text) {
                this->page().state.itemSearch = text.toStdString();
                this->page().changed();
            }));
    col->addWidget(itemSearch_);

    noMatch_ = plainLabel({}, "noItemMatches", this);
    noMatch_->setForegroundRole(QPalette::PlaceholderText);
    col->addWidget(noMatch_);

    nextItems_ = plainLabel({}, "nextItems", this);
    col->addWidget(nextItems_);
}

void NextItemsSection::rebuild()
{
    const auto& state = page().state;
    const auto& inputs = page().inputs;
    const db::Service* chosen = nullptr;
    // With no service chosen, or an id no longer in the list, the first service stands in. The
    // state isn't written, so it keeps its old value. The pointer refers into the inputs' list and
    // is used only during this call.
    for (const auto& s : inputs.services)
        if (state.serviceId && s.id == *state.serviceId) {
            chosen = &s;
            break;
        }
    if (!chosen && !inputs.services.empty())
        chosen = &inputs.services.front();

    // Nothing shows while the services load; the part takes no room then.
    setVisible(chosen != nullptr);
    serviceChips_->setVisible(chosen != nullptr);
    const auto speeds = shell::visibleSpeeds(inputs.speeds);
    speedChips_->setVisible(chosen && !speeds.empty());
    // Strictly more than the threshold: 8 orderable items show no search field, 9 do.
    const bool searchShown = chosen && orderableGarmentTypes(inputs).size() > kItemSearchThreshold;
    itemSearch_->setVisible(searchShown);
    nextItems_->setVisible(chosen != nullptr);
    if (!chosen) {
        noMatch_->hide();
        return;
    }

    std::vector<Chip> serviceChips;
    for (const auto& s : inputs.services)
        serviceChips.push_back({s.id, s.name, {}, {}, &s == chosen});
    services_.setChips(serviceChips);

    if (!speeds.empty()) {
        std::vector<Chip> speedChips{{"", "Normal", {}, {}, !state.speed}};
        for (const auto& option : speeds) {
            const auto window = shell::speedWindowLabel(option);
            // An option named "Express" with 50 percent reads "Express +50%". An unset speed
            // equals no id, so then only the "Normal" chip is selected.
            speedChips.push_back({"s" + option.id, option.name + " +" + std::to_string(option.percent) + "%", "bolt",
                                  window ? "Ready in " + *window : std::string(), state.speed == option.id});
        }
        speeds_.setChips(speedChips);
    }

    // The trimmed text decides whether a search is on, so spaces alone show neither the clear
    // button nor the note. The field gets the untrimmed text; otherwise a space typed between two
    // words would vanish at the next rebuild.
    const QString query = qs(state.itemSearch).trimmed();
    if (searchShown)
        setTextKeepingCursor(itemSearch_, state.itemSearch);
    clearSearch_->setVisible(!query.isEmpty());
    const bool nothingMatches = !query.isEmpty() && itemCandidates(state, inputs).empty();
    noMatch_->setVisible(nothingMatches);
    if (nothingMatches)
        noMatch_->setText(QStringLiteral("No item matches \"%1\". Items are added in Prices & services.").arg(query));

    std::string next = chosen->name;
    if (state.speed)
        next += " · " + shell::speedName(inputs.speeds, state.speed);
    // The service and speed in bold after the plain lead-in; the names are escaped, never markup.
    nextItems_->setTextFormat(Qt::RichText);
    nextItems_->setText(QStringLiteral("Next items: <b>%1</b>").arg(qs(next).toHtmlEscaped()));
}

} // namespace vp::counter::ui
