/*
 * Examines raw bytes for the two well-formedness users and the two simpler scans. Both isValidUtf8
 * and escapeInvalidUtf8 step through a text by the length sequenceLength reports, so they agree on
 * which bytes are bad. The control character check and the count do not decode and depend on the
 * text having passed isValidUtf8 first. escapeForLog looks at single bytes and takes any input.
 */
#include "text_checks.h"

namespace vp::syncserver {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could begin nothing but overlong forms, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // Must come before any later byte is read: a text that ends in E2 82 has no third byte and
    // gives 0.
    if (at + length > text.size())
        return 0;
    // The narrowed range applies to the second byte alone: E0 80 80 fails because 80 is below A0.
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    return length;
}

void appendHex(std::string& out, unsigned char value)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[value >> 4];
    out += digits[value & 0x0F];
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool hasControlCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto v = static_cast<unsigned char>(text[i]);
        if (v < 0x20 || v == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F.
        if (v == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    // Continuation bytes are skipped, so C3 A9 counts as one character.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string escapeInvalidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            appendHex(out, static_cast<unsigned char>(text[i]));
            // Moves one byte, not a whole assumed sequence, so E2 82 41 becomes "\xE2\x82A" and
            // the valid A survives.
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string escapeForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto v = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a sent "\x41" cannot be mistaken for an escape written
        // here.
        if (v > 0x20 && v < 0x7F && c != '"' && c != '\\')
            out += c;
        else
            appendHex(out, v);
    }
    return out;
}

} // namespace vp::syncserver
