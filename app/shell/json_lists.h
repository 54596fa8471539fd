#pragma once

// Reading the lists that the shop's settings keep as JSON text.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::shell {

// The elements of a JSON array of objects, each read by `readElement` (an object in, an
// optional element out). None as a whole when the text is not such an array or any one element
// cannot be read: a faulty entry must not leave a list that is only partly the stored one.
template <typename Element, typename ReadElement>
std::optional<std::vector<Element>> decodeObjectList(const std::string& text,
                                                     ReadElement readElement)
{
    using Json = nlohmann::ordered_json;
    const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_array())
        return std::nullopt;
    std::vector<Element> elements;
    elements.reserve(doc.size());
    for (const Json& element : doc) {
        if (!element.is_object())
            return std::nullopt;
        std::optional<Element> read = readElement(element);
        if (!read)
            return std::nullopt;
        elements.push_back(std::move(*read));
    }
    return elements;
}

// The object's member as text; none when it is missing or not a string.
inline std::optional<std::string> textMember(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace vp::shell
