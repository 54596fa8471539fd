/*
 * Shows the two package switches and the list of packages, and keeps them in step with the stored
 * settings. rebuild() reads the providers through scheduler_, which runs it again when one of them
 * changes; it sets the switches and replaces the whole list. store() sends a switch's new value to
 * the database but does not move the switch itself, as the change comes round through the
 * providers. A card opens the editor on a copy of the package it was built from.
 */
#include "customers/ui/packages_tab.h"

#include "customers/package_definitions.h"
#include "customers/package_providers.h"
#include "customers/package_texts.h"
#include "customers/packages_catalogue.h"
#include "customers/ui/package_editor_dialog.h"
#include "customers/ui/packages_tab_card.h"
#include "platform/state/rebuild_scheduler.h"
#include "pricing/price_list_providers.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/settings_providers.h"
#include "database/database_providers.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "kit/snack_bar.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/switch.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

namespace {

constexpr const char* kSellTitle = "Sell packages";
constexpr const char* kSellLine = "Customers pay upfront, e.g. 30 pieces a month. At drop-off, what the package covers "
                                  "is free and every receipt shows what is left.";
constexpr const char* kCarryOverTitle = "Unused pieces last until the new package ends";
constexpr const char* kCarryOverLine = "When a customer buys a new package, what is left of the old one stays usable "
                                       "until the new one ends (and is used first). Off: it ends on its own date.";
// Goes through shell::desktopWording before it is shown, so the wording here is not the final one.
constexpr const char* kNoPackagesYet = "No packages yet. Tap \"Add package\".";

template <class T>
const T& loadedOr(const state::AsyncValue<T>& value)
{
    // Static, so that the reference stays valid after the return; there is one for each T. A
    // loaded value is returned by reference too, and is good only as long as the AsyncValue it
    // sits in.
    static const T empty{};
    return value.hasValue() ? value.value() : empty;
}

} // namespace

PackagesTab::PackagesTab(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    setObjectName("packagesTab");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(space::md);

    auto* switches = new QWidget;
    auto* switchColumn = new QVBoxLayout(switches);
    switchColumn->setContentsMargins(0, 0, 0, 0);
    switchColumn->setSpacing(space::md);
    sell_ = new SwitchRow("sellPackages", kSellTitle, std::string(kSellLine), switches);
    carryOver_ = new SwitchRow("carryOver", kCarryOverTitle, std::string(kCarryOverLine), switches);
    switchColumn->addWidget(sell_);
    switchColumn->addWidget(carryOver_);
    auto* card = new SectionCard(std::nullopt, switches, nullptr, this);
    card->setObjectName("packageSwitchesCard");
    column->addWidget(card);
    // clicked is not emitted when a button's state is set in code, so the setOn calls in rebuild()
    // do not lead back to store().
    connect(sell_->toggle(), &QAbstractButton::clicked, this,
            guarded([this](bool on) { store(Switch::sell, on); }));
    connect(carryOver_->toggle(), &QAbstractButton::clicked, this,
            guarded([this](bool on) { store(Switch::carryOver, on); }));

    // The list has a column of its own, so that each new one lands between the card and the
    // stretch.
    listColumn_ = new QVBoxLayout;
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(0);
    column->addLayout(listColumn_);
    column->addStretch(1);

    // Made after the switches and listColumn_, which a rebuild uses, and before the first
    // rebuild(), which watches through it.
    scheduler_ = new state::RebuildScheduler(this, context_.container, [this] { shell::runScreenGuarded([this] { rebuild(); }); });
    rebuild();
}

