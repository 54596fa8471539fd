/*
 * Carries a correction of a saved order line from the page to the database: what is needed is read
 * first, a dialog asks, and its answer starts one write whose outcome goes to reportOutcome. The
 * signed-in user is read before the dialog opens and travels with the answer into the write. Pages
 * are held through QPointer or whileAlive, since dialogs and database results come back later,
 * when the page may be gone.
 */
#include "orders/ui/line_change_flows.h"

#include "database/database_providers.h"
#include "orders/line_edit_choices.h"
#include "orders/order_line_changes.h"
#include "orders/ui/edit_item_dialog.h"
#include "orders/ui/flow_outcome.h"
#include "orders/ui/remove_item_dialog.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/staff.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace vp::orders::ui {

void confirmRemoveItem(QWidget* screen, state::Container& container, const OrderDetails& details,
                       const db::OrderItem& line)
{
    // Read once and captured below, so the removal runs as the user who opened the dialog, even if
    // the sign-in changes while it is open.
    const auto user = container.read(shell::currentUserProvider)->state();
    if (!user || !shell::canManage(*user)) {
        kit::showMessage(screen, std::string(kOnlyManagerRemovesLines));
        return;
    }
    auto database = container.read(db::databaseProvider);
    const auto texts = removeLineTexts(details, line, *container.read(clockProvider));
    QPointer<QWidget> page(screen);
    showRemoveItemDialog(screen, texts, [page, database, user, lineId = line.id](std::optional<bool> yes) {
        // An empty answer, or a page gone by now, ends here before any write has started.
        if (!yes || !page)
            return;
        // The write is started while the arguments are built, so a page that closes afterwards
        // loses only the message. The empty success text makes a removal that went through silent.
        reportOutcome(page,
                      database->run([lineId, user](sql::Connection& c) { return removeOrderItem(c, lineId, user); }),
                      "", "The line couldn't be removed, so nothing was changed. Try again.");
    });
}

void confirmChangeItem(QWidget* screen, state::Container& container, const OrderDetails& details,
                       const db::OrderItem& line)
{
    auto database = container.read(db::databaseProvider);
    const auto user = container.read(shell::currentUserProvider)->state();
    // Nobody signed in does not stop the flow here: the empty id is passed on to changeOrderItem
    // with the rest.
    const std::optional<std::string> userId = user ? std::optional(user->id) : std::nullopt;
    // The continuation runs only while the screen exists, so a closed page gets no dialog.
    database->run([](sql::Connection& c) { return readPriceListNow(c); })
        .then(QCoreApplication::instance(), whileAlive(screen, [screen, database, userId, details, line](QFuture<PriceListNow> loaded) {
            shell::runGuarded([&] {
                auto offer = lineEditOffer(details, line, loaded.result());
                // Copied before the offer is moved into the dialog, because the answer brings back
                // only a service id and the whole service must be found again from it.
                const auto offered = offer.services;
                QPointer<QWidget> page(screen);
                showEditItemDialog(
                    screen, std::move(offer),
                    [page, database, userId, line, offered](std::optional<EditedLine> edited) {
                        if (!edited || !page)
                            return;
                        std::optional<db::Service> service;
                        // Service stays empty when no id came back or it is the line's own. For a
                        // line with service A, picking A again passes none, while picking B passes
                        // the whole of B.
                        if (edited->serviceId && edited->serviceId != line.serviceId) {
                            const auto chosen = std::find_if(offered.begin(), offered.end(), [&](const db::Service& s) {
                                return s.id == *edited->serviceId;
                            });
                            // An id that is not among the offered services is passed on as no
                            // service, not as an error.
                            if (chosen != offered.end())
                                service = *chosen;
                        }
                        reportOutcome(page,
                                      database->run([lineId = line.id, userId, edited = *edited,
                                                     service](sql::Connection& c) {
                                          return changeOrderItem(c, lineId, userId, edited.note, service,
                                                                 edited.speedId, edited.price);
                                      }),
                                      std::string(kLineChangeSaved),
                                      "The change couldn't be saved, so nothing was changed. Try again.");
                    });
            });
        }));
}

} // namespace vp::orders::ui
