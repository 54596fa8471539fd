/*
 * Builds one card whose body switches between a hint and the order's line tiles. The constructor
 * creates the widgets once and takes nothing from the order's lines; rebuild() then copies the
 * shared page state into them, so it has to run after construction and again after a change to the
 * lines. Clearing goes the other way: it empties the lines in the page state and reports the
 * change through the page, without touching the widgets itself.
 */
#include "counter/ui/items_section.h"

#include "counter/counter_lines.h"
#include "counter/ui/line_tiles.h"
#include "counter/ui/new_order_widgets.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/metrics.h"
#include "kit/section_card.h"
#include "kit/text_button.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::counter::ui {

using namespace kit;

ItemsSection::ItemsSection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("itemsSection");
    auto* col = columnOf(this, 0);
    clear_ = textButton(QStringLiteral("Clear"), "clearLinesButton", nullptr);
    connect(clear_, &QPushButton::clicked, this, shell::guarded([this] {
                this->page().state.lines.clear();
                this->page().changed();
            }));
    auto* linesContent = new QWidget;
    auto* linesCol = columnOf(linesContent, space::sm);
    noLines_ = plainLabel(qs(shell::desktopWording("Tap items to add them. Long-press to enter a quantity.")),
                          "noLinesText", linesContent);
    noLines_->setForegroundRole(QPalette::PlaceholderText);
    linesCol->addWidget(noLines_);
    linesSlot_ = new QWidget(linesContent);
    linesSlot_->setObjectName("linesSlot");
    lines_ = new OrderLinesPanel(page, linesSlot_);
    columnOf(linesSlot_, space::sm)->addWidget(lines_);
    linesCol->addWidget(linesSlot_);
    auto* card = new SectionCard(std::string("Items (0)"), linesContent, clear_, this);
    card->setObjectName("itemsCard");
    title_ = card->titleLabel();
    col->addWidget(card);
}

void ItemsSection::rebuild()
{
    const auto& state = page().state;
    lines_->rebuild();
    title_->setText(qs("Items (" + std::to_string(itemCount(state)) + ")"));
    // The same test drives three widgets, so Clear and the tiles show together and the hint takes
    // their place.
    clear_->setVisible(!state.lines.empty());
    noLines_->setVisible(state.lines.empty());
    linesSlot_->setVisible(!state.lines.empty());
}

} // namespace vp::counter::ui
