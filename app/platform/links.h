#pragma once

#include <QUrl>

#include <string>
#include <string_view>

namespace vp {

// Every value put into these links is percent-encoded, so a text can never add a query
// parameter, a path step or another address to the link it travels in.

// The text encoded as a URI component: letters, digits and - _ . ! ~ * ' ( ) stay, every other
// byte of its UTF-8 form becomes %XX (a blank %20, a line break %0A, "&" %26).
std::string encodeUriComponent(std::string_view text);

// WhatsApp's click-to-chat link: https://wa.me/<phone>?text=<text>. The phone is the stored
// digits with the country code; only its digits go into the path, so a "+", separators or
// anything else in the value cannot change the address. An empty text still gives the "text"
// parameter, so the chat opens without a prepared message.
QUrl whatsAppChatUrl(std::string_view phone, std::string_view text);

// An e-mail link: mailto:<address>?subject=<subject>&body=<body>.
QUrl mailtoUrl(std::string_view address, std::string_view subject, std::string_view body);

} // namespace vp
