/*
 * Parses and writes the JSON of presence frames, with integers as the only numbers accepted on the
 * way in. parse() runs integer() on each number while the text is read, and encode() works on the
 * finished compact text.
 */
#include "PrylPresenceNetwork/PresenceJson.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

#include <cmath>

namespace prylpresence::presencejson {

std::optional<Json> parse(std::string_view text)
{
    // Each number as it is read, so that one a repeated key replaces refuses the document too.
    bool integral = true;
    auto value = platform::parseJson(text, [&](int, Json::parse_event_t event, Json& parsed) {
        // A bad number only sets the flag and parsing goes on; the result is thrown away
        // afterwards.
        if (event == Json::parse_event_t::value && parsed.is_number() && !integer(parsed))
            integral = false;
        return true;
    });
    if (value.is_discarded() || !integral)
        return std::nullopt;
    return value;
}

std::optional<std::string> encode(const Json& value, std::size_t maximumBytes)
{
    std::string compact;
    try {
        // dump() throws when a string is not valid UTF-8.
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
    // The limit is measured after escaping, so each "/" counts as two bytes.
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
        // The upper bound is exclusive because 2^63 does not fit in 64 signed bits, while -2^63
        // does. So 3.0 gives 3 and 3.5 gives nothing.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -0x1p63 || number >= 0x1p63)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace prylpresence::presencejson
