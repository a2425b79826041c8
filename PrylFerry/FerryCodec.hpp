#pragma once

#include "PrylFerry/FerryRegion.hpp"
#include "PrylFerry/FerryValue.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The ferry's codec: the canonical JSON bytes that are sent, journaled and hashed, their digest, and the
// field rules that requests, replies and the journal share.
namespace prylferry::FerryCodec {

// The largest request body, journaled body and reply of every action but quote.
inline constexpr std::size_t maximumBytes = 180224;
// The largest quote reply.
inline constexpr std::size_t maximumQuoteBytes = 524288;
// A save image, and its canonical base64 text.
inline constexpr std::size_t imageBytes = 131072;
inline constexpr std::size_t imageTextLength = 174764;
// The largest save counter, an unsigned 32-bit value.
inline constexpr std::int64_t counterLimit = 4294967295;

// Canonical JSON (keys sorted, slashes not escaped, no whitespace) of any value convertible to JSON.
std::vector<std::uint8_t> encode(const nlohmann::json& value);
// SHA-256 as 64 lowercase hexadecimal digits.
std::string digest(std::span<const std::uint8_t> bytes);
// 1 to 64 bytes, each an ASCII letter, digit, "-", "." or "_": accounts, characters and travel policies.
bool identifier(std::string_view text);
// Present, exactly `digits` bytes, each "0"-"9" or "a"-"f".
bool hex(const std::string* text, std::size_t digits);
// A save head: exactly "rom", "campaign", "lineage", "revision", "digest", "counter". Throws
// invalidRequest.
void head(const FerryValue* value);
// A travel intent of `profile`; gives its destination. Throws invalidRequest.
FerryRegion intent(const FerryValue* value, std::string_view profile);
// Exactly "operation" and "digest". Throws invalidRequest.
void initialization(const FerryValue* value);
// The bytes of one save image written as canonical base64. Throws invalidResponse.
std::vector<std::uint8_t> image(const FerryValue* value);
// The digest of an intent's canonical JSON.
std::string intentDigest(const FerryValue& intent);

} // namespace prylferry::FerryCodec
