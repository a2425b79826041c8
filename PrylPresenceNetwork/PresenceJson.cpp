#include "PrylPresenceNetwork/PresenceJson.hpp"

#include "Platform/JsonInteger.hpp"

#include <cmath>
#include <vector>

namespace prylpresence::presencejson {

namespace {

// Walks the tree with an explicit stack: a hostile frame may nest half a megabyte deep.
bool everyNumberIsInteger(const Json& root)
{
    std::vector<const Json*> pending { &root };
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        if (value->is_number() && !integer(*value))
            return false;
        if (value->is_structured()) {
            for (const auto& child : *value)
                pending.push_back(&child);
        }
    }
    return true;
}

} // namespace

std::optional<Json> parse(std::string_view text)
{
    auto value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !everyNumberIsInteger(value))
        return std::nullopt;
    return value;
}

std::optional<std::string> encode(const Json& value, std::size_t maximumBytes)
{
    std::string compact;
    try {
        compact = value.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(compact.size());
    for (char byte : compact) {
        // A "/" only ever stands inside a string.
        if (byte == '/')
            text += '\\';
        text += byte;
    }
    if (text.size() > maximumBytes)
        return std::nullopt;
    return text;
}

const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::int64_t> integer(const Json& value)
{
    if (value.is_number_integer())
        return platform::jsonInteger<std::int64_t>(value);
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number || number < -0x1p63 || number >= 0x1p63)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace prylpresence::presencejson
