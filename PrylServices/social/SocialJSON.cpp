/*
 * Wraps a JSON value whose numbers are whole and fit in 64 signed bits. Values from outside enter
 * through parse or from_json, where checked rebuilds them; object and array compose values that
 * already keep the rule, and the accessors wrap copies of parts without checking again. Reading a
 * value as the wrong kind gives null, nullopt or an empty container, so lookups can be chained.
 */
#include "PrylServices/social/SocialJSON.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

#include <stdexcept>

namespace prylservices::social {

SocialJSON::SocialJSON(std::string text)
    : value_(std::move(text))
{
}

// Without this overload a string literal would become a boolean, since a pointer converts to bool
// in preference to std::string.
SocialJSON::SocialJSON(const char* text)
    : value_(std::string(text))
{
}

SocialJSON::SocialJSON(std::int64_t number)
    : value_(number)
{
}

// Without this overload a plain 1 would be ambiguous between std::int64_t and bool.
SocialJSON::SocialJSON(int number)
    : value_(static_cast<std::int64_t>(number))
{
}

SocialJSON::SocialJSON(bool value)
    : value_(value)
{
}

// The unnamed int only tells this constructor apart. It checks nothing, so a caller must pass a
// value that was checked or built from checked parts.
SocialJSON::SocialJSON(nlohmann::json value, int)
    : value_(std::move(value))
{
}

SocialJSON SocialJSON::object(const Object& members)
{
    nlohmann::json value = nlohmann::json::object();
    for (const auto& [key, member] : members)
        value[key] = member.value_;
    return SocialJSON(std::move(value), 0);
}

SocialJSON SocialJSON::array(const Array& elements)
{
    nlohmann::json value = nlohmann::json::array();
    for (const SocialJSON& element : elements)
        value.push_back(element.value_);
    return SocialJSON(std::move(value), 0);
}

nlohmann::json SocialJSON::checked(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        nlohmann::json result = nlohmann::json::object();
        for (const auto& [key, member] : value.items())
            result[key] = checked(member);
        return result;
    }
    case nlohmann::json::value_t::array: {
        nlohmann::json result = nlohmann::json::array();
        for (const nlohmann::json& element : value)
            result.push_back(checked(element));
        return result;
    }
    case nlohmann::json::value_t::number_unsigned:
        // nlohmann's parser stores non-negative integers as unsigned. Storing them as signed here
        // is what lets kind report an integer: a parsed 7 left unsigned would fall to its default
        // and read as null. 9223372036854775808 is one too large and throws.
        if (const auto number = platform::jsonInteger<std::int64_t>(value))
            return *number;
        throw std::domain_error("A JSON integer does not fit in 64 signed bits.");
    case nlohmann::json::value_t::number_float:
        // Refused by type, so 2.0 and 1e3 fail too, as does an integer too long for 64 bits, which
        // the parser turns into a float.
        throw std::domain_error("A JSON number is not a whole number in 64 signed bits.");
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        throw std::domain_error("A JSON value has no social exchange form.");
    default:
        return value;
    }
}

SocialJSON SocialJSON::parse(std::span<const std::uint8_t> bytes)
{
    return SocialJSON(checked(platform::parseJsonOrThrow(bytes)), 0);
}

SocialJSON::Kind SocialJSON::kind() const
{
    switch (value_.type()) {
    case nlohmann::json::value_t::object:
        return Kind::object;
    case nlohmann::json::value_t::array:
        return Kind::array;
    case nlohmann::json::value_t::string:
        return Kind::string;
    case nlohmann::json::value_t::number_integer:
        return Kind::integer;
    case nlohmann::json::value_t::boolean:
        return Kind::boolean;
    default:
        return Kind::null;
    }
}

SocialJSON SocialJSON::operator[](std::string_view key) const
{
    // Lets a chain such as record["review"]["participants"] end in null when "review" is missing.
    // An absent member and a null one look the same to the caller.
    if (!value_.is_object())
        return nullptr;
    const auto member = value_.find(std::string(key));
    return member == value_.end() ? SocialJSON() : SocialJSON(*member, 0);
}

std::optional<std::string> SocialJSON::string() const
{
    if (!value_.is_string())
        return std::nullopt;
    return value_.get<std::string>();
}

std::optional<std::int64_t> SocialJSON::integer() const
{
    return platform::jsonInteger<std::int64_t>(value_);
}

SocialJSON::Array SocialJSON::array() const
{
    Array elements;
    if (value_.is_array()) {
        for (const nlohmann::json& element : value_)
            elements.push_back(SocialJSON(element, 0));
    }
    return elements;
}

SocialJSON::Object SocialJSON::members() const
{
    Object result;
    if (value_.is_object()) {
        for (const auto& [key, member] : value_.items())
            result.emplace(key, SocialJSON(member, 0));
    }
    return result;
}

std::string SocialJSON::dump() const
{
    // Keys come out in byte order because nlohmann::json keeps objects sorted; a string that is
    // not valid UTF-8 throws.
    return value_.dump();
}

void to_json(nlohmann::json& json, const SocialJSON& value)
{
    json = value.json();
}

void from_json(const nlohmann::json& json, SocialJSON& value)
{
    // The check finishes before the assignment, so a refused value leaves the target unchanged.
    value = SocialJSON(SocialJSON::checked(json), 0);
}

} // namespace prylservices::social
