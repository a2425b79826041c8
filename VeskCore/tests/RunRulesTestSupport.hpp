#pragma once

// Run-rules layers and Pokémon records for the nuzlocke tests.

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/PokemonIdentity.hpp"

#include <cstdint>

namespace veskcore::testing {

struct PokemonSpec {
    std::uint32_t personality = 0x12345678;
    std::uint32_t trainer = 0x0BADF00D;
    std::uint16_t species = 25;
    std::uint16_t hp = 20;
    std::uint8_t level = 5;
    std::uint8_t nickname = 0xBB;
    std::uint8_t flags = 0x02; // has species
};

// A party record with its secured data encrypted and checksummed as the game keeps it.
PokemonRecord pokemonRecord(const PokemonSpec& spec);

// A freshly attached layer of the given game under the handle's current generation.
NuzlockeLayer& hangRunRulesLayer(VeskCore* handle, RunRulesGame game = RunRulesGame::fireRed);

} // namespace veskcore::testing
