/*
 * Builds a QFileDialog for each request and turns the way it ends into a future holding the chosen
 * path or nothing. Opening and saving pass through one routine that turns the file types into
 * filters and lets the caller finish the set-up; choosing a folder sets its dialog up directly.
 * Both routes end in show(), which connects the closing signals before it opens the dialog and
 * returns without waiting for the user. The result and a done flag are shared between those signal
 * handlers, so the future is completed once.
 */
#include "platform/ui/widget_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

namespace vp {

namespace {

// The documents folder, or the home folder where there is none: a sensible first place, where
// the working folder of a desktop program could be anywhere.
QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system can name a documents folder that was never created, so its existence is checked
    // too.
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

// A type list the dialog cannot take fails the future, as a dialog that cannot be shown does.
QFuture<ChosenPath> refused()
{
    // Call this from inside a catch block: current_exception() is null elsewhere, and the future
    // would then carry no reason.
    return QtFuture::makeExceptionalFuture<ChosenPath>(std::current_exception());
}

} // namespace

WidgetFileDialogs::WidgetFileDialogs(std::function<QWidget*()> dialogParent) : dialogParent_(std::move(dialogParent))
{
}

QFileDialog* WidgetFileDialogs::makeDialog(const std::string& title) const
{
    QWidget* parent = dialogParent_ ? dialogParent_() : nullptr;
    auto* dialog = new QFileDialog(parent, QString::fromStdString(title), startFolder());
    dialog->setObjectName(QStringLiteral("fileDialog"));
    return dialog;
}

QFuture<ChosenPath> WidgetFileDialogs::showForTypes(const std::string& title, const std::vector<FileTypeGroup>& types,
                                                    const std::function<void(QFileDialog&)>& setUp) const
{
    QStringList filters;
    // The filters are built before the dialog, so a failure here leaves no dialog behind to
    // delete.
    try {
        filters = fileTypeFilters(types);
    } catch (...) {
        return refused();
    }
    QFileDialog* dialog = makeDialog(title);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    // Runs before this function returns, which is why saveFile can capture its arguments by
    // reference.
    setUp(*dialog);
    return show(dialog);
}

QFuture<ChosenPath> WidgetFileDialogs::openFile(const std::string& title, const std::vector<FileTypeGroup>& types)
{
    return showForTypes(title, types, [](QFileDialog& dialog) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    });
}

QFuture<ChosenPath> WidgetFileDialogs::saveFile(const std::string& title, const std::vector<FileTypeGroup>& types,
                                                const std::string& suggestedName)
{
    return showForTypes(title, types, [&](QFileDialog& dialog) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The first extension of the first type is added to a name typed without one: with "pdf"
        // there, "report" becomes "report.pdf".
        if (!types.empty() && !types.front().extensions.empty())
            dialog.setDefaultSuffix(QString::fromStdString(types.front().extensions.front()));
        if (!suggestedName.empty())
            dialog.selectFile(QString::fromStdString(suggestedName));
    });
}

QFuture<ChosenPath> WidgetFileDialogs::chooseFolder(const std::string& title, const std::string& acceptLabel)
{
    QFileDialog* dialog = makeDialog(title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!acceptLabel.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(acceptLabel));
    return show(dialog);
}

QFuture<ChosenPath> WidgetFileDialogs::show(QFileDialog* dialog)
{
    // Shared by the two ways a dialog ends (closed, or deleted with its parent); the first wins.
    struct Pending {
        QPromise<ChosenPath> promise;
        bool done = false;
        void finish(ChosenPath path)
        {
            // Deleting a closed dialog also fires destroyed, so a second call is normal and must
            // leave the finished promise alone.
            if (done)
                return;
            done = true;
            promise.addResult(std::move(path));
            promise.finish();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<ChosenPath> future = pending->promise.future();

    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, pending](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // Accepting with no usable path counts as cancelling.
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.front().isEmpty())
            pending->finish(chosen.front().toStdString());
        else
            pending->finish(std::nullopt);
        // Deletion waits for the event loop because the dialog is still emitting its own signal
        // here.
        dialog->deleteLater();
    });
    // Captures only the shared state: by the time destroyed fires, the QFileDialog part of the
    // object is gone and its selection can't be read.
    QObject::connect(dialog, &QObject::destroyed, [pending] { pending->finish(std::nullopt); });
    dialog->open();
    return future;
}

} // namespace vp
