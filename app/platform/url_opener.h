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

// A link the system was given but no program opened (none is set up for it, or it would not
// start); the message says why, for the person at the counter.
class UrlNotOpened : public std::runtime_error {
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
    // the link to the system and returns whether a program took it.
    bool open(const QUrl& url);

    // Shows a folder of this computer in the system's file manager: the one way a local path is
    // handed over, for folders the program names itself (its data folder). Throws UrlRefused for
    // a path that is not an existing folder; otherwise returns whether the system took it.
    bool openFolder(const std::string& path);

    // As open, but a link that no program took throws UrlNotOpened with the reason, for callers
    // that must not go on (or record a message as sent) when nothing opened.
    void openOrThrow(const QUrl& url);

protected:
    // Hands the link over; empty when a program took it, else why none did, as a sentence the
    // cashier can act on.
    virtual std::string handOver(const QUrl& url) = 0;
};

} // namespace vp
