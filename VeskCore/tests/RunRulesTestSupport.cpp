/*
 * Builds party records byte by byte from a small spec and puts a fresh run-rules layer on a
 * handle. The secured words are filled and summed in plain form and only then XORed with the key,
 * so the checksum matches the decrypted data.
 */
#include "VeskCore/tests/RunRulesTestSupport.hpp"

namespace veskcore::testing {

namespace {

void putRecordWord(PokemonRecord& record, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Where the growth substructure sits for each personality mod 24, as the game orders them.
constexpr std::array<std::uint8_t, 24> testGrowthPosition {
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

} // namespace

PokemonRecord pokemonRecord(const PokemonSpec& spec)
{
    PokemonRecord record {};
    putRecordWord(record, 0, spec.personality);
    putRecordWord(record, 4, spec.trainer);
    record[8] = spec.nickname;
    record[19] = spec.flags;
    std::array<std::uint32_t, 12> secured {};
    // A substructure is three words. Personality 0x100 is 256, 256 % 24 is 16 and the table gives
    // 2, so growth starts at word 6 and the move lands in word 9. With growth at word 9 the move
    // wraps to word 0.
    const std::size_t growth = testGrowthPosition[spec.personality % 24] * 3;
    secured[growth] = spec.species | 0x00110000U; // species, then a held item
    secured[growth + 1] = 1000U * spec.level; // experience
    secured[(growth + 3) % 12] = 0x00330021; // a move in another substructure
    std::uint16_t sum = 0;
    for (std::uint32_t word : secured) {
        sum = static_cast<std::uint16_t>(sum + (word & 0xFFFF) + (word >> 16));
    }
    record[28] = static_cast<std::uint8_t>(sum);
    record[29] = static_cast<std::uint8_t>(sum >> 8);
    for (std::size_t i = 0; i < secured.size(); ++i) {
        putRecordWord(record, 32 + 4 * i, secured[i] ^ spec.personality ^ spec.trainer);
    }
    record[84] = spec.level;
    record[pokemonMailOffset] = 0xFF;
    record[pokemonHPOffset] = static_cast<std::uint8_t>(spec.hp);
    record[pokemonHPOffset + 1] = static_cast<std::uint8_t>(spec.hp >> 8);
    return record;
}

// The handle owns the layer, so the reference dies with it. The generation is copied once, here,
// so hang the layer after any reset.
NuzlockeLayer& hangRunRulesLayer(VeskCore* handle, RunRulesGame game)
{
    handle->nuzlocke = std::make_unique<NuzlockeLayer>();
    handle->nuzlocke->game = game;
    handle->nuzlocke->generation = handle->packet.generation;
    return *handle->nuzlocke;
}

} // namespace veskcore::testing
