#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The journals' codec: the canonical JSON bytes over which every journal digest is taken, the digest
// itself, and the two form tests of the journal's identifiers.
namespace pryltradestorage::JournalCodec {

std::vector<std::uint8_t> encode(const nlohmann::json& value);
// Whether `bytes` are `encode(value)`; not when the value has no canonical text.
bool isEncoding(std::span<const std::uint8_t> bytes, const nlohmann::json& value);
// SHA-256 as 64 lowercase hexadecimal digits.
std::string digest(std::span<const std::uint8_t> bytes);
// 1 to `limit` bytes, each an ASCII letter, digit, "-", "." or "_".
bool identifier(std::string_view text, std::size_t limit);
// Exactly `count` bytes of 0-9 and a-f.
bool hex(std::string_view text, std::size_t count);
// A byte string as JSON: standard Base64 text with padding.
nlohmann::json base64Json(std::span<const std::uint8_t> bytes);
// The bytes of such a text; anything else fails with a JSON error.
std::vector<std::uint8_t> bytesFromBase64Json(const nlohmann::json& text);
// The same, also failing for a text that is not `base64Json` of its bytes: one whose padded last group
// carries bits no byte fills.
std::vector<std::uint8_t> bytesFromCanonicalBase64Json(const nlohmann::json& text);
std::vector<std::uint8_t> bytesFromCanonicalBase64(std::string_view text);
// Fails with a JSON error unless `value` is an object of exactly `count` members. A trade record's decoders
// ask this of every object, with the members they read, so that one no writer writes is refused.
void requireMembers(const nlohmann::json& value, std::size_t count);
// Whether the two values have one canonical text; not when either has none.
bool sameCanonicalText(const nlohmann::json& read, const nlohmann::json& written);

} // namespace pryltradestorage::JournalCodec
