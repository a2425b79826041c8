#include "Platform/JsonReading.hpp"

#include "Platform/CanonicalJson.hpp"

#include <optional>
#include <string>

namespace platform {
namespace {

// The offset of the first bracket that opens a value deeper than `deepestJson`, outside texts; none when
// the text nests no deeper. Text that is no JSON may count wrongly here, but the parser refuses it.
std::optional<std::size_t> tooDeepAt(std::string_view text)
{
    std::size_t depth = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        switch (text[at]) {
        case '"':
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\')
                    ++at;
            }
            break;
        case '[':
        case '{':
            if (++depth > deepestJson)
                return at;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        case '\0':
            // The parser ends the text at a NUL byte where a token would start.
            return std::nullopt;
        default:
            break;
        }
    }
    return std::nullopt;
}

nlohmann::json::parse_error tooDeep(std::size_t at)
{
    // As the parser counts: from 1, the byte that ends the failing token.
    return nlohmann::json::parse_error::create(101, at + 1,
        "syntax error while parsing value - nesting deeper than " + std::to_string(deepestJson) + " levels",
        nullptr);
}

} // namespace

nlohmann::json parseJson(std::string_view text, const nlohmann::json::parser_callback_t& callback)
{
    if (!callback) {
        if (std::optional<nlohmann::json> plain = plainCanonicalJson(text))
            return std::move(*plain);
    }
    if (tooDeepAt(text))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, callback, false);
}

nlohmann::json parseJsonOrThrow(std::string_view text)
{
    if (const auto at = tooDeepAt(text))
        throw tooDeep(*at);
    return nlohmann::json::parse(text);
}

bool nestsTooDeep(std::string_view text)
{
    return tooDeepAt(text).has_value();
}

} // namespace platform
