#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Typed reading of the service's JSON replies. Readers are strict about JSON types (an integer is never
// read from a float or a string) and name the key that broke, so a refused reply says where it failed.
namespace prylservices {

class WireDecodeError : public std::exception {
public:
    enum class Case { notJson, notObject, missingKey, wrongType, outOfRange, unknownValue };

    WireDecodeError(Case errorCase, std::string key);

    Case errorCase() const { return case_; }
    const std::string& key() const { return key_; }
    const char* what() const noexcept override { return text_.c_str(); }
    bool operator==(const WireDecodeError& other) const { return case_ == other.case_ && key_ == other.key_; }

    static std::string message(Case errorCase);

private:
    Case case_;
    std::string key_;
    std::string text_;
};

namespace wirejson {

using Json = nlohmann::json;

// Parses one JSON document; anything after it but whitespace is refused.
Json parse(std::span<const std::uint8_t> bytes);
Json parse(std::string_view text);

// The value must be a JSON object.
const Json& object(const Json& value, std::string_view key);

std::string asText(const Json& value, std::string_view key);
bool asBool(const Json& value, std::string_view key);
std::int64_t asInt64(const Json& value, std::string_view key);
std::uint64_t asUInt64(const Json& value, std::string_view key);
std::uint32_t asUInt32(const Json& value, std::string_view key);
std::uint8_t asUInt8(const Json& value, std::string_view key);

// A required key: missing or null fails.
template <typename Read> auto required(const Json& container, std::string_view key, Read read)
{
    const auto& holder = object(container, key);
    auto found = holder.find(key);
    if (found == holder.end() || found->is_null())
        throw WireDecodeError(WireDecodeError::Case::missingKey, std::string(key));
    return read(*found, key);
}

// An optional key: missing or null is absent.
template <typename Read>
auto optional(const Json& container, std::string_view key, Read read)
    -> std::optional<std::decay_t<decltype(read(container, key))>>
{
    const auto& holder = object(container, key);
    auto found = holder.find(key);
    if (found == holder.end() || found->is_null())
        return std::nullopt;
    return read(*found, key);
}

// A reader of a JSON array whose elements are read with `element`.
template <typename Read> auto arrayOf(Read element)
{
    return [element](const Json& value, std::string_view key) {
        if (!value.is_array())
            throw WireDecodeError(WireDecodeError::Case::wrongType, std::string(key));
        std::vector<std::decay_t<decltype(element(value, key))>> items;
        items.reserve(value.size());
        for (const auto& item : value)
            items.push_back(element(item, key));
        return items;
    };
}

// A request body as the service's own JSON writer writes it: compact, keys sorted, every "/" escaped.
// Throws nlohmann::json::type_error for text that is not valid UTF-8.
std::string slashEscapedText(const Json& value);

// Writes an optional value only when present.
template <typename T> void put(Json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace wirejson
} // namespace prylservices
