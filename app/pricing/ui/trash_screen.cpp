/*
 * Lists deleted price list records in three sections, each row with a Restore button, and adds the
 * sections contributed by other features below them. The constructor builds the fixed layout once;
 * rebuild() then fills the three sections from providers watched through the scheduler, whose
 * callback runs it again. A click hands a closure holding the record's id to runTrashRestore,
 * which runs it on the database worker and reports back on the main thread. The restore path does
 * not touch the rows itself: they are replaced when rebuild() next runs.
 */
#include "pricing/ui/trash_screen.h"

#include "database/database_providers.h"
#include "pricing/price_list_providers.h"
#include "pricing/trash_restores.h"
#include "pricing/ui/routes.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/page_title_bar.h"
#include "kit/plain_text.h"
#include "kit/scroll_column.h"
#include "kit/snack_bar.h"
#include "kit/text_button.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/trash_sections.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::pricing::ui {

using namespace kit;
using shell::ui::TrashSection;
using shell::ui::trashButtonRow;
using shell::ui::trashRowsOf;

namespace {


const char* const kIntro =
    "Things deleted from the price list come back with Restore. Removed order items and cancelled orders are kept "
    "for the record; open the order to see what happened.";
const char* const kNothingDeleted = "Nothing deleted.";

std::string deletedWhen(const std::optional<sql::DateTime>& at)
{
    // A missing time gives an empty string, so the caller's text just ends after "deleted ".
    return at ? shell::formatDateTime(*at) : std::string();
}

} // namespace

void runTrashRestore(QWidget* screen, state::Container& container, TrashRestore restore, std::string successText)
{
    // Read at the click, so the restore runs as the user who asked for it even if the session
    // changes while the job waits for the worker. With nobody signed in the actor is empty, and it
    // is left to the restore to deal with that.
    const auto user = container.read(shell::currentUserProvider)->state();
    const Actor actor = user ? Actor(*user) : std::nullopt;
    auto database = container.read(db::databaseProvider);
    // The screen may be closed while the worker is busy. The QPointer turns null then, where a
    // plain pointer would dangle.
    QPointer<QWidget> alive(screen);
    database->run([restore = std::move(restore), actor](sql::Connection& c) { return restore(c, actor); })
        .then(QCoreApplication::instance(), [alive, successText = std::move(successText)](QFuture<std::optional<std::string>> done) {
            shell::runGuarded([&] {
                // result() rethrows whatever the restore threw, so it has to be called inside
                // runGuarded. It comes before the test of `alive` so that a failure is reported
                // even when there is no screen left to show a message on.
                const std::optional<std::string> refusal = done.result();
                if (alive)
                    showMessage(alive, refusal ? *refusal : successText);
            });
        });
}

