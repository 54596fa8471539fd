/*
 * Makes a service's tag code, preferring the short code over initials taken in one pass through
 * the name.
 */
#include "pricing/service_tag_code.h"

#include <QString>

namespace vp::pricing {

namespace {

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

} // namespace

std::string serviceTagCode(const std::string& name, const std::optional<std::string>& shortCode)
{
    if (shortCode) {
        const QString code = QString::fromStdString(*shortCode).trimmed();
        if (!code.isEmpty())
            return code.toUpper().toStdString();
    }
    const QString text = QString::fromStdString(name);
    QString initials;
    // Remembers whether the previous character was part of a word, so a letter counts just where a
    // word begins: "Men's wash" gives M, s and w, hence "MSW".
    bool inWord = false;
    for (QChar c : text) {
        const bool word = isWordCharacter(c);
        if (word && !inWord && initials.size() < 4)
            initials += c;
        inWord = word;
    }
    if (initials.isEmpty())
        return text.toUpper().toStdString();
    return initials.toUpper().toStdString();
}

} // namespace vp::pricing
