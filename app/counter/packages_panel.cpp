/*
 * Builds the packages panel and the sell dialog from the state and the inputs, and makes the small
 * state changes their controls ask for. The builders only read; the setters change nothing but the
 * state, so the panel has to be built again after each of them. Ticks are stored in reverse, as
 * ids in skipPackages, the set usablePackages filters by. The rows come from the unfiltered list,
 * which keeps an unticked package in view to be ticked again.
 */
#include "counter/packages_panel.h"

#include "counter/counter_lines.h"
#include "counter/package_allocation.h"
#include "shell/formatters.h"
#include "shell/shop_settings.h"

namespace vp::counter {

PackagesPanel packagesPanel(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    PackagesPanel panel;
    if (!state.customer)
        return panel;
    const bool enabled = shell::onlyWhenTrue(inputs.settings, "packages_enabled");
    const auto running = currentCustomerPackages(state, inputs);
    // Switching packages off stops selling only: a customer who still has running packages sees
    // them, without the sell button.
    if (!enabled && running.empty())
        return panel;
    panel.shown = true;
    const auto sale = currentPackageSale(state, inputs);
    if (running.empty() && !sale)
        panel.rows.push_back(PackagePanelRow{PackagePanelRow::Kind::noActivePackage, "", false, "No active package",
                                             std::nullopt, false});
    for (std::size_t i = 0; i < running.size(); ++i) {
        const auto& package = running[i];
        PackagePanelRow row;
        row.kind = PackagePanelRow::Kind::running;
        row.packageId = package.id;
        // A package is ticked unless its id was put into skipPackages, so one that has just
        // appeared starts ticked.
        row.ticked = !state.skipPackages.count(package.id);
        // Numbers appear from two packages on and follow the list's order, which is also the order
        // in which allocation draws on them.
        row.text = (running.size() >= 2 ? std::to_string(i + 1) + ". " : std::string()) +
                   customers::packageStateLine(package, inputs.garmentTypeNames, *inputs.clock);
        if (package.owedOnSale > 0)
            row.warning = " · not fully paid: " + shell::formatMoney(package.owedOnSale) + " owed";
        panel.rows.push_back(std::move(row));
    }
    if (running.size() >= 2)
        panel.note = "Ticked packages are used oldest first.";
    if (sale) {
        const auto& preview = sale->preview;
        PackagePanelRow row;
        row.kind = PackagePanelRow::Kind::sale;
        // The tick box is bound to the preview's id. Unticking it keeps the sale and only stops
        // this order from drawing on the new package.
        row.packageId = preview.id;
        row.ticked = !state.skipPackages.count(preview.id);
        row.text = "New: " + sale->package.name + " package · " + shell::formatMoney(sale->package.price) + " · " +
                   customers::describePackageContents(preview.allowances, inputs.garmentTypeNames, preview.pickups,
                                                      preview.deliveries) +
                   " · until " + shell::formatDate(preview.lastDay(), *inputs.clock);
        row.dontSellButton = true;
        panel.rows.push_back(std::move(row));
    }
    // One package is sold at a time: the button goes away while a sale is pending and comes back
    // once sellPackageId is cleared.
    if (enabled && !state.addingItems() && !sale)
        panel.sellButton = running.empty() ? "Sell a package" : "Sell another package";
    return panel;
}

void setPackageTicked(NewOrderScreenState& state, const std::string& customerPackageId, bool ticked)
{
    // Erasing an absent id and inserting a present one both do nothing, so repeating a tick is
    // harmless.
    if (ticked)
        state.skipPackages.erase(customerPackageId);
    else
        state.skipPackages.insert(customerPackageId);
}

void dontSellPackage(NewOrderScreenState& state)
{
    // Only the choice is cleared. saleCustomerPackageId stays and is used again by the next
    // chooseSellPackage.
    state.sellPackageId.reset();
}

std::vector<db::Package> offeredPackages(const CounterInputs& inputs)
{
    std::vector<db::Package> out;
    for (const db::Package& package : inputs.packageDefinitions)
        if (package.active)
            out.push_back(package);
    return out;
}

std::optional<SellPackageDialogModel> sellPackageDialog(const NewOrderScreenState& state,
                                                        const CounterInputs& inputs)
{
    const auto offered = offeredPackages(inputs);
    // Tested on the filtered list, so definitions that exist but are all inactive also give no
    // dialog.
    if (offered.empty())
        return std::nullopt;
    SellPackageDialogModel model;
    const auto running = currentCustomerPackages(state, inputs);
    // The notice names every running package, unticked ones included, since it is built from the
    // unfiltered list.
    if (!running.empty()) {
        std::vector<std::string> labels;
        for (const auto& package : running)
            labels.push_back(package.label(*inputs.clock));
        model.notice = shell::joinTexts(labels, ", ") + " still " + (running.size() == 1 ? "has" : "have") +
                       " pieces left: used first. " +
                       (packageCarryOverEnabled(inputs.settings) ? "They stay usable until the new package ends."
                                                                 : "They end on their own dates.");
    }
    for (const db::Package& package : offered) {
        SellPackageChoice choice;
        choice.packageId = package.id;
        choice.title = package.name + " · " + shell::formatMoney(package.price);
        choice.subtitle = customers::describePackageContents(customers::parsePackageContents(package.contents),
                                                             inputs.garmentTypeNames, package.pickups,
                                                             package.deliveries) +
                          " · " + std::to_string(package.days) + " days";
        // A note of blanks counts as no note, which spares the choice an empty second line.
        if (package.note && shell::isNotBlank(*package.note))
            choice.note = *package.note;
        model.choices.push_back(std::move(choice));
    }
    return model;
}

void chooseSellPackage(NewOrderScreenState& state, const std::string& packageId)
{
    state.sellPackageId = packageId;
    // The id is made once and kept, so changing from one package to another keeps the same
    // customer package id. It must exist before the erase below, which reads it.
    if (!state.saleCustomerPackageId)
        state.saleCustomerPackageId = db::newId();
    // The id may have been unticked during an earlier choice; without this the newly chosen
    // package would start unticked.
    state.skipPackages.erase(*state.saleCustomerPackageId);
}

} // namespace vp::counter
