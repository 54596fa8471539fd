#include "platform/links.h"

#include <QByteArray>

namespace vp {

namespace {

QByteArray encoded(std::string_view text, const QByteArray& keep = {})
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size())).toPercentEncoding(keep);
}

QUrl strictUrl(const QByteArray& text)
{
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

} // namespace

std::string encodeUriComponent(std::string_view text)
{
    // toPercentEncoding keeps the unreserved characters (letters, digits, - . _ ~); a URI
    // component also keeps these five.
    return encoded(text, "!*'()").toStdString();
}

QUrl whatsAppChatUrl(std::string_view phone, std::string_view text)
{
    // A stored phone may have come from another device; only its digits make the address.
    QByteArray digits;
    for (const char ch : phone)
        if (ch >= '0' && ch <= '9')
            digits += ch;
    return strictUrl("https://wa.me/" + digits + "?text=" + encoded(text, "!*'()"));
}

QUrl mailtoUrl(std::string_view address, std::string_view subject, std::string_view body)
{
    return strictUrl("mailto:" + encoded(address, "@") + "?subject=" + encoded(subject, "!*'()") +
                     "&body=" + encoded(body, "!*'()"));
}

} // namespace vp
