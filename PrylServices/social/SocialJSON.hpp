#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylservices::social {

// One JSON value of the social exchange: an object, array, text, signed 64-bit integer, Boolean or null.
// Fractions and integers beyond 64 signed bits have no place in it. Equality is structural.
class SocialJSON {
public:
    using Object = std::map<std::string, SocialJSON>;
    using Array = std::vector<SocialJSON>;
    enum class Kind { object, array, string, integer, boolean, null };

    SocialJSON(std::nullptr_t = nullptr) { }
    SocialJSON(std::string text);
    SocialJSON(const char* text);
    SocialJSON(std::int64_t number);
    SocialJSON(int number);
    SocialJSON(bool value);
    static SocialJSON object(const Object& members);
    static SocialJSON array(const Array& elements);

    // The one value of a whole document. The parser's errors pass on; a number that is not a whole
    // number in signed 64 bits fails the document with std::domain_error.
    static SocialJSON parse(std::span<const std::uint8_t> bytes);

    Kind kind() const;
    // The member under `key` of an object; null when it is absent or this is no object.
    SocialJSON operator[](std::string_view key) const;
    std::optional<std::string> string() const;
    std::optional<std::int64_t> integer() const;
    // The elements of an array; empty for any other value.
    Array array() const;
    // The members of an object; empty for any other value.
    Object members() const;

    // Compact JSON, keys in byte order, "/" unescaped; text that is not UTF-8 fails in the writer.
    std::string dump() const;
    const nlohmann::json& json() const { return value_; }
    // The value read as a record that nlohmann can read.
    template <typename Record> Record decode() const { return value_.get<Record>(); }

    bool operator==(const SocialJSON& other) const { return value_ == other.value_; }

private:
    friend void from_json(const nlohmann::json& json, SocialJSON& value);
    explicit SocialJSON(nlohmann::json value, int);
    // Every integer is held signed, so that equal numbers compare equal.
    static nlohmann::json checked(const nlohmann::json& value);

    nlohmann::json value_;
};

// The value as plain JSON, and back; the reading fails as parse() does.
void to_json(nlohmann::json& json, const SocialJSON& value);
void from_json(const nlohmann::json& json, SocialJSON& value);

} // namespace prylservices::social
