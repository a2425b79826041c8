#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

// A JSON value read as an Integer only when it is a JSON integer that Integer holds. nlohmann's own
// get<Integer>() takes a float, a boolean or a value out of range and converts it silently (a float
// beyond the range is undefined behaviour); outside input is read through this instead. A float is never
// an integer here, not even 2.0: every writer of ours writes integers without a fraction.
template <std::integral Integer, typename Json>
requires(!std::same_as<Integer, bool>) std::optional<Integer> jsonInteger(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.template get<std::uint64_t>();
        if (std::in_range<Integer>(number))
            return static_cast<Integer>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.template get<std::int64_t>();
        if (std::in_range<Integer>(number))
            return static_cast<Integer>(number);
    }
    return std::nullopt;
}

// The same, throwing `error` when the value is not such an integer.
template <std::integral Integer, typename Json, typename Error>
requires(!std::same_as<Integer, bool>) Integer jsonInteger(const Json& value, const Error& error)
{
    if (const auto number = jsonInteger<Integer>(value))
        return *number;
    throw error;
}

// The same for decoders that let nlohmann report a malformed field: a drop-in for value.get<Integer>() that
// throws the type_error get<Integer>() throws for a value of the wrong type.
template <std::integral Integer, typename Json>
requires(!std::same_as<Integer, bool>) Integer getJsonInteger(const Json& value)
{
    if (const auto number = jsonInteger<Integer>(value))
        return *number;
    throw Json::type_error::create(302, "number is not an integer of the field's range", &value);
}

} // namespace platform
