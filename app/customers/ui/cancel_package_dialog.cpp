/*
 * Asks why a package is cancelled and then cancels it on the database worker. The dialog only
 * collects the answer: its confirm button stores a reason that is not blank and accepts, and any
 * other way of closing leaves the answer empty. The callback in confirmCancelPackage then takes
 * the signed-in user, queues the write and returns at once. A continuation in the application's
 * thread later turns the outcome into one message, tells the caller it has ended and shows the
 * message.
 */
#include "customers/ui/cancel_package_dialog.h"

#include "customers/package_cancel.h"
#include "database/database_providers.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/permissions.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/filled_button.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::customers::ui {

using namespace kit;
using shell::guarded;

QDialog* showCancelPackageDialog(QWidget* parent, const std::string& label,
                                 std::function<void(std::optional<std::string>)> done)
{
    const QString title = QString::fromStdString("Cancel " + label + "?");
    // `answer` is shared with the click handler below. It starts empty and only the confirm button
    // fills it, so an empty one at closing means that nothing is to be cancelled.
    auto [dialog, answer] = newAnswerDialog<std::string>(parent, "cancelPackageDialog", title, std::move(done));
    dialog->setFixedWidth(440);
    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);
    auto* text = plainText("It can no longer be used. It stays on the customer's record as cancelled. To give money "
                           "back, refund it on the order it was sold on.",
                           TextStyle::body, dialog);
    text->setObjectName("cancelPackageText");
    col->addWidget(text);
    col->addSpacing(space::lg);

    auto* caption = fieldCaption(QStringLiteral("Reason"), dialog, "reasonLabel");
    col->addWidget(caption);
    col->addSpacing(space::snug);
    auto* reason = new QLineEdit(dialog);
    reason->setObjectName("reasonField");
    reason->setAccessibleName(QStringLiteral("Reason"));
    reason->setPlaceholderText(QStringLiteral("e.g. sold by mistake, customer refunded"));
    reason->setMinimumHeight(kControlHeight);
    caption->setBuddy(reason);
    col->addWidget(reason);

    const auto buttons = addDialogButtons(dialog, col, space::xl);
    buttons.cancel->setText(QStringLiteral("Keep it"));
    buttons.cancel->setObjectName("keepPackageButton");
    auto* confirm = addMainButton(buttons, QStringLiteral("Cancel package"), "confirmCancelPackageButton");
    dangerButtonStyle(ThemeColour::error).applyTo(*confirm);
    QObject::connect(confirm, &QPushButton::clicked, dialog, guarded([dialog, answer, reason] {
                         // Once an answer is stored, a further click neither replaces it nor
                         // accepts the dialog again.
                         if (answer->has_value())
                             return;
                         const auto why = shell::blankToNull(reason->text().toStdString());
                         if (!why) {
                             // Nothing to store yet: the cursor goes where the reason is asked for.
                             reason->setFocus(Qt::OtherFocusReason);
                             return;
                         }
                         *answer = *why;
                         // accept() emits finished before it returns, so the answer has to be
                         // stored first.
                         dialog->accept();
                     }));
    reason->setFocus(Qt::OtherFocusReason);
    dialog->open();
    return dialog;
}

void confirmCancelPackage(QWidget* over, const shell::ui::ScreenContext& context, const std::string& packageId,
                          const std::string& label, std::function<void()> finished)
{
    auto& container = context.container;
    // The answer comes long after this function has returned, so the id and the label are copied.
    // The container is captured by reference and must outlive the dialog.
    showCancelPackageDialog(over, label, [over, &container, packageId, label,
                                          finished = std::move(finished)](std::optional<std::string> reason) {
        // Nothing is written without a reason, but the caller still hears that the question is
        // over.
        if (!reason) {
            if (finished)
                finished();
            return;
        }
        // Read when the person answers, not when the dialog opens, and before the work is queued.
        // The worker gets its own copies of the id, the user and the reason and touches no widget
        // or provider.
        const auto actor = container.read(shell::currentUserProvider)->state();
        auto db = container.read(db::databaseProvider);
        db->run([packageId, actor, why = *reason](sql::Connection& c) { cancelCustomerPackage(c, packageId, actor, why); })
            .then(QCoreApplication::instance(), whileAlive(over, [over, label, finished](QFuture<void> done) {
                      // Starts as the text of a success; each catch below replaces it.
                      std::string message = label + " cancelled";
                      try {
                          // The future is already finished here, so this does not block. It is
                          // called because it rethrows what the worker threw.
                          done.waitForFinished();
                      } catch (const shell::PermissionError& e) {
                          // A refusal brings its own wording and is not reported as a problem;
                          // only the two broader catches below do that.
                          message = e.what();
                      } catch (const PackageCancelRefused& e) {
                          message = e.what();
                      } catch (const std::exception& e) {
                          // The person must know it did not happen; the log keeps the detail.
                          message = std::string("Could not cancel the package: ") + e.what();
                          shell::reportPlatformError(std::current_exception(), std::nullopt);
                      } catch (...) {
                          message = "Could not cancel the package.";
                          shell::reportPlatformError(std::current_exception(), std::nullopt);
                      }
                      // Runs after a success, a refusal and a failure alike, so a caller that
                      // waits for the end is never left waiting by an error.
                      if (finished)
                          shell::runGuarded([&] { finished(); });
                      showMessage(over, message);
                  }));
    });
}

} // namespace vp::customers::ui
