#pragma once

// Where updates come from and the rules their connections follow.

#include "backoffice/update_manifest.h"
#include "platform/state/container.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <string>

namespace vp::backoffice {

// The maker's web site as the build set it.
std::string makerSite();

// How the update check and the download reach the maker's site. The program uses the build's
// site and the system's certificate authorities; tests point it at a server of their own.
struct UpdateNetwork {
    std::string site = makerSite(); // an https origin, no trailing "/"
    // Trusted besides the system's authorities: a test's own server certificate.
    QList<QSslCertificate> extraAuthorities;
    std::chrono::milliseconds checkConnectTimeout{8000};
    std::chrono::milliseconds checkResponseTimeout{10000};
    std::chrono::milliseconds downloadConnectTimeout{15000};
    // The longest silence a download may keep before it counts as broken.
    std::chrono::milliseconds downloadStallTimeout{30000};
};
extern const state::Provider<UpdateNetwork> updateNetworkProvider;

// The maker's download page: the site followed by "/downloads/".
std::string downloadPage(const UpdateNetwork& network);

// Whether the address is a secure web address with a site in it.
bool isHttpsUrl(const std::string& url);

// Whether the update can be downloaded, checked and started from within the program: a 64
// character digest, an address under the maker's download page ending in ".exe" (as written),
// and an installer service that can start it on this system.
bool canInstallInPlace(const UpdateInfo& info, const UpdateNetwork& network, bool installerCanRun);

// What the browser is given when the program does not install the update itself: the
// update's own address when it is secure and this system can run the installer, else the
// maker's download page, where the person finds the download for their system.
std::string browserDownloadUrl(const UpdateInfo& info, const UpdateNetwork& network, bool installerCanRun);

} // namespace vp::backoffice