// Turning packages on, step by step: the click moves the switch, rebuild() puts it back to off,
// the job writes, and the changed setting brings another rebuild that shows it on. After a refusal
// or a failure no setting has changed, so it stays off.
void PackagesTab::store(Switch which, bool on)
{
    // The switch shows the stored value until the write comes back through the settings.
    rebuild();
    // Read at the click and copied into the job, so the write is made in the name of the person
    // who clicked.
    const auto actor = context_.container.read(shell::currentUserProvider)->state();
    auto database = context_.container.read(db::databaseProvider);
    database
        ->run([which, on, actor](sql::Connection& c) {
            // Both calls give an empty optional when there is nothing to tell, or else the text of
            // the refusal.
            return which == Switch::sell ? setPackagesEnabled(c, actor, on) : setPackageCarryOver(c, actor, on);
        })
        // The price list may make the tab anew meanwhile; the window is still there to tell.
        .then(QCoreApplication::instance(), whileAlive(window(), [page = window()](QFuture<std::optional<std::string>> done) {
                  shell::runGuarded([&] {
                      std::optional<std::string> refusal;
                      try {
                          // result() throws again what the job threw. A refusal is an ordinary
                          // return value, so it reaches the snack bar without an entry in the
                          // problem log.
                          refusal = done.result();
                      } catch (const std::exception& failed) {
                          // Not the person's doing: the problem log keeps it, and they see it failed.
                          shell::reportPlatformError(std::current_exception(), std::nullopt);
                          refusal = std::string("Could not save the setting: ") + failed.what();
                      }
                      if (refusal)
                          showMessage(page, *refusal);
                  });
              }));
}

void PackagesTab::rebuild()
{
    const bool on = scheduler_->watch(packagesEnabledProvider);
    const auto& settings = loadedOr(scheduler_->watch(shell::settingsProvider));
    const auto carry = settings.find(std::string(kPackageCarryOverKey));
    sell_->setOn(on);
    // Only the exact text "false" means off. "true", a missing entry and settings that have not
    // loaded all give on.
    carryOver_->setOn(carry == settings.end() || carry->second != "false");
    carryOver_->setVisible(on);

    // These three are watched even while packages are off, so what a rebuild watches does not
    // depend on the switch.
    const auto& packages = loadedOr(scheduler_->watch(packagesProvider));
    const auto& names = scheduler_->watch(pricing::garmentTypeNamesProvider);
    const auto& services = loadedOr(scheduler_->watch(pricing::servicesProvider));

    // Built in full beside the old list, which is taken away only at the end.
    auto* list = new QWidget(this);
    list->setObjectName("packageList");
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, space::sm, 0, 0);
    rows->setSpacing(kListCardGap);
    if (on && packages.empty()) {
        auto* none = plainText(shell::desktopWording(kNoPackagesYet), TextStyle::body, list, true);
        none->setObjectName("noPackagesText");
        none->setAlignment(Qt::AlignHCenter);
        rows->addSpacing(space::lg);
        rows->addWidget(none);
    }
    if (on) {
        for (const db::Package& package : packages) {
            const auto texts =
                packageCardTexts(package, names, servicesCoveredText(parseStringList(package.services), services));
            auto* card = new PackageCard(package, texts, list);
            rows->addWidget(card);
            // The handlers capture by value because they run after this loop has ended, when the
            // package it walked over may have been replaced. The window is asked for at the click
            // itself.
            const shell::ui::ScreenContext context = context_;
            QWidget* page = this;
            connect(card, &QAbstractButton::clicked, this,
                    guarded([context, page, package] { openPackageEditor(context, page->window(), package); }));
            connect(card->copyButton(), &QToolButton::clicked, this,
                    guarded([context, page, package] { openPackageCopy(context, page->window(), package); }));
        }
    }
    // While packages are off the list is an empty, hidden widget, so list_ is never null after a
    // rebuild.
    list->setVisible(on);
    if (list_) {
        listColumn_->removeWidget(list_);
        list_->hide();
        // Deletion waits for the event loop, so a card whose click is still being handled is not
        // destroyed under its own signal.
        list_->deleteLater();
    }
    list_ = list;
    listColumn_->addWidget(list_);
}

} // namespace vp::customers::ui
