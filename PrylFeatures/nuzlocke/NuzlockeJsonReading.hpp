#pragma once

#include "Platform/JsonInteger.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading the stored and wire forms of the nuzlocke records. Failures are nlohmann's own exceptions: a
// missing key is out_of_range, a value of the wrong type, an integer outside its field's range or text that
// is not base64 a type_error. Nothing read here is checked against the rules.
namespace prylfeatures::nuzlockejson {

// The members of one JSON object; a member that holds null counts as absent.
class Fields {
public:
    explicit Fields(const nlohmann::json& object);

    const nlohmann::json& at(const char* key) const;
    const nlohmann::json* optional(const char* key) const;

    std::string text(const char* key) const { return at(key).get<std::string>(); }
    bool flag(const char* key) const { return at(key).get<bool>(); }
    std::vector<std::uint8_t> base64(const char* key) const;
    template <typename Integer> Integer integer(const char* key) const
    {
        return platform::getJsonInteger<Integer>(at(key));
    }
    template <typename Value> Value get(const char* key) const { return at(key).get<Value>(); }
    template <typename Value> std::optional<Value> optionalGet(const char* key) const
    {
        const nlohmann::json* value = optional(key);
        return value ? std::optional(value->get<Value>()) : std::nullopt;
    }
    template <typename Integer> std::optional<Integer> optionalInteger(const char* key) const
    {
        const nlohmann::json* value = optional(key);
        return value ? std::optional(platform::getJsonInteger<Integer>(*value)) : std::nullopt;
    }

private:
    const nlohmann::json& m_object;
};

// Writes the member only when the value is present.
template <typename Value>
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<Value>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace prylfeatures::nuzlockejson