TrashScreen::TrashScreen(const shell::ui::ScreenContext& context, QWidget* parent)
    : QWidget(parent), container_(context.container)
{
    setObjectName("trashScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    addPageTitleBar(this, outer, QStringLiteral("Trash"));

    QWidget* column = addCentredScrollColumn(outer, kBodyMaxWidth).column;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(space::lg);
    auto* intro = plainText(kIntro, TextStyle::body, column, true);
    intro->setObjectName("trashIntro");
    col->addWidget(intro);

    // The three sections start without rows; rebuild() sets them. The pointers are kept for that,
    // while the widgets belong to the column.
    items_ = new TrashSection("Price list items", kNothingDeleted, column);
    items_->setObjectName("trashItems");
    services_ = new TrashSection("Services", kNothingDeleted, column);
    services_->setObjectName("trashServices");
    packages_ = new TrashSection("Packages for sale", kNothingDeleted, column);
    packages_->setObjectName("trashPackages");
    col->addWidget(items_);
    col->addWidget(services_);
    col->addWidget(packages_);
    // A contributor may return null to add no section. The others follow the three above in the
    // order in which contributions() yields them.
    for (const auto& makeSection : context.screens.contributions<TrashSections>())
        if (QWidget* section = makeSection(context, column))
            col->addWidget(section);
    // Takes up the spare height, so that short sections stay together at the top.
    col->addStretch();

    // Must exist before the first rebuild() below, which watches its providers through it. First
    // and later runs go through the same guard, so an exception is treated alike in both.
    scheduler_ = new state::RebuildScheduler(this, container_, [this] { shell::runScreenGuarded([this] { rebuild(); }); });
    shell::runScreenGuarded([this] { rebuild(); });
}

void TrashScreen::rebuild()
{
    // Shared by the three sections. The handler owns the restore and the text and passes copies
    // on, so a second click on the same button still finds both.
    const auto restoreButton = [this](QWidget* parent, TrashRestore restore, std::string successText) {
        auto* b = textButton(QStringLiteral("Restore"), QStringLiteral("restoreButton"), parent);
        b->setIcon(icon("restore", ThemeRole::primary));
        connect(b, &QPushButton::clicked, this,
                shell::guarded([this, restore = std::move(restore), successText = std::move(successText)] {
                    runTrashRestore(this, container_, restore, successText);
                }));
        return b;
    };

    items_->setRows(trashRowsOf(scheduler_->watch(deletedGarmentTypesProvider), items_->body(),
                                [&](const db::GarmentType& item) {
                                    // The click comes after this callback has returned, so the
                                    // restore keeps its own copy of the id instead of a reference
                                    // to `item`.
                                    const std::string id = item.id;
                                    return trashButtonRow(
                                        item.name, item.category + " \u00B7 deleted " + deletedWhen(item.deletedAt),
                                        restoreButton(
                                            items_->body(),
                                            [id](sql::Connection& c, const Actor& a) { return restoreGarmentType(c, id, a); },
                                            garmentTypeRestoredMessage(item.name)),
                                        items_->body());
                                }));
    // Works like the items above, but there is no category to show, so the second text starts with
    // "Deleted".
    services_->setRows(trashRowsOf(scheduler_->watch(deletedServicesProvider), services_->body(),
                                   [&](const db::Service& service) {
                                       const std::string id = service.id;
                                       return trashButtonRow(
                                           service.name, "Deleted " + deletedWhen(service.deletedAt),
                                           restoreButton(
                                               services_->body(),
                                               [id](sql::Connection& c, const Actor& a) { return restoreService(c, id, a); },
                                               serviceRestoredMessage(service.name)),
                                           services_->body());
                                   }));
    packages_->setRows(trashRowsOf(scheduler_->watch(deletedPackagesProvider), packages_->body(),
                                   [&](const db::Package& package) {
                                       // The price appears only in the row's title; the message
                                       // after a restore is made from the name alone. As above,
                                       // the id is copied for the later click.
                                       const std::string id = package.id;
                                       return trashButtonRow(
                                           package.name + " \u00B7 " + shell::formatMoney(package.price),
                                           "Deleted " + deletedWhen(package.deletedAt),
                                           restoreButton(
                                               packages_->body(),
                                               [id](sql::Connection& c, const Actor& a) { return restorePackage(c, id, a); },
                                               packageRestoredMessage(package.name)),
                                           packages_->body());
                                   }));
}

void registerTrashScreen(shell::ui::ScreenRegistry& registry)
{
    using shell::ui::LowestRole;
    using shell::ui::ScreenContext;
    // The id is what the More entry below names in its pageId, so the two must change together.
    // The page is made without a parent, which leaves its ownership to the caller of makePage.
    registry.addPage({.id = "trash",
                      .label = "Trash",
                      .icon = "delete",
                      .lowestRole = LowestRole::owner,
                      .makePage = [](const ScreenContext& c) { return new TrashScreen(c); }});
    // Its position is given by the id of a neighbour, "garment_tags", so renaming that entry's id
    // affects this one.
    registry.addMoreEntry({.id = "trash",
                           .title = "Trash",
                           .subtitle = "Deleted items, services and packages (restore them), removed order items, "
                                       "cancelled orders",
                           .icon = "delete",
                           .lowestRole = LowestRole::owner,
                           .pageId = "trash",
                           .before = "garment_tags"});
}

} // namespace vp::pricing::ui
