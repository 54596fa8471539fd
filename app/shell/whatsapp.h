#pragma once

// Every WhatsApp chat the program opens, with a customer or with the maker's support, goes
// through here, so each one gets the same safe link.

#include "platform/url_opener.h"

#include <string_view>

namespace vp::shell {

// Opens WhatsApp's click-to-chat link for the phone (only its digits are used) with the text
// prepared in the chat, through the system's URL opener. Whether a program took the link is
// the system's affair: nobody is told.
void openWhatsApp(UrlOpener& opener, std::string_view phone, std::string_view text);

} // namespace vp::shell
