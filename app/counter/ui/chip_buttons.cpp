#include "counter/ui/chip_buttons.h"

#include "counter/ui/new_order_widgets.h"
#include "shell/error_hooks.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "kit/wrap_layout.h"

#include <QPushButton>

#include <algorithm>

namespace vp::counter::ui {

using namespace kit;

ChipButtons::ChipButtons(QWidget* host, std::function<void(const std::string&)> choose)
    : host_(host), choose_(std::move(choose)), flow_(new WrapLayout(host))
{
}

void ChipButtons::setChips(const std::vector<Chip>& chips)
{
    const bool same = chips.size() == shown_.size() &&
                      std::equal(chips.begin(), chips.end(), shown_.begin(),
                                 [](const Chip& a, const Chip& b) { return a.sameLook(b); });
    if (!same) {
        for (QPushButton* b : buttons_)
            delete b;
        buttons_.clear();
        for (const Chip& chip : chips) {
            // A button reads "&" as the mark of a shortcut key; "Wash & Iron" means it.
            auto* b = new QPushButton(qs(chip.label).replace('&', QStringLiteral("&&")), host_);
            b->setObjectName(qs("chip_" + chip.key));
            b->setProperty("vpChip", true);
            b->setCheckable(true);
            b->setAutoDefault(false);
            b->setCursor(Qt::PointingHandCursor);
            if (!chip.icon.empty())
                b->setIcon(icon(chip.icon, ThemeRole::onSurfaceVariant, ThemeRole::onSecondaryContainer));
            if (!chip.tooltip.empty())
                b->setToolTip(qs(chip.tooltip));
            QObject::connect(b, &QPushButton::clicked, host_, shell::guarded([this, key = chip.key] { choose_(key); }));
            flow_->addWidget(b);
            buttons_.push_back(b);
        }
    }
    shown_ = chips;
    for (std::size_t i = 0; i < chips.size(); ++i)
        buttons_[i]->setChecked(chips[i].checked);
}

} // namespace vp::counter::ui
