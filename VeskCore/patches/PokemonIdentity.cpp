/*
 * Derives a stable key for a Pokémon by hashing nine bytes: the first eight of its record and a
 * Shedinja marker. For a raw record the species is decrypted and verified first, since it decides
 * the marker. A ready-made identity goes straight to the same hash, so both routes give equal keys
 * for equal bytes.
 */
#include "VeskCore/patches/PokemonIdentity.hpp"

#include "Platform/Digest.hpp"

namespace veskcore {

namespace {

constexpr std::uint16_t shedinja = 303;
constexpr std::size_t securedOffset = 32;
constexpr std::size_t checksumOffset = 28;
constexpr std::size_t substructureSize = 12;

// Where the growth substructure (which begins with the species) sits, by personality mod 24.
constexpr std::array<std::uint8_t, 24> growthPosition {
    0,
    0,
    0,
    0,
    0,
    0,
    1,
    1,
    2,
    3,
    2,
    3,
    1,
    1,
    2,
    3,
    2,
    3,
    1,
    1,
    2,
    3,
    2,
    3,
};

std::uint32_t recordWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8
        | static_cast<std::uint32_t>(bytes[offset + 2]) << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

} // namespace

std::optional<std::uint16_t> nuz_encrypted_species(std::span<const std::uint8_t, boxedRecordSize> record)
{
    const std::uint8_t flags = record[pokemonFlagsOffset];
    if ((flags & 0x02) == 0 || (flags & 0x01) != 0) {
        return std::nullopt;
    }
    const std::uint32_t personality = recordWord(record, 0);
    const std::uint32_t trainer = recordWord(record, 4);
    // Personality XOR trainer id is the key for all twelve secured words.
    const std::uint32_t mask = personality ^ trainer;
    std::array<std::uint32_t, 12> secured {};
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < secured.size(); ++i) {
        secured[i] = recordWord(record, securedOffset + 4 * i) ^ mask;
        // Adds both halves of each decrypted word, wrapping at 16 bits as the stored checksum
        // does.
        sum = static_cast<std::uint16_t>(sum + (secured[i] & 0xFFFF) + (secured[i] >> 16));
    }
    const auto checksum
        = static_cast<std::uint16_t>(record[checksumOffset] | record[checksumOffset + 1] << 8);
    if (sum != checksum) {
        return std::nullopt;
    }
    // Personality 30 gives 30 % 24 = 6, position 1, so the species is the low half of word 1 * 12
    // / 4 = 3.
    return static_cast<std::uint16_t>(
        secured[growthPosition[personality % 24] * substructureSize / 4] & 0xFFFF);
}

IdentityKey identityKeyOf(std::span<const std::uint8_t, boxedRecordSize> record, bool shedinjaSpecies)
{
    std::array<std::uint8_t, deadIdentitySize> identity {};
    for (std::size_t i = 0; i < 8; ++i) {
        identity[i] = record[i];
    }
    // Keeps a Shedinja apart from another Pokémon with the same personality and trainer id.
    identity[8] = shedinjaSpecies ? 1 : 0;
    return platform::sha1(identity);
}

bool nuz_key(std::span<const std::uint8_t, boxedRecordSize> record, IdentityKey& key)
{
    const std::optional<std::uint16_t> species = nuz_encrypted_species(record);
    // On refusal the caller's key stays as it was.
    if (!species || *species == 0 || *species > lastSpeciesNumber) {
        return false;
    }
    key = identityKeyOf(record, *species == shedinja);
    return true;
}

bool identityKey(std::span<const std::uint8_t, deadIdentitySize> identity, IdentityKey& key)
{
    // Other marker values would hash to keys that no record can produce.
    if (identity[8] > 1) {
        return false;
    }
    key = platform::sha1(identity);
    return true;
}

} // namespace veskcore
