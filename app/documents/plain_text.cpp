/*
 * Trims and splits text byte by byte, without regard to the locale.
 */
#include "documents/plain_text.h"

namespace vp::documents {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::string trimmed(const std::string& text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    // Stopping at b makes a text of blanks come out empty.
    while (e > b && isSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto nl = text.find('\n', start);
        // "a\n" gives "a" and an empty line. A "\r" before the break stays on its line, so callers
        // that must not print it trim each piece.
        out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return out;
}

} // namespace vp::documents
