/*
 * Turns file type groups into filter strings for dialogs and checks a path's ending against such
 * groups. Building filters validates each extension and throws on a bad one, whereas the ending
 * check uses the extensions as they are given.
 */
#include "platform/file_dialogs.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace vp {

namespace {

bool isPlainExtension(const std::string& extension)
{
    // Dots are allowed only between runs of letters and digits: "sqlite.gz" passes, while ".csv",
    // "*.csv" and an empty text do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+(\\.[A-Za-z0-9]+)*$"));
    return plain.match(QString::fromStdString(extension)).hasMatch();
}

} // namespace

QStringList fileTypeFilters(const std::vector<FileTypeGroup>& types)
{
    QStringList filters;
    for (const auto& group : types) {
        if (group.extensions.empty())
            throw std::invalid_argument("The file type \"" + group.label + "\" names no extension");
        QStringList patterns;
        for (const auto& extension : group.extensions) {
            if (!isPlainExtension(extension))
                throw std::invalid_argument("A file type takes plain extensions such as \"csv\", not \"" + extension +
                                            "\"");
            patterns << QStringLiteral("*.") + QString::fromStdString(extension);
        }
        filters << QString::fromStdString(group.label) + QStringLiteral(" (") + patterns.join(' ') + ')';
    }
    return filters;
}

bool hasAcceptedExtension(const std::string& path, const std::vector<FileTypeGroup>& types)
{
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    for (const auto& group : types) {
        for (const auto& extension : group.extensions) {
            const QString suffix = '.' + QString::fromStdString(extension);
            // The name must be longer than the suffix, so "Report.CSV" matches "csv" but a file
            // called just ".csv" does not.
            if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

} // namespace vp
