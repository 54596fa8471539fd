#include "pricing/price_list_key.h"

#include <QChar>
#include <QList>
#include <QString>

namespace vp::pricing {
namespace {

bool isAscii(std::string_view text)
{
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

// Adds words to a key: a pending separator becomes one space before the next kept character,
// never at the start.
class KeyBuilder {
public:
    void separate() { pendingSpace_ = true; }
    void put(char32_t cp)
    {
        if (pendingSpace_ && !out_.isEmpty())
            out_ += QLatin1Char(' ');
        pendingSpace_ = false;
        out_ += QString::fromUcs4(&cp, 1);
    }
    void putAnd()
    {
        separate();
        for (char ch : std::string_view("and"))
            put(static_cast<char32_t>(ch));
        separate();
    }
    QString& text() { return out_; }

private:
    QString out_;
    bool pendingSpace_ = false;
};

// The key of a name of ASCII only: its a-z and 0-9 words. Most names are typed in ASCII, and
// this leaves their keys exactly as every earlier import matched them.
std::string asciiKey(std::string_view text)
{
    std::string out;
    bool pendingSpace = false;
    auto put = [&](char ch) {
        if (pendingSpace && !out.empty())
            out += ' ';
        pendingSpace = false;
        out += ch;
    };
    for (char raw : text) {
        char ch = raw;
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        if (ch == '&') {
            pendingSpace = true;
            for (char a : std::string_view("and"))
                put(a);
            pendingSpace = true;
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
            put(ch);
        } else {
            pendingSpace = true;
        }
    }
    return out;
}

bool isMark(char32_t cp)
{
    const auto category = QChar::category(cp);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

} // namespace

std::string priceListKey(std::string_view text)
{
    if (isAscii(text))
        return asciiKey(text);

    // Compatibility form first, so full-width letters, ligatures and circled digits read as the
    // plain ones; folded; then composed again, since folding can leave a letter and its mark apart.
    const QString folded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                               .normalized(QString::NormalizationForm_KC)
                               .toCaseFolded()
                               // Qt folds one character to one; German writes ß as ss in capitals.
                               .replace(QChar(0x00DF), QStringLiteral("ss"))
                               .normalized(QString::NormalizationForm_KC);
    KeyBuilder key;
    bool inWord = false;
    for (const auto cp : folded.toUcs4()) {
        if (cp == U'&') {
            key.putAnd();
            inWord = false;
        } else if (QChar::isLetterOrNumber(cp)) {
            key.put(cp);
            inWord = true;
        } else if (inWord && isMark(cp)) {
            // Vowel signs of Indic scripts and Arabic vowel marks belong to the word they sit on.
            key.put(cp);
        } else {
            key.separate();
            inWord = false;
        }
    }
    return key.text().toStdString();
}

} // namespace vp::pricing
