#include "shell/whatsapp.h"

#include "platform/links.h"

namespace vp::shell {

void openWhatsApp(UrlOpener& opener, std::string_view phone, std::string_view text)
{
    opener.open(whatsAppChatUrl(phone, text));
}

} // namespace vp::shell
