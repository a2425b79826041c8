#pragma once

#include "PrylRegionalPolicy/RegionalManifest.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Saves, requests and well-formed manifest replies that tests and fuzz targets vary one member at a time.
namespace prylregionalpolicy::fixtures {

inline const std::string account = "account-1";
inline const std::string profile = "player-a";
inline const std::string nonce = "0123456789abcdef0123456789abcdef";
inline const std::string bearerToken = "manifest-token-0123456789";

std::string hex(char digit, std::size_t count);
// The digest of `bearerToken`, which replies name.
std::string credentialDigest();

RegionalSaveBinding save(std::string_view rom = RegionalGeography::kantoROM, std::int64_t revision = 3,
    std::uint32_t counter = 41);
RegionalManifestRequest request(const RegionalSaveBinding& bound = save());
RegionalManifestRequest geographyRequest();

// The service's receipt of `bound`, an online checkpoint that follows the revision before it.
nlohmann::json receipt(const RegionalSaveBinding& bound);
nlohmann::json holding(std::string_view location, char instance, bool traveler = true);
// A sealed reply to `asked` holding `holdings` (a JSON array), with a geography when it asks for one.
nlohmann::json reply(const RegionalManifestRequest& asked, nlohmann::json holdings = nlohmann::json::array());
// Recomputes both digests of a reply, so that a change of any other member reaches the decoder's checks.
void seal(nlohmann::json& reply);
// Recomputes only the digest over the whole reply.
void sealManifestDigest(nlohmann::json& reply);
std::vector<std::uint8_t> body(const nlohmann::json& reply);

} // namespace prylregionalpolicy::fixtures
