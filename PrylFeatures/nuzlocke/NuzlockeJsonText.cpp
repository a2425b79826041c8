#include "PrylFeatures/nuzlocke/NuzlockeJsonText.hpp"

#include <nlohmann/json.hpp>

namespace prylfeatures {

std::string nuzlockeJsonText(const nlohmann::json& value)
{
    // nlohmann's objects keep their keys sorted, and dump() writes no whitespace. Outside strings JSON text
    // holds no "/", so every one of them is inside a string.
    const std::string text = value.dump();
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '/')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

} // namespace prylfeatures
