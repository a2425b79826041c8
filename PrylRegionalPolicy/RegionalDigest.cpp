/*
 * Forwards SHA-256 and canonical JSON to the platform layer and hexadecimal decoding to the shared
 * hex reader, turning text that does not decode into invalidManifest.
 */
#include "PrylRegionalPolicy/RegionalDigest.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylServices/HexText.hpp"

namespace prylregionalpolicy {

std::string RegionalDigest::sha256(std::span<const std::uint8_t> bytes)
{
    return platform::sha256Hex(bytes);
}

std::vector<std::uint8_t> RegionalDigest::canonical(const nlohmann::json& value)
{
    const std::string text = platform::canonicalJson(value);
    return { text.begin(), text.end() };
}

std::vector<std::uint8_t> RegionalDigest::bytes(std::string_view text)
{
    // Halving rounds down, 3 digits to 1 byte, so evenness is demanded separately below.
    std::optional<std::vector<std::uint8_t>> bytes = prylservices::lowercaseHexBytes(text, text.size() / 2);
    require(bytes.has_value() && text.size() % 2 == 0, invalidManifest);
    return std::move(*bytes);
}

} // namespace prylregionalpolicy
