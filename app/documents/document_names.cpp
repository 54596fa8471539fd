#include "documents/document_names.h"

namespace vp::documents {

namespace {

bool isSlugChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::string fileSlug(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string out;
    bool inRun = false;
    for (char c : text) {
        if (isSlugChar(c)) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '-';
            inRun = true;
        }
    }
    const auto first = out.find_first_not_of('-');
    if (first == std::string::npos)
        return "Vostrapine";
    out = out.substr(first, out.find_last_not_of('-') - first + 1);
    if (out.size() > 40)
        out.resize(40);
    return out;
}

std::string documentFileName(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt)
{
    return fileSlug(settings.shopName) + (receipt ? "-Receipt-" : "-Invoice-") + fileSlug(details.order.number);
}

std::string numberedPictureName(const std::string& name, std::size_t index)
{
    if (index == 0)
        return name;
    std::string stem = name;
    if (stem.size() >= 4) {
        std::string tail = stem.substr(stem.size() - 4);
        for (char& c : tail)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == ".png")
            stem.resize(stem.size() - 4);
    }
    return stem + " (" + std::to_string(index + 1) + ").png";
}

} // namespace vp::documents
