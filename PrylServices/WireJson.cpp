#include "PrylServices/WireJson.hpp"

#include <limits>

namespace prylservices {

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

} // namespace

Json parse(std::string_view text)
{
    auto document = Json::parse(text, nullptr, false);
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
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(WireDecodeError::Case::outOfRange, key);
        return static_cast<std::int64_t>(number);
    }
    if (!value.is_number_integer())
        fail(WireDecodeError::Case::wrongType, key);
    return value.get<std::int64_t>();
}

std::uint64_t asUInt64(const Json& value, std::string_view key)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (!value.is_number_integer())
        fail(WireDecodeError::Case::wrongType, key);
    auto number = value.get<std::int64_t>();
    if (number < 0)
        fail(WireDecodeError::Case::outOfRange, key);
    return static_cast<std::uint64_t>(number);
}

std::uint32_t asUInt32(const Json& value, std::string_view key)
{
    auto number = asUInt64(value, key);
    if (number > std::numeric_limits<std::uint32_t>::max())
        fail(WireDecodeError::Case::outOfRange, key);
    return static_cast<std::uint32_t>(number);
}

std::uint8_t asUInt8(const Json& value, std::string_view key)
{
    auto number = asUInt64(value, key);
    if (number > std::numeric_limits<std::uint8_t>::max())
        fail(WireDecodeError::Case::outOfRange, key);
    return static_cast<std::uint8_t>(number);
}

} // namespace wirejson
} // namespace prylservices
