/*
 * Builds the addresses an update may come from and decides, from the update's address and digest
 * and from whether the installer can run, if it is installed in place or handed to the browser.
 */
#include "backoffice/update_site.h"

#include <QUrl>

#ifndef VOSTRAPINE_MAKER_SITE
#error "VOSTRAPINE_MAKER_SITE must name the maker's https web site"
#endif

namespace vp::backoffice {

namespace {

bool endsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string makerSite()
{
    std::string site = VOSTRAPINE_MAKER_SITE;
    // downloadPage adds its own "/", so none may stay here.
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
}

const state::Provider<UpdateNetwork> updateNetworkProvider([](auto&) { return UpdateNetwork{}; });

std::string downloadPage(const UpdateNetwork& network) { return network.site + "/downloads/"; }

bool isHttpsUrl(const std::string& url)
{
    // Strict mode makes a malformed address invalid instead of repairing it.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty() &&
           parsed.userInfo().isEmpty();
}

bool canInstallInPlace(const UpdateInfo& info, const UpdateNetwork& network, bool installerCanRun)
{
    // rfind from position 0 matches only at the start, and 64 hexadecimal digits are the 32 bytes
    // of a SHA-256.
    return installerCanRun && info.sha256 && info.sha256->size() == 64 && isHttpsUrl(downloadPage(network)) &&
           info.url.rfind(downloadPage(network), 0) == 0 && endsWith(info.url, ".exe");
}

std::string browserDownloadUrl(const UpdateInfo& info, const UpdateNetwork& network, bool installerCanRun)
{
    if (installerCanRun && isHttpsUrl(info.url))
        return info.url;
    return downloadPage(network);
}

} // namespace vp::backoffice
