#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The JSON form of presence frames, shared by the wire and chat codecs.
namespace prylpresence::presencejson {

using Json = nlohmann::json;

// One JSON document in which every number, a member's that a repeated key replaces among them, is a signed
// 64-bit integer (an integral float in range counts); anything else gives nothing.
std::optional<Json> parse(std::string_view text);

// Compact JSON with "/" escaped, as the service's other clients write it; nothing when a text member is
// not valid UTF-8 or the result is longer than `maximumBytes`.
std::optional<std::string> encode(const Json& value, std::size_t maximumBytes);

// The member `key` of an object, or nothing.
const Json* member(const Json& object, std::string_view key);

// The integer a number holds; nothing for any other value.
std::optional<std::int64_t> integer(const Json& value);

} // namespace prylpresence::presencejson
