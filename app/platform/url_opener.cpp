#include "platform/url_opener.h"

namespace vp {

std::string urlRefusal(const QUrl& url)
{
    const std::string prefix = "This link was not opened: ";
    if (url.isEmpty() || !url.isValid())
        return prefix + "it is not a valid address.";
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return prefix + "it names no web site.";
        if (!url.userInfo().isEmpty())
            return prefix + "it carries a user name or password.";
        return {};
    }
    if (scheme == QLatin1String("mailto")) {
        if (!url.authority().isEmpty() || url.path().isEmpty())
            return prefix + "it names no e-mail address.";
        return {};
    }
    if (scheme.isEmpty())
        return prefix + "only secure web (https), e-mail and WhatsApp links are opened, and it is none of them.";
    return prefix + "only secure web (https), e-mail and WhatsApp links are opened, not \"" + scheme.toStdString() +
           ":\" links.";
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
