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
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

struct Flow {
    QPointer<QWidget> screen;
    // The window the screen is in: "Restore ready" shows over it even when the screen has gone.
    QPointer<QWidget> window;
    state::Container& container;
    bool replacing;
    std::function<void()> ended;
    std::shared_ptr<db::AppDatabase> database;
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
        database->run([folder = supportFolder](sql::Connection&) { dropPreparedRestore(folder); })
            .then([](QFuture<void> done) { runGuarded([&] { done.waitForFinished(); }); });
    }
};
using FlowPtr = std::shared_ptr<Flow>;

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

void stage(const FlowPtr& f)
{
    f->database->run([folder = f->supportFolder](sql::Connection&) { commitRestore(folder); })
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
    if (!f->screen) {
        f->drop();
        return;
    }
    const std::string name = backupFileDisplayName(f->chosen);
    const std::string text = f->replacing ? "Everything currently in the app will be replaced with:\n" + name +
                                                "\n\nMake a backup first if you are not sure."
                                          : "Your shop will be restored from:\n" + name;
    auto [dialog, answer] = newAnswerDialog<bool>(f->screen, "restoreQuestionDialog", "Restore this backup?",
                                                  [f](std::optional<bool> yes) {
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
                         if (answer->has_value())
                             return;
                         *answer = true;
                         dialog->accept();
                     }));
    dialog->open();
}

void check(const FlowPtr& f)
{
    const auto actor = f->container.read(shell::currentUserProvider)->state();
    f->database
        ->run([chosen = f->chosen, folder = f->supportFolder, replacing = f->replacing,
               actor = f->replacing ? actor : std::optional<db::User>()](sql::Connection& c) {
            requireRestoreAllowed(c, actor, replacing);
            prepareRestore(chosen, folder);
        })
        .then(qApp, [f](QFuture<void> done) {
            try {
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
            confirm(f);
        });
}

} // namespace

std::string backupFileDisplayName(const std::string& path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void restoreFromBackupFile(QWidget* screen, state::Container& container, bool replacing, std::function<void()> ended)
{
    auto f = std::make_shared<Flow>(Flow{screen, screen ? screen->window() : nullptr, container, replacing,
                                         std::move(ended), container.read(db::databaseProvider), {}, {}});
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
