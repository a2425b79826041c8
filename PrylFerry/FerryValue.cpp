/*
 * Converts between parsed JSON and the ferry's own value type, and offers the lookups that readers
 * of a ferry value use. Bytes go through decode, which parses them and hands the tree to the
 * recursive fromJson, while to_json makes the way back. Numbers are restricted on the way in, so
 * whatever came through fromJson holds only signed 64-bit integers. The accessors report a wrong
 * kind as nothing instead of throwing.
 */
#include "PrylFerry/FerryValue.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

#include <algorithm>

namespace prylferry {

FerryValue FerryValue::fromJson(const nlohmann::json& json)
{
    using Type = nlohmann::json::value_t;
    switch (json.type()) {
    case Type::null:
        return nullptr;
    case Type::boolean:
        return json.get<bool>();
    case Type::number_integer:
    case Type::number_unsigned:
        if (const auto number = platform::jsonInteger<std::int64_t>(json))
            return *number;
        // An unsigned 9223372036854775808, one above the signed maximum, ends here instead of
        // wrapping to a negative number.
        throw FerryJsonError("ferry value: a number beyond the signed 64-bit range");
    case Type::string:
        return json.get<std::string>();
    case Type::array: {
        Array elements;
        elements.reserve(json.size());
        for (const nlohmann::json& element : json)
            elements.push_back(fromJson(element));
        return elements;
    }
    case Type::object: {
        Object members;
        for (const auto& [key, member] : json.items())
            members.emplace(key, fromJson(member));
        return members;
    }
    // The parser decides by spelling, so 1.0 counts as floating-point and is refused although its
    // value is whole.
    case Type::number_float:
        throw FerryJsonError("ferry value: a number that is not whole");
    case Type::binary:
    case Type::discarded:
        break;
    }
    throw FerryJsonError("ferry value: not a JSON value");
}

FerryValue FerryValue::decode(std::span<const std::uint8_t> bytes)
{
    nlohmann::json json;
    try {
        json = platform::parseJsonOrThrow(bytes);
    } catch (const nlohmann::json::exception& error) {
        // Parser errors take the reader's own type here, so a caller of decode handles one
        // exception for bad syntax and bad numbers alike.
        throw FerryJsonError(error.what());
    }
    return fromJson(json);
}

std::optional<std::int64_t> FerryValue::integer() const
{
    if (const auto* number = std::get_if<std::int64_t>(&m_value))
        return *number;
    return std::nullopt;
}

std::optional<bool> FerryValue::boolean() const
{
    if (const auto* truth = std::get_if<bool>(&m_value))
        return *truth;
    return std::nullopt;
}

bool FerryValue::hasKeys(std::initializer_list<std::string_view> keys) const
{
    const Object* members = object();
    // With distinct `keys`, equal counts and every key found leave no room for an extra member:
    // three members against two keys already fail on the count.
    return members && members->size() == keys.size()
        && std::ranges::all_of(keys, [&](std::string_view key) { return members->contains(key); });
}

const FerryValue* FerryValue::member(std::string_view key) const
{
    const Object* members = object();
    if (!members)
        return nullptr;
    const auto found = members->find(key);
    // The pointer refers into this value's own map, so it must not outlive the value. A member
    // holding null still gives a non-null pointer.
    return found == members->end() ? nullptr : &found->second;
}

void to_json(nlohmann::json& json, const FerryValue& value)
{
    if (const auto* members = value.object()) {
        // Starting from an explicit empty object keeps a value without members as {}, not null;
        // the array branch does the same for [].
        json = nlohmann::json::object();
        for (const auto& [key, member] : *members)
            json[key] = member;
    } else if (const auto* elements = value.array()) {
        json = nlohmann::json::array();
        for (const FerryValue& element : *elements)
            json.push_back(element);
    } else if (const auto* text = value.string()) {
        json = *text;
    } else if (const auto number = value.integer()) {
        json = *number;
    } else if (const auto truth = value.boolean()) {
        json = *truth;
    } else {
        json = nullptr;
    }
}

bool samePresence(const FerryValue* first, const FerryValue* second)
{
    // An absent value differs from a present null: nullptr against a pointer to a null value gives
    // false.
    if (!first || !second)
        return !first && !second;
    return *first == *second;
}

} // namespace prylferry
