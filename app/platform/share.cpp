/*
 * Shares a file by asking for a destination and copying the file there. shareFile checks the
 * source, builds the dialog's file type from the suffix and chains the copy to the dialog's
 * answer. Failures, whether found before the dialog or during the copy, reach the caller through
 * the future.
 */
#include "platform/share.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace vp {

namespace {

// Copies in slices so a large file never sits in memory whole.
void copyInto(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + from.toStdString() + ": " + source.errorString().toStdString());
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        throw std::runtime_error("Could not save " + to.toStdString() + ": " + target.errorString().toStdString());
    constexpr qint64 kSlice = 256 * 1024;
    while (!source.atEnd()) {
        const QByteArray slice = source.read(kSlice);
        // An empty read can mean the end of the file or an error, so the error state decides.
        if (slice.isEmpty() && source.error() != QFileDevice::NoError)
            throw std::runtime_error("Could not read " + from.toStdString() + ": " +
                                     source.errorString().toStdString());
        if (target.write(slice) != slice.size())
            throw std::runtime_error("Could not save " + to.toStdString() + ": " + target.errorString().toStdString());
    }
    // The chosen name gets its new content only here. A throw before this point drops the
    // temporary file and leaves an existing target as it was.
    if (!target.commit())
        throw std::runtime_error("Could not save " + to.toStdString() + ": " + target.errorString().toStdString());
}

} // namespace

SaveDialogShare::SaveDialogShare(std::shared_ptr<FileDialogs> dialogs) : dialogs_(std::move(dialogs))
{
    // Tests the member, since the parameter has already been moved from.
    if (!dialogs_)
        throw std::invalid_argument("Sharing needs the file dialogs");
}

QFuture<bool> SaveDialogShare::shareFile(const std::string& path, const std::string& /*text*/)
{
    const QFileInfo source(QString::fromStdString(path));
    // A folder fails this test too, not just a missing path.
    if (!source.isFile())
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(std::runtime_error("Could not share " + path + ": the file is not there")));

    std::vector<FileTypeGroup> types;
    // A suffix that is not a plain extension ("v1-final") is no file type worth offering.
    static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]+$"));
    // "report.pdf" offers "PDF file" with the extension "pdf". A name without a suffix does not
    // match and leaves the list empty.
    if (const QString suffix = source.suffix(); plainSuffix.match(suffix).hasMatch())
        types.push_back({suffix.toUpper().toStdString() + " file", {suffix.toStdString()}});
    const std::string name = source.fileName().toStdString();
    // Resolved through symbolic links so that it compares with the target's path, and captured by
    // value because the continuation can run after this function has returned. A target that does
    // not exist yet has an empty canonical path and so differs from this one.
    const QString from = source.canonicalFilePath();
    try {
        return dialogs_->saveFile("Save " + name, types, name).then([from](ChosenPath chosen) {
            if (!chosen)
                return false;
            const QString to = QString::fromStdString(*chosen);
            // Saving a file onto itself would empty it.
            if (QFileInfo(to).canonicalFilePath() == from)
                return true;
            copyInto(from, to);
            return true;
        });
    } catch (...) {
        // Catches what is thrown while the dialog is being started; an exception inside the
        // continuation already ends up in the future it returns.
        return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
}

} // namespace vp
