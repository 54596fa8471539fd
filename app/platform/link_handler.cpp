/*
 * Finds out which program the desktop would start for a link's scheme and words the messages for
 * when there is none. findSchemeHandler() asks xdg-mime for a .desktop file, locates it, takes the
 * program from its Exec line and looks for that program on disk, filling in a SchemeHandler as far
 * as the steps succeed. schemeHandlerProblem() then turns that record into a message, or into an
 * empty text when the program was found.
 */
#include "platform/link_handler.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace vp {

namespace {

// Limits two waits in turn, so an xdg-mime that hangs can hold up the caller for about six
// seconds.
constexpr int kAskMilliseconds = 3000;

bool isWebScheme(const std::string& scheme)
{
    return scheme == "https" || scheme == "http";
}

// Reads the program a .desktop file starts, from its [Desktop Entry] group.
std::string programOfDesktopFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Other groups of the file, such as its desktop actions, can have Exec lines of their
            // own, which must not be taken for the main one.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return desktopExecProgram(line.mid(5).toStdString());
    }
    return {};
}

// Tries the id as given, then with only its first dash as a slash: "a-b-c.desktop" is looked up as
// "a/b-c.desktop". Empty when neither is found.
QString locateDesktopFile(const QString& id)
{
    QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    // An id such as "kde4-okular.desktop" names "kde4/okular.desktop".
    if (path.isEmpty() && id.contains(u'-'))
        path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString(id).replace(id.indexOf(u'-'), 1, u'/'));
    return path;
}

bool programExists(const std::string& program)
{
    const QString name = QString::fromStdString(program);
    // A name with a slash is a path and is checked where it points; a bare name is searched for in
    // PATH.
    if (name.contains(u'/')) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(name).isEmpty();
}

} // namespace

std::string desktopExecProgram(const std::string& execLine)
{
    const QStringList words = QProcess::splitCommand(QString::fromStdString(execLine));
    int i = 0;
    // "env LANG=C viewer %u" skips two words and gives "viewer"; "env LANG=C" alone runs to the
    // end and gives an empty text.
    if (i < words.size() && words[i] == QLatin1String("env")) {
        ++i;
        while (i < words.size() && words[i].contains(u'=') && !words[i].startsWith(u'-'))
            ++i;
    }
    return i < words.size() ? words[i].toStdString() : std::string();
}

std::optional<SchemeHandler> findSchemeHandler(const std::string& scheme)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return std::nullopt;
    QProcess ask;
    ask.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                        QStringLiteral("x-scheme-handler/") + QString::fromStdString(scheme)});
    // A timeout, a failed start or a crash counts as no answer. A non-zero exit code does not, and
    // the output is still read.
    if (!ask.waitForFinished(kAskMilliseconds) || ask.exitStatus() != QProcess::NormalExit) {
        ask.kill();
        ask.waitForFinished(kAskMilliseconds);
        return std::nullopt;
    }
    SchemeHandler handler;
    // Only the first line names the default; a desktop may list more.
    handler.desktopFile = QString::fromUtf8(ask.readAllStandardOutput()).section(u'\n', 0, 0).trimmed().toStdString();
    // Not nullopt: the desktop did answer, and an empty name lets schemeHandlerProblem() report
    // that no default is set.
    if (handler.desktopFile.empty())
        return handler;
    const QString path = locateDesktopFile(QString::fromStdString(handler.desktopFile));
    handler.desktopFileFound = !path.isEmpty();
    if (handler.desktopFileFound) {
        handler.program = programOfDesktopFile(path);
        handler.programFound = !handler.program.empty() && programExists(handler.program);
    }
    return handler;
}

std::string schemeHandlerProblem(const std::string& scheme, const SchemeHandler& handler)
{
    if (handler.desktopFile.empty() || !handler.desktopFileFound)
        return noProgramForScheme(scheme);
    if (!handler.programFound) {
        std::string name = handler.desktopFile;
        // Drops the 8-character ending only where it closes the name, so "viewer.desktop" is shown
        // as "viewer".
        if (const auto dot = name.rfind(".desktop"); dot != std::string::npos && dot + 8 == name.size())
            name.erase(dot);
        return "The program set to open " + std::string(isWebScheme(scheme) ? "web links" : scheme + " links") +
               " (" + name + ") is not installed: install it or set another one, then try again.";
    }
    return {};
}

std::string noProgramForScheme(const std::string& scheme)
{
    if (isWebScheme(scheme))
        return "WhatsApp and web links open in a web browser, and none is set up on this computer: install one, "
               "then try again.";
    if (scheme == "mailto")
        return "No e-mail program is set up on this computer: set one up, then try again.";
    return "No program on this computer opens " + scheme + " links.";
}

std::string desktopDidNotOpen(const std::string& scheme)
{
    if (isWebScheme(scheme))
        return "The computer did not start a web browser for the link: check that one is installed, then try "
               "again.";
    if (scheme == "mailto")
        return "The computer did not start an e-mail program: check that one is set up, then try again.";
    return "The computer did not start a program for the link.";
}

} // namespace vp
