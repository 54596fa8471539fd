#pragma once

#include "customers/package_providers.h"
#include "database/tables/customers.h"
#include "platform/clock.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

namespace vp::customers::ui {

class CustomerPackageCard;

// The order the section shows a customer's packages in, from the provider's newest-first
// history: the active ones oldest first (the order new orders draw on them), then all the others
// newest first.
std::vector<CustomerPackageHistoryEntry> packagesInSectionOrder(std::vector<CustomerPackageHistoryEntry> newestFirst,
                                                                const Clock& clock);

// "2 active packages: orders use the oldest first." for two or more active packages; empty below.
std::string activePackagesLine(std::size_t activeCount);

// The customer page's "Packages" card ("customerPackagesSection" holds it): every package the
// customer bought as a CustomerPackageCard, the line on how several active ones are used
// ("activePackagesLine"), "Sell a package" ("sellPackageButton", only while the shop sells
// packages; it opens New order for the customer with the sale started) and "No packages yet."
// ("noPackagesYet"). While the shop sells no packages and the customer has none it takes no
// room at all. It watches the customer's package history, the packages switch, the garment
// types' names and states and the signed-in user, and draws itself again on every change,
// keeping which cards the person opened or closed.
class CustomerPackagesSection : public QWidget {
    Q_OBJECT
public:
    CustomerPackagesSection(const shell::ui::ScreenContext& context, db::Customer customer, QWidget* parent = nullptr);

    // The cards as drawn now, in their order.
    std::vector<CustomerPackageCard*> cards() const;

private:
    void refresh();
    void openOrder(const std::string& orderId);
    void sellPackage();
    void cancelPackage(CustomerPackageCard* card);

    const shell::ui::ScreenContext context_;
    const db::Customer customer_;
    state::RebuildScheduler* scheduler_;
    QVBoxLayout* layout_;
    QWidget* shown_ = nullptr;
    // Which cards the person opened or closed, by package id; the others start as their state says.
    std::map<std::string, bool> expanded_;
    // Packages whose cancellation is being asked for or written: a second click does nothing.
    std::set<std::string> cancelling_;
};

} // namespace vp::customers::ui
