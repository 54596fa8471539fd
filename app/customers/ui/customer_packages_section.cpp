/*
 * Shows a customer's packages as cards inside one section and keeps them current. refresh()
 * watches its data through the scheduler, which calls it again after a change, and each call
 * builds a new body and puts it in place of the old one. As cards don't outlive a rebuild, what
 * must survive is held here by package id: which cards the person opened or closed, and which have
 * a cancellation under way. Card clicks come back through callbacks that open an order or start
 * the cancel dialog.
 */
#include "customers/ui/customer_packages_section.h"

#include "counter/ui/routes.h"
#include "customers/ui/cancel_package_dialog.h"
#include "customers/ui/customer_package_card.h"
#include "orders/ui/routes.h"
#include "platform/platform_services.h"
#include "pricing/price_list_providers.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/staff.h"
#include "kit/body_slot.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/text_button.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

// Active packages come first, oldest to newest, then the rest from newest to oldest. Given newest
// first D ended, C active, B ended, A active, the result is A, C, D, B.
std::vector<CustomerPackageHistoryEntry> packagesInSectionOrder(std::vector<CustomerPackageHistoryEntry> newestFirst,
                                                                const Clock& clock)
{
    std::vector<CustomerPackageHistoryEntry> out;
    out.reserve(newestFirst.size());
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
        if (it->view.isActive(clock))
            out.push_back(*it);
    for (auto& entry : newestFirst)
        if (!entry.view.isActive(clock))
            out.push_back(std::move(entry));
    return out;
}

std::string activePackagesLine(std::size_t activeCount)
{
    // With one active package or none there is no order of use to explain; the empty text tells
    // refresh() to leave the line out.
    if (activeCount < 2)
        return {};
    return std::to_string(activeCount) + " active packages: orders use the oldest first.";
}

CustomerPackagesSection::CustomerPackagesSection(const shell::ui::ScreenContext& context, db::Customer customer,
                                                 QWidget* parent)
    : QWidget(parent), context_(context), customer_(std::move(customer))
{
    setObjectName("customerPackagesSection");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Has to exist before the first refresh() below, which reads all its watched data through it.
    scheduler_ = new state::RebuildScheduler(this, context_.container,
                                             [this] { shell::runScreenGuarded([this] { refresh(); }); });
    shell::runScreenGuarded([this] { refresh(); });
}

std::vector<CustomerPackageCard*> CustomerPackagesSection::cards() const
{
    // There is no body to search before the first one is built.
    if (!shown_)
        return {};
    const auto found = shown_->findChildren<CustomerPackageCard*>();
    return {found.begin(), found.end()};
}

