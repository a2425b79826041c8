/*
 * Reads JSON values into C++ types and writes request bodies. `parse` yields a document, and the
 * `as...` readers then check the JSON type before converting. Each refusal goes through `fail`,
 * which throws a `WireDecodeError` carrying the case and the key. `slashEscapedText` is the
 * opposite direction and reports bad text through the JSON library's own exception.
 */
#include "PrylServices/WireJson.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

namespace prylservices {

// The text is built once here so that the noexcept `what()` only hands out a pointer. It reads
// `key_`, not the moved-from parameter, and so depends on `key_` being declared before `text_`.
WireDecodeError::WireDecodeError(Case errorCase, std::string key)
    : case_(errorCase)
    , key_(std::move(key))
    , text_(message(errorCase) + (key_.empty() ? std::string() : " (key \"" + key_ + "\")"))
{
}

std::string WireDecodeError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::notJson:
        return "The reply is not a JSON document.";
    case Case::notObject:
        return "The reply holds a value where a JSON object belongs.";
    case Case::missingKey:
        return "The reply lacks a required key.";
    case Case::wrongType:
        return "The reply holds a value of the wrong JSON type.";
    case Case::outOfRange:
        return "The reply holds a number outside the range of its field.";
    case Case::unknownValue:
        return "The reply holds a value that this app does not know.";
    }
    return "The reply could not be read.";
}

namespace wirejson {

namespace {

[[noreturn]] void fail(WireDecodeError::Case errorCase, std::string_view key)
{
    throw WireDecodeError(errorCase, std::string(key));
}

template <typename Integer> Integer asInteger(const Json& value, std::string_view key)
{
    const auto number = platform::jsonInteger<Integer>(value);
    // The JSON type picks the case: when an 8-bit read refuses 300 the error is outOfRange, while
    // "300" or 3.5 gives wrongType.
    if (!number)
        fail(value.is_number_integer() ? WireDecodeError::Case::outOfRange : WireDecodeError::Case::wrongType,
            key);
    return *number;
}

} // namespace

std::string slashEscapedText(const Json& value)
{
    const auto compact = value.dump(-1, ' ', false, Json::error_handler_t::strict);
    std::string escaped;
    escaped.reserve(compact.size());
    // Outside strings compact JSON has no "/", and in UTF-8 that byte is never part of a longer
    // sequence, so a bytewise pass is enough: "a/b" becomes "a\/b".
    for (char character : compact) {
        if (character == '/')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

Json parse(std::string_view text)
{
    auto document = platform::parseJson(text);
    // A syntax error arrives as a discarded value, not an exception, and becomes one here. No key
    // is known yet, so the message has no key suffix.
    if (document.is_discarded())
        fail(WireDecodeError::Case::notJson, "");
    return document;
}

Json parse(std::span<const std::uint8_t> bytes)
{
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const Json& object(const Json& value, std::string_view key)
{
    // The result refers to the argument itself, so that value must outlive it.
    if (!value.is_object())
        fail(WireDecodeError::Case::notObject, key);
    return value;
}

std::string asText(const Json& value, std::string_view key)
{
    if (!value.is_string())
        fail(WireDecodeError::Case::wrongType, key);
    return value.get<std::string>();
}

bool asBool(const Json& value, std::string_view key)
{
    if (!value.is_boolean())
        fail(WireDecodeError::Case::wrongType, key);
    return value.get<bool>();
}

std::int64_t asInt64(const Json& value, std::string_view key)
{
    return asInteger<std::int64_t>(value, key);
}

std::uint64_t asUInt64(const Json& value, std::string_view key)
{
    return asInteger<std::uint64_t>(value, key);
}

std::uint32_t asUInt32(const Json& value, std::string_view key)
{
    return asInteger<std::uint32_t>(value, key);
}

std::uint8_t asUInt8(const Json& value, std::string_view key)
{
    return asInteger<std::uint8_t>(value, key);
}

} // namespace wirejson
} // namespace prylservices
