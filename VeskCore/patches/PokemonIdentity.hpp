#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace veskcore {

constexpr std::size_t pokemonRecordSize = 100;
constexpr std::size_t boxedRecordSize = 80;
constexpr std::size_t deadIdentitySize = 9;
// Species numbers of real Pokémon run from 1 to this.
constexpr std::uint16_t lastSpeciesNumber = 411;

using PokemonRecord = std::array<std::uint8_t, pokemonRecordSize>;
// The SHA-1 of a Pokémon's dead identity: personality, original trainer id, and 1 for a Shedinja.
using IdentityKey = std::array<std::uint8_t, 20>;

// Offsets into a Pokémon record.
constexpr std::size_t pokemonFlagsOffset = 19;
constexpr std::size_t pokemonMailOffset = 85;
constexpr std::size_t pokemonHPOffset = 86;

// The species of an encrypted record whose flags and checksum hold; nothing otherwise.
std::optional<std::uint16_t> nuz_encrypted_species(std::span<const std::uint8_t, boxedRecordSize> record);
// The key of a record's personality and trainer id, with the Shedinja byte given.
IdentityKey identityKeyOf(std::span<const std::uint8_t, boxedRecordSize> record, bool shedinjaSpecies);

// The key of a boxed or party record (its first 80 bytes), or false when the record is not a valid
// Pokémon: no species, a bad egg, a wrong checksum or a species outside 1 to 411.
bool nuz_key(std::span<const std::uint8_t, boxedRecordSize> record, IdentityKey& key);

// The key of a 9-byte dead identity; false when its last byte is neither 0 nor 1.
bool identityKey(std::span<const std::uint8_t, deadIdentitySize> identity, IdentityKey& key);

} // namespace veskcore