void CustomerPackagesSection::refresh()
{
    // All the watching is done here, ahead of the early return, so a section that is hidden now is
    // still refreshed when any of these values changes.
    const auto& history = scheduler_->watch(customerPackageHistoryProvider(customer_.id));
    const bool enabled = scheduler_->watch(packagesEnabledProvider);
    const auto& names = scheduler_->watch(pricing::garmentTypeNamesProvider);
    const auto& statuses = scheduler_->watch(pricing::garmentTypeStatusProvider);
    const std::optional<db::User> user = scheduler_->watch(shell::currentUserProvider)->state();
    const auto clock = context_.container.read(clockProvider);

    // While the history loads or after it failed the section works with no packages.
    std::vector<CustomerPackageHistoryEntry> packages;
    if (history.hasValue())
        packages = packagesInSectionOrder(history.value(), *clock);

    // Switching packages off hides the section just when there is nothing to show; a customer who
    // already has packages still sees them. With packages off, a history that is loading or failed
    // counts as empty and hides it too.
    if (!enabled && packages.empty()) {
        replaceBody(layout_, shown_, nullptr, {});
        setVisible(false);
        return;
    }

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::sm);
    if (packages.empty()) {
        auto* none = plainText("No packages yet.", TextStyle::body, body, /*muted=*/true);
        none->setObjectName("noPackagesYet");
        col->addWidget(none);
    } else {
        const auto active = static_cast<std::size_t>(std::count_if(
            packages.begin(), packages.end(), [&](const auto& e) { return e.view.isActive(*clock); }));
        if (const std::string line = activePackagesLine(active); !line.empty()) {
            auto* text = plainText(line, TextStyle::small, body, /*muted=*/true);
            text->setObjectName("activePackagesLine");
            col->addWidget(text);
        }
        // With no signed-in user this is false, and no card then offers to cancel.
        const bool manages = user && shell::canManage(*user);
        for (const auto& entry : packages) {
            auto model = buildPackageCardModel(entry.view, entry.usage, names, statuses, manages, *clock);
            // A choice the person made earlier wins over the model's default. A package with no
            // entry in the map opens according to startsExpanded, so it can still change when its
            // state does.
            const auto kept = expanded_.find(model.packageId);
            const bool expanded = kept != expanded_.end() ? kept->second : model.startsExpanded;
            auto* card = new CustomerPackageCard(std::move(model), expanded, body);
            // A rebuild can happen while a cancellation is under way, and the new card would
            // otherwise start with its button enabled. The id is read back from the card because
            // the local model has been moved into it.
            card->setCancelling(cancelling_.count(card->model().packageId) > 0);
            const std::string id = card->model().packageId;
            card->onExpandedChanged = [this, id](bool open) { expanded_[id] = open; };
            card->onOpenOrder = [this](const std::string& orderId) { openOrder(orderId); };
            // The card pointer is held by the card's own callback, so it isn't kept in the section
            // after the card is gone.
            card->onCancel = [this, card] { cancelPackage(card); };
            col->addWidget(card);
        }
    }

    QWidget* trailing = nullptr;
    // Needs packages switched on and a screen that can take the sale. A customer's existing
    // packages can thus be shown with no sell button beside them.
    if (enabled && context_.screens.offers<counter::ui::NewOrder>()) {
        auto* sell = textButton(QStringLiteral("Sell a package"), "sellPackageButton", nullptr);
        sell->setIcon(icon("card_membership", ThemeRole::primary));
        connect(sell, &QPushButton::clicked, this, guarded([this] { sellPackage(); }));
        trailing = sell;
    }
    auto* card = new SectionCard(std::string("Packages"), body, trailing, this);
    card->setObjectName("packagesCard");
    replaceBody(layout_, shown_, card, {});
    setVisible(true);
    // The cards arrive after the page made its later controls, and Tab follows the order widgets
    // were made in: without this the keyboard would reach the packages only after the page's
    // buttons below them.
    // They go after the last control made before the section; none when it comes first.
    QWidget* previous = previousInFocusChain();
    // Walks backwards from the section to the nearest control that takes Tab, skipping the
    // section's own descendants. Reaching the section again or the window means there is no such
    // control, and the order is then left as Qt made it.
    while (previous != this && previous != window() &&
           (!(previous->focusPolicy() & Qt::TabFocus) || isAncestorOf(previous)))
        previous = previous->previousInFocusChain();
    if (previous == this || previous == window())
        return;
    // Each control is linked behind the one before it: with P in front and controls a and b, the
    // calls are P to a, then a to b. Controls inside closed cards are included, so they already
    // have their place when the card is opened.
    for (QWidget* w : card->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
}

void CustomerPackagesSection::openOrder(const std::string& orderId)
{
    // When the order page isn't offered the click does nothing.
    if (context_.screens.offers<orders::ui::OrderPage>())
        context_.screens.open(context_, orders::ui::OrderPage{.orderId = orderId, .justSaved = false});
}

// Doesn't ask whether the screen is offered, since the button that leads here is made after that
// very check.
void CustomerPackagesSection::sellPackage()
{
    context_.screens.open(context_,
                          counter::ui::NewOrder{.customer = customer_, .addTo = std::nullopt, .added = {}, .sellPackage = true});
}

void CustomerPackagesSection::cancelPackage(CustomerPackageCard* card)
{
    const std::string id = card->model().packageId;
    // A second request for the same package while the first is under way is dropped, so one
    // package never has two dialogs from this section.
    if (cancelling_.count(id))
        return;
    cancelling_.insert(id);
    card->setCancelling(true);
    // The callback works with the id and not with the card, which a refresh may have replaced in
    // the meantime. It clears the mark first, so later rebuilds make an enabled button, and then
    // enables the button on whichever card shows the package now; if there is none, the loop does
    // nothing.
    confirmCancelPackage(this, context_, id, card->model().label, [this, id] {
        cancelling_.erase(id);
        for (auto* shownCard : cards())
            if (shownCard->model().packageId == id)
                shownCard->setCancelling(false);
    });
}

} // namespace vp::customers::ui
