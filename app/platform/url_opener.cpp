/*
 * Decides which links may leave the program and passes the accepted ones to handOver, which each
 * implementation supplies. Both ways of opening a link run urlRefusal first and differ only in how
 * they report a failed hand-over: a false result or an exception. Folders take their own route
 * with their own check, since urlRefusal turns file links away.
 */
#include "platform/url_opener.h"

#include <QFileInfo>

namespace vp {

std::string urlRefusal(const QUrl& url)
{
    const std::string prefix = "This link was not opened: ";
    if (url.isEmpty() || !url.isValid())
        return prefix + "it is not a valid address.";
    // QUrl keeps the scheme in lower case, so a link typed with "HTTPS" matches as well.
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return prefix + "it names no web site.";
        if (!url.userInfo().isEmpty())
            return prefix + "it carries a user name or password.";
        return {};
    }
    if (scheme == QLatin1String("mailto")) {
        // A mailto address is held in the path; a link written with "//" fills the authority
        // instead and is refused.
        if (!url.authority().isEmpty() || url.path().isEmpty())
            return prefix + "it names no e-mail address.";
        return {};
    }
    if (scheme.isEmpty())
        return prefix + "only secure web (https), e-mail and WhatsApp links are opened, and it is none of them.";
    return prefix + "only secure web (https), e-mail and WhatsApp links are opened, not \"" + scheme.toStdString() +
           ":\" links.";
}

bool UrlOpener::openFolder(const std::string& path)
{
    const QString folder = QString::fromStdString(path);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw UrlRefused("This folder was not opened: " + path + " is not a folder on this computer.");
    return handOver(QUrl::fromLocalFile(folder)).empty();
}

bool UrlOpener::open(const QUrl& url)
{
    if (const std::string refusal = urlRefusal(url); !refusal.empty())
        throw UrlRefused(refusal);
    return handOver(url).empty();
}

void UrlOpener::openOrThrow(const QUrl& url)
{
    if (const std::string refusal = urlRefusal(url); !refusal.empty())
        throw UrlRefused(refusal);
    if (const std::string why = handOver(url); !why.empty())
        throw UrlNotOpened(why);
}

} // namespace vp
