/*
 * Takes a backup from the open-file dialog to a file staged for the next start. One shared Flow
 * travels through restoreFromBackupFile, check, confirm and stage; each continuation holds it, so
 * it outlives the screen if need be. File work runs on the thread pool, and its outcome comes back
 * to the application's thread, where messages and dialogs are made. Once the working file has been
 * prepared, a flow that turns back has to drop it.
 */
#include "backoffice/ui/restore_flow.h"

#include "backoffice/restore.h"
#include "database/database_providers.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"
#include "platform/platform_services.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/permissions.h"
#include "shell/problem_log.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// Runs file work on the thread pool; the future finishes on the UI thread's continuations.
QFuture<void> offUiThread(std::function<void()> work)
{
    // QPromise can only be moved, while a std::function task has to be copyable, so the promise is
    // shared through a pointer.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // An exception must not leave the pool's task, so it is stored in the future and
            // thrown again by waitForFinished in the continuation. finish follows in both cases,
            // as the continuations wait for it.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// What the steps of one restore share. The two widget pointers turn null when their widgets are
// destroyed, so they are tested before use; container is a plain reference and has to outlive the
// flow.
struct Flow {
    QPointer<QWidget> screen;
    // The window the screen is in: "Restore ready" shows over it even when the screen has gone.
    QPointer<QWidget> window;
    state::Container& container;
    RestoreKind kind;
    std::function<void()> ended;
    // Handed to the prepare, commit and drop steps alike, so it must not change once the flow is
    // under way.
    std::string supportFolder;
    std::string chosen;

    void end()
    {
        if (screen && ended)
            ended();
    }
    void say(const std::string& text)
    {
        if (screen)
            showMessage(screen, text);
    }
    // Drops the checked working file of a restore that goes no further.
    void drop()
    {
        // Nothing waits for this, and the folder is copied, so the Flow may be gone before the
        // work is done. The continuation takes the future itself, which lets it run after a
        // failure too and pass the exception to runGuarded.
        offUiThread([folder = supportFolder] { dropPreparedRestore(folder); }).then(qApp, [](QFuture<void> done) {
            shell::runGuarded([&] { done.waitForFinished(); });
        });
    }
};
using FlowPtr = std::shared_ptr<Flow>;

// The last step of a flow that succeeds. The quit is queued on qApp, so it comes after the
// dialog's own closing is over and still arrives although the dialog deletes itself.
void showRestoreReady(const FlowPtr& f)
{
    QWidget* parent = f->window ? f->window.data() : QApplication::activeWindow();
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("restoreReadyDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle("Restore ready");
    dialog->setFixedWidth(420);
    auto* col = dialogColumn(dialog, "Restore ready", 0);
    col->addSpacing(space::md);
    auto* text = plainText("Vostrapine will now close. Open it again to see your restored records (staff will need to "
                           "sign in again).",
                           TextStyle::body, dialog);
    text->setObjectName("restoreReadyText");
    col->addWidget(text);
    col->addSpacing(24);
    auto* close = new QPushButton("Close Vostrapine", dialog);
    close->setObjectName("closeProgramButton");
    close->setProperty("vpFill", "primary");
    close->setDefault(true);
    col->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // However it closes, the program ends the normal way: the screens go, the database closes,
    // and the exit code is 0. The staged file is applied at the next start.
    QObject::connect(dialog, &QDialog::finished, qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    dialog->open();
}

// After a success ended is not called, as the program is about to quit. After a failure the user
// is told, the working file dropped and the caller informed.
void stage(const FlowPtr& f)
{
    offUiThread([folder = f->supportFolder] { commitRestore(folder); })
        .then(qApp, [f](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                shell::writeLog("restore", std::current_exception(), shell::captureStackTrace());
                f->say(kRestoreFailedMessage);
                f->drop();
                f->end();
                return;
            }
            showRestoreReady(f);
        });
}

void confirm(const FlowPtr& f)
{
    // The screen can go while the file is being prepared; with nobody left to ask, the prepared
    // file is dropped.
    if (!f->screen) {
        f->drop();
        return;
    }
    const std::string name = backupFileDisplayName(f->chosen);
    const std::string text = f->kind == RestoreKind::replacing ? "Everything currently in the app will be replaced with:\n" + name +
                                                "\n\nMake a backup first if you are not sure."
                                          : "Your shop will be restored from:\n" + name;
    auto [dialog, answer] = newAnswerDialog<bool>(f->screen, "restoreQuestionDialog", "Restore this backup?",
                                                  [f](std::optional<bool> yes) {
                                                      // An empty answer, given when the dialog closes
                                                      // without a choice, counts as no.
                                                      if (yes.value_or(false)) {
                                                          stage(f);
                                                      } else {
                                                          f->drop();
                                                          f->end();
                                                      }
                                                  });
    dialog->setFixedWidth(420);
    auto* col = dialogColumn(dialog, "Restore this backup?", 0);
    col->addSpacing(space::md);
    // The name comes from the user's files: shown as plain text.
    auto* body = plainText(text, TextStyle::body, dialog);
    body->setObjectName("questionText");
    col->addWidget(body);
    const auto buttons = addDialogButtons(dialog, col, 24);
    auto* restore = addMainButton(buttons, "Restore", "restoreButton");
    QObject::connect(restore, &QPushButton::clicked, dialog, shell::guarded([dialog, answer] {
                         // The first click sets the answer before accept, so it is there when the
                         // dialog finishes; a second click finds it set and does nothing.
                         if (answer->has_value())
                             return;
                         *answer = true;
                         dialog->accept();
                     }));
    dialog->open();
}

// The answer of a step off the UI thread: the messages for what went wrong, or on to `next`.
void afterStep(const FlowPtr& f, QFuture<void> step, std::function<void()> next)
{
    step.then(qApp, [f, next = std::move(next)](QFuture<void> done) {
        shell::runGuarded([&] {
            try {
                // The step is over by now, so this does not block; it only throws again what the
                // step threw.
                done.waitForFinished();
            } catch (const shell::PermissionError& e) {
                f->say(e.what());
                f->end();
                return;
            } catch (const NotABackup&) {
                f->say(kNotABackupMessage);
                f->end();
                return;
            } catch (...) {
                shell::writeLog("restore", std::current_exception(), shell::captureStackTrace());
                f->say(kRestoreFailedMessage);
                f->end();
                return;
            }
            // Outside the try, so an exception from the next step goes to runGuarded and is not
            // taken for a failure of this one.
            next();
        });
    });
}

void check(const FlowPtr& f)
{
    auto prepare = [f] {
        afterStep(f, offUiThread([chosen = f->chosen, folder = f->supportFolder] { prepareRestore(chosen, folder); }),
                  [f] { confirm(f); });
    };
    if (f->kind == RestoreKind::databaseUnreadable) {
        prepare();
        return;
    }
    // Only a replacing restore names a user; for a first run actor stays empty. The file is
    // prepared only after requireRestoreAllowed has passed.
    const bool replacing = f->kind == RestoreKind::replacing;
    const auto actor = replacing ? f->container.read(shell::currentUserProvider)->state() : std::nullopt;
    afterStep(f,
              f->container.read(db::databaseProvider)->run([actor, replacing](sql::Connection& c) {
                  requireRestoreAllowed(c, actor, replacing);
              }),
              prepare);
}

} // namespace

std::string backupFileDisplayName(const std::string& path)
{
    // Both separators count on every platform: in "C:\backups\shop.gz" the last is at 10, so the
    // name starts at 11 and is "shop.gz". A path that ends in a separator gives an empty name.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void restoreFromBackupFile(QWidget* screen, state::Container& container, RestoreKind kind, std::function<void()> ended)
{
    auto f = std::make_shared<Flow>(
        Flow{screen, screen ? screen->window() : nullptr, container, kind, std::move(ended), {}, {}});
    try {
        f->supportFolder = container.read(pathsProvider)->applicationSupportFolder();
    } catch (...) {
        shell::writeLog("restore", std::current_exception(), shell::captureStackTrace());
        f->say(kRestoreFailedMessage);
        f->end();
        return;
    }
    const std::vector<FileTypeGroup> types{{"Vostrapine backup", {"gz", "sqlite", "db"}}};
    container.read(fileDialogsProvider)
        ->openFile("Restore from a backup", types)
        .then(qApp, [f](QFuture<ChosenPath> picked) {
            shell::runGuarded([&] {
                std::optional<std::string> path;
                try {
                    path = picked.result();
                } catch (...) {
                    f->end();
                    throw;
                }
                // No path means the dialog was dismissed. Nothing has been prepared yet, so there
                // is nothing to drop.
                if (!path || !f->screen) {
                    f->end();
                    return;
                }
                f->chosen = *path;
                check(f);
            });
        });
}

} // namespace vp::backoffice::ui
