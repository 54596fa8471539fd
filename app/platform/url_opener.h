#pragma once

#include <QUrl>

#include <stdexcept>
#include <string>

namespace vp {

// A link the program will not hand to the system; the message says why, for the person at the
// counter.
class UrlRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why the program will not open this link, or an empty text when it may. Only links the program
// makes itself are let through: secure web pages (https, with a site and no user name or
// password in them), which include WhatsApp's click-to-chat links, and e-mail (mailto) links
// with an address. Everything else (http, file, javascript, custom schemes, relative links)
// could start programs or show pages the shop never meant to open.
std::string urlRefusal(const QUrl& url);

// Opens links in the system's program for them (the browser, the mail program, WhatsApp).
// Every implementation goes through the same check, so a fake refuses what the real one does.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Throws UrlRefused, and opens nothing, for a link that urlRefusal refuses. Otherwise hands
    // the link to the system and returns whether the system took it; what happens when no
    // program can open it is the system's affair, and callers need not look.
    bool open(const QUrl& url);

    // Shows a folder of this computer in the system's file manager: the one way a local path is
    // handed over, for folders the program names itself (its data folder). Throws UrlRefused for
    // a path that is not an existing folder; otherwise returns whether the system took it.
    bool openFolder(const std::string& path);

protected:
    virtual bool handOver(const QUrl& url) = 0;
};

} // namespace vp
