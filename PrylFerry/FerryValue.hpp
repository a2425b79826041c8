#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prylferry {

// A body that is not JSON, or JSON that holds a number other than a signed 64-bit integer. It is the
// reader's own failure, never a FerryError: callers treat any failure as a refused body.
class FerryJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON value every ferry payload, reply result and journal entry is written in. It has no
// floating-point case: the ferry's numbers are all whole.
class FerryValue {
public:
    using Object = std::map<std::string, FerryValue, std::less<>>;
    using Array = std::vector<FerryValue>;

    FerryValue() = default;
    FerryValue(std::nullptr_t) { }
    FerryValue(Object members)
        : m_value(std::move(members))
    {
    }
    FerryValue(Array elements)
        : m_value(std::move(elements))
    {
    }
    FerryValue(std::string text)
        : m_value(std::move(text))
    {
    }
    FerryValue(const char* text)
        : m_value(std::string(text))
    {
    }
    FerryValue(std::int64_t number)
        : m_value(number)
    {
    }
    FerryValue(int number)
        : m_value(std::int64_t { number })
    {
    }
    FerryValue(bool truth)
        : m_value(truth)
    {
    }

    // One JSON value, checked as it is converted; throws FerryJsonError for a number that is not a signed
    // 64-bit integer and for binary values.
    static FerryValue fromJson(const nlohmann::json& json);
    // Parses exactly one JSON value from the bytes; throws FerryJsonError.
    static FerryValue decode(std::span<const std::uint8_t> bytes);

    const Object* object() const { return std::get_if<Object>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    std::optional<std::int64_t> integer() const;
    std::optional<bool> boolean() const;
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_value); }

    // An object whose keys are exactly `keys`.
    bool hasKeys(std::initializer_list<std::string_view> keys) const;

    // The member under `key` when this is an object that has it; nothing otherwise.
    const FerryValue* member(std::string_view key) const;

    bool operator==(const FerryValue&) const = default;

private:
    std::variant<std::nullptr_t, Object, Array, std::string, std::int64_t, bool> m_value;
};

void to_json(nlohmann::json& json, const FerryValue& value);

// Same presence: both absent, or both present and equal.
bool samePresence(const FerryValue* first, const FerryValue* second);

} // namespace prylferry
