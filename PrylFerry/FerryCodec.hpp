#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The ferry's codec: the canonical JSON bytes that are sent, journaled and hashed, their digest, and the
// identifier rule of every ferry record.
namespace prylferry::FerryCodec {

// Canonical JSON (keys sorted, slashes not escaped, no whitespace) of any value convertible to JSON.
std::vector<std::uint8_t> encode(const nlohmann::json& value);
// SHA-256 as 64 lowercase hexadecimal digits.
std::string digest(std::span<const std::uint8_t> bytes);
// 1 to 64 bytes, each an ASCII letter, digit, "-", "." or "_": accounts, characters and travel policies.
bool identifier(std::string_view text);

} // namespace prylferry::FerryCodec
