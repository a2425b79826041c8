#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylregionalpolicy {

// The strict reader of the service's regional documents. It yields only what the canonical writer writes
// back byte for byte: objects, arrays, printable ASCII text without escapes, non-negative 64-bit integers,
// booleans and null, in a document of bounded size, depth, array length and string length. Every refusal
// is RegionalManifestError::invalidManifest. A reader is made for one document and read once.
class RegionalJSON {
public:
    // The largest document, the regional manifest's own limit.
    static constexpr std::size_t maximumBytes = 131'072;
    static constexpr int maximumDepth = 4;
    static constexpr std::size_t maximumElements = 426;
    static constexpr std::size_t maximumStringBytes = 128;

    explicit RegionalJSON(std::span<const std::uint8_t> bytes);

    // The top-level object; nothing but whitespace may follow it.
    nlohmann::json decode();

    // Typed members of a decoded object. A missing member or one of another kind is invalidManifest;
    // `object` also refuses a member whose set of keys is not exactly `keys`, and `number` never reads a
    // boolean.
    static const nlohmann::json& object(
        const nlohmann::json& container, std::string_view key, std::initializer_list<std::string_view> keys);
    static const std::string& text(const nlohmann::json& container, std::string_view key);
    static std::int64_t number(const nlohmann::json& container, std::string_view key);
    static bool boolean(const nlohmann::json& container, std::string_view key);
    // Whether `container` is an object whose keys are exactly `keys`.
    static bool hasExactly(const nlohmann::json& container, std::span<const std::string_view> keys);

private:
    nlohmann::json value(int depth);
    std::string string();
    nlohmann::json object(int depth);
    nlohmann::json array(int depth);
    nlohmann::json integer();
    nlohmann::json literal(nlohmann::json result, std::size_t length);
    void skipWhitespace();
    bool startsWith(std::string_view literal) const;

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

} // namespace prylregionalpolicy
