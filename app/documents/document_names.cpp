/*
 * Turns shop and order text into the names of documents and their pictures. fileSlug does the
 * cleaning and documentFileName joins two of its results around a fixed word, while
 * numberedPictureName keeps the name it is given as it stands, folders included, and changes only
 * its end.
 */
#include "documents/document_names.h"

#include "documents/plain_text.h"

namespace vp::documents {

namespace {

bool isSlugChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

} // namespace

std::string fileSlug(std::string_view text)
{
    std::string out;
    bool inRun = false;
    // The loop sees bytes, so a two-byte UTF-8 letter such as "é" is one run and gives one hyphen.
    for (char c : trimmed(std::string(text))) {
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
    // The size test keeps the subtraction from wrapping on short names.
    if (stem.size() >= 4) {
        std::string tail = stem.substr(stem.size() - 4);
        for (char& c : tail)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (tail == ".png")
            stem.resize(stem.size() - 4);
    }
    // "a.PNG" at index 1 becomes "a (2).png".
    return stem + " (" + std::to_string(index + 1) + ").png";
}

} // namespace vp::documents
