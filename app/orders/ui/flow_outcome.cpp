/*
 * Turns the result of a stored write into at most one snack bar message over a page, choosing
 * between the refusal, the success text and the failure text.
 */
#include "orders/ui/flow_outcome.h"

#include "shell/error_hooks.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace vp::orders::ui {

void reportOutcome(QWidget* page, QFuture<std::optional<std::string>> done, std::string success,
                   std::string failure)
{
    if (!page)
        return;
    QPointer<QWidget> alive(page);
    // With the application as context, not the page, the continuation still runs after the page
    // has gone, so a failure reaches runGuarded even then.
    done.then(QCoreApplication::instance(), [alive, success = std::move(success), failure = std::move(failure)](
                        QFuture<std::optional<std::string>> outcome) {
        shell::runGuarded([&] {
            std::optional<std::string> refusal;
            try {
                refusal = outcome.result();
            } catch (...) {
                kit::showMessage(alive, failure);
                throw;
            }
            if (refusal)
                kit::showMessage(alive, *refusal);
            else if (!success.empty())
                kit::showMessage(alive, success);
        });
    });
}

} // namespace vp::orders::ui
