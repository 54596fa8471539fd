#pragma once

// Every WhatsApp chat the program opens, with a customer or with the maker's support, goes
// through here, so each one gets the same safe link.

#include "platform/url_opener.h"

#include <string>
#include <string_view>

namespace vp::shell {

// Opens WhatsApp's click-to-chat link for the phone (only its digits are used) with the text
// prepared in the chat, through the system's URL opener. Throws UrlNotOpened, with the reason
// for the cashier, when no program opened it: a chat that never opened must not be taken for a
// message sent.
void openWhatsApp(UrlOpener& opener, std::string_view phone, std::string_view text);

// Opens the chat as openWhatsApp does and gives what the cashier is told when it did not open
// (the link refused, or no program took it), or "" when it opened.
std::string openWhatsAppOrSay(UrlOpener& opener, std::string_view phone, std::string_view text);

} // namespace vp::shell
