#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Well-formed service documents that tests change one field at a time to reach each rule.
namespace prylservices::samples {

using Json = nlohmann::json;

inline constexpr const char* kantoROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
inline constexpr const char* radicalROM = "964f951a0fdaf209e4ea1344883ef0d557bb3a80";
inline constexpr const char* characterID = "0123456789abcdef0123456789abcdef";

// The tests' wall clock.
inline constexpr std::int64_t nowSeconds = 1800000000;
inline const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(nowSeconds));

Json leader(std::int64_t rank, std::int64_t value, const std::string& username = "leader");
Json worldActivity();
// An initialized, non-nuzlocke kanto character.
Json gameProfile(const std::string& id = characterID, const std::string& username = "red");
// A nuzlocke character on a replacement region whose run has ended.
Json endedNuzlockeProfile();
Json migrationObedience(const std::string& profile, const std::string& rom, std::int64_t regionRevision);
Json capabilities();

std::vector<std::uint8_t> bytes(const Json& document);
std::vector<std::uint8_t> bytes(const std::string& text);

} // namespace prylservices::samples
