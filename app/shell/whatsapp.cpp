/*
 * Opens a chat link through the given opener, either letting a failure throw or turning the two
 * URL exceptions into a sentence for the cashier; an exception of another type still passes
 * through.
 */
#include "shell/whatsapp.h"

#include "platform/links.h"

namespace vp::shell {

void openWhatsApp(UrlOpener& opener, std::string_view phone, std::string_view text)
{
    opener.openOrThrow(whatsAppChatUrl(phone, text));
}

std::string openWhatsAppOrSay(UrlOpener& opener, std::string_view phone, std::string_view text)
{
    try {
        openWhatsApp(opener, phone, text);
        return {};
    } catch (const UrlRefused& refused) {
        return std::string("WhatsApp couldn't be opened: ") + refused.what();
    } catch (const UrlNotOpened& notOpened) {
        return std::string("WhatsApp couldn't be opened: ") + notOpened.what();
    }
}

} // namespace vp::shell
