/*
 * Chooses the species of trainer Pokémon while the game creates them, then gives them moves from
 * their own learnsets. The creation hook turns the record address into a party slot, tries the
 * rival rule first and falls back to a pick hashed from seed, opponents and slot. The field hook
 * keeps the trainer data's moves from being set, and the moves step later fills that gap from the
 * new species and level. All three hooks do nothing special until the randomizer has marked the
 * handle as randomized. Picks are recomputed rather than stored, so a repeated battle gets the
 * same party.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/Evolutions.hpp"
#include "VeskCore/patches/NuzlockeRandomizer.hpp"
#include "VeskCore/patches/RandomGenerator.hpp"

#include <algorithm>
#include <vector>

namespace veskcore {

namespace {

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15;
constexpr std::uint32_t fnvPrime = 16777619;
constexpr std::uint32_t trainerBattleFlag = 0x8;
constexpr std::uint16_t thumbReturn = 0x4770;
constexpr std::uint32_t enemyPartyBytes = 600;
constexpr std::uint32_t evolutionTable = 0x097CD9B0;
// Sixteen entries of 8 bytes make the 128-byte stride used to find a species in the evolution
// table.
constexpr std::uint32_t evolutionsPerSpecies = 16;
// Bounds the walk through the table, so evolutions that lead back to each other cannot loop
// forever.
constexpr std::uint32_t maximumEvolutionRounds = 8;
constexpr std::size_t maximumTrainerLearnsetEntries = 127;
constexpr std::size_t recordMoves = 44;
constexpr std::size_t recordPP = 52;
constexpr std::size_t recordLevel = 84;

// The original starter line each Radical Red rival position begins with, and the new starter it takes.
struct RivalLine {
    std::uint16_t base;
    std::uint8_t choice;
};
// Indexed by rival position: position 0 had the line starting at species 7 and now takes
// starters[1].
constexpr std::array<RivalLine, 3> nzr_rr_rival_lines { { { 7, 1 }, { 1, 0 }, { 4, 2 } } };

std::uint64_t seedWord(const std::array<std::uint8_t, 32>& seed, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= static_cast<std::uint64_t>(seed[offset + i]) << (8 * i);
    }
    return value;
}

bool inPool(const HackProfile& profile, std::uint16_t species)
{
    return std::ranges::find(profile.speciesPool, species) != profile.speciesPool.end();
}

template <typename Value> std::optional<Value> cartridgeValue(VeskCore& handle, std::uint32_t address)
{
    Value value {};
    if (vesk_core_read_memory(&handle, address, &value, sizeof value) != VESK_RESULT_OK) {
        return std::nullopt;
    }
    return value;
}

bool inRom(const VeskCore& handle, std::uint32_t address, std::uint32_t size)
{
    // The lower bound is tested first, so the subtraction cannot wrap below the ROM base.
    return address >= romBase && address - romBase + size <= handle.rom_size;
}

// The rival position of a Radical Red trainer id, if it is a rival.
std::optional<std::uint32_t> rivalPosition(std::uint16_t trainer)
{
    // Ids run in threes, one per starter line, and the remainder gives the position: 327 is
    // position 1, and 430 is (430 - 426) % 3 = 1 as well.
    if (trainer >= 326 && trainer <= 334) {
        return (trainer - 326U) % 3;
    }
    if (trainer >= 426 && trainer <= 437) {
        return (trainer - 426U) % 3;
    }
    if (trainer >= 739 && trainer <= 741) {
        return trainer - 739U;
    }
    return std::nullopt;
}

struct Evolution {
    std::uint16_t method, parameter, target;
};

// Whether the return address lies in one of the profile's trainer-party callers, in a randomized trainer
// battle.
bool trainerPartyCall(const runrules::HookRun& run)
{
    const HackProfile& profile = *run.layer.profile;
    if (run.handle.randomizer.randomized != 1 || (run.flags & trainerBattleFlag) == 0) {
        return false;
    }
    // Bit 0 of a return address marks Thumb state and is not part of the location.
    const std::uint32_t caller = run.reg(ARM_LR) & ~1U;
    // The count is also held to the array's size; each range includes its start and excludes its
    // end.
    for (std::uint32_t range = 0; range < profile.trainerRangeCount && range < profile.trainerRanges.size();
         ++range) {
        if (caller >= profile.trainerRanges[range][0] && caller < profile.trainerRanges[range][1]) {
            return true;
        }
    }
    return false;
}

} // namespace

std::uint16_t nzr_trainer_species(const VeskCore& handle, const HackProfile& profile, std::uint16_t opponentA,
    std::uint16_t opponentB, std::uint32_t slot)
{
    const auto& seed = handle.randomizer.seed;
    const auto n = static_cast<std::uint32_t>(profile.speciesPool.size());
    // Stops here because the remainders below would divide by zero.
    if (n == 0) {
        return 0;
    }
    // Opponents and slot sit in separate bit fields, so swapping the opponents or moving to
    // another slot starts from a different state.
    std::uint64_t state = (seedWord(seed, 0) ^ seedWord(seed, 16))
        ^ ((static_cast<std::uint64_t>(opponentA) << 32 | static_cast<std::uint64_t>(opponentB) << 16 | slot)
            * golden);
    // Values below 2^32 mod n are drawn again so that the remainder favors no pool entry. With n =
    // 400 the threshold is 96, which leaves 4294967200 values, an exact multiple of 400.
    const auto threshold = static_cast<std::uint32_t>((std::uint64_t { 1 } << 32) % n);
    for (;;) {
        state += golden;
        std::uint64_t z = state;
        z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9;
        z = (z ^ z >> 27) * 0x94D049BB133111EB;
        z ^= z >> 31;
        const auto value = static_cast<std::uint32_t>(z >> 32);
        if (value >= threshold) {
            return profile.speciesPool[value % n];
        }
    }
}

// Returning 0 tells the caller to use the ordinary trainer pick. Otherwise the result is the new
// starter, evolved as far as the level and the original Pokémon's stage permit.
std::uint16_t nzr_rr_rival_species(VeskCore& handle, const HackProfile& profile, std::uint16_t trainer,
    std::uint32_t slot, std::uint16_t species, std::uint32_t level)
{
    const std::optional<std::uint32_t> position = rivalPosition(trainer);
    if (profile.game != RunRulesGame::radicalRed || level < 1 || level > 100
        || handle.randomizer.randomized != 1 || !position) {
        return 0;
    }
    const RivalLine& line = nzr_rr_rival_lines[*position];
    std::uint32_t stage = 0;
    // For ids 326 to 328 slot 0 counts as the starter whatever its species, at stage 0. Later
    // rivals are recognized by species: for trainer 430 the line starts at 1, so species 3 is
    // stage 2 and follows starters[0].
    if (trainer <= 328) {
        if (slot != 0) {
            return 0;
        }
    } else if (species < line.base || species > line.base + 2) {
        return 0;
    } else {
        stage = species - line.base;
    }
    const std::uint16_t start = handle.randomizer.starters[line.choice];
    if (!inPool(profile, start)) {
        return 0;
    }
    // An early, unevolved starter needs no look at the evolution table.
    if (level <= 5 && stage == 0) {
        return start;
    }
    const std::uint32_t seedFnv = seedHash(handle.randomizer.seed, {});
    std::uint16_t current = start;
    std::uint32_t otherSteps = 0;
    for (std::uint32_t round = 0; round < maximumEvolutionRounds; ++round) {
        std::vector<Evolution> choices;
        for (std::uint32_t i = 0; i < evolutionsPerSpecies; ++i) {
            const std::uint32_t at = evolutionTable + 128 * current + 8 * i;
            const auto method = cartridgeValue<std::uint16_t>(handle, at);
            const auto parameter = cartridgeValue<std::uint16_t>(handle, at + 2);
            const auto target = cartridgeValue<std::uint16_t>(handle, at + 4);
            // Unreadable entries, methods outside the accepted set, and targets equal to the
            // current species or outside the pool are passed over.
            if (method && parameter && target && *method >= 1 && *method <= 15 && *method != 14
                && *target != current && inPool(profile, *target)) {
                choices.push_back({ *method, *parameter, *target });
            }
        }
        if (choices.empty()) {
            return current;
        }
        // The pick depends on the starter, the seed and the current species but not on the level,
        // so a rival met again at a higher level continues along the same branch.
        const std::uint32_t pick = ((((start ^ seedFnv) * fnvPrime) ^ current) * fnvPrime)
            % static_cast<std::uint32_t>(choices.size());
        const Evolution& evolution = choices[pick];
        // Level evolutions need the level they ask for and cost nothing. Other methods have no
        // level to compare, so the original stage limits them: at stage 2 the walk takes at most
        // two.
        if (levelEvolution(evolution.method)) {
            if (evolution.parameter < 1 || evolution.parameter > 100 || evolution.parameter > level) {
                return current;
            }
        } else if (otherSteps < stage) {
            ++otherSteps;
        } else {
            return current;
        }
        current = evolution.target;
    }
    // Reached when all rounds ended in an evolution; the walk's result is dropped in favor of the
    // unevolved starter.
    return start;
}

namespace runrules {

void nzr_trainer_field(const HookRun& run, CheatHook& hook, const RunRuleHookSlot& slot)
{
    // Set first so that calls for other fields or records run the expected instruction.
    hook.setInstructionToExecute(slot.expected);
    const std::uint32_t field = run.reg(1);
    const std::uint32_t record = run.reg(0);
    const std::uint32_t enemy = run.addresses.enemyParty;
    if (trainerPartyCall(run) && field >= 13 && field <= 20 && record >= enemy
        && record < enemy + enemyPartyBytes) {
        hook.setInstructionToExecute(thumbReturn); // the trainer data's moves and PP stay unset
    }
}

void nzr_trainer_created(const HookRun& run)
{
    const HackProfile& profile = *run.layer.profile;
    const std::uint32_t record = run.reg(0);
    const std::uint32_t enemy = run.addresses.enemyParty;
    // The address must be the start of a record, not a place inside one: enemy + 200 is slot 2,
    // enemy + 210 is refused.
    if (!trainerPartyCall(run) || record < enemy || record >= enemy + enemyPartyBytes
        || (record - enemy) % pokemonRecordSize != 0) {
        return;
    }
    const auto opponentA = readGame<std::uint16_t>(run.handle, profile.opponents[0]);
    const auto opponentB = readGame<std::uint16_t>(run.handle, profile.opponents[1]);
    if (!opponentA || !opponentB) {
        return;
    }
    const std::uint32_t slot = (record - enemy) / pokemonRecordSize;
    // On entry r1 holds the original species and r2 the level; the rival rule needs both, so it
    // runs before r1 is replaced.
    std::uint16_t species = nzr_rr_rival_species(
        run.handle, profile, *opponentA, slot, static_cast<std::uint16_t>(run.reg(1)), run.reg(2));
    if (species == 0) {
        species = nzr_trainer_species(run.handle, profile, *opponentA, *opponentB, slot);
    }
    run.setReg(1, species);
}

void nzr_trainer_moves(const HookRun& run)
{
    const HackProfile& profile = *run.layer.profile;
    if (profile.trainerMoves == 0 || run.handle.randomizer.randomized != 1 || profile.recordLayout != 2
        || profile.learnsetFormat != 2) {
        return;
    }
    for (std::uint32_t slot = 0; slot < 6; ++slot) {
        const std::uint32_t record
            = run.addresses.enemyParty + static_cast<std::uint32_t>(pokemonRecordSize) * slot;
        const std::optional<PokemonRecord> pokemon = readPokemon(run.handle, record);
        // Flag bit 1 must be set and bit 2 clear, which passes over unused party slots.
        if (!pokemon || ((*pokemon)[pokemonFlagsOffset] & 0x06) != 0x02) {
            continue;
        }
        // Species is read as plain bytes here, without the decryption that nuz_encrypted_species
        // performs.
        const auto species = static_cast<std::uint16_t>((*pokemon)[32] | (*pokemon)[33] << 8);
        const std::uint8_t level = (*pokemon)[recordLevel];
        const auto learnset = cartridgeValue<std::uint32_t>(run.handle, profile.learnsetTable + 4 * species);
        if (species == 0 || !learnset || !inRom(run.handle, *learnset, 1)) {
            continue;
        }
        std::vector<std::uint16_t> moves;
        // Entries are 3 bytes, a move and then its level, ended by move 0 at level 0xFF. The first
        // entry above the Pokémon's level also ends the scan, so the list has to be in level
        // order.
        for (std::size_t entry = 0; entry < maximumTrainerLearnsetEntries; ++entry) {
            const std::uint32_t at = *learnset + 3 * static_cast<std::uint32_t>(entry);
            const auto move
                = inRom(run.handle, at, 3) ? cartridgeValue<std::uint16_t>(run.handle, at) : std::nullopt;
            const auto learnedAt = move ? cartridgeValue<std::uint8_t>(run.handle, at + 2) : std::nullopt;
            if (!learnedAt || (*move == 0 && *learnedAt == 0xFF) || *learnedAt > level) {
                break;
            }
            // A move still in the list keeps its place; one pushed out earlier can be learned
            // again.
            if (*move == 0 || std::ranges::find(moves, *move) != moves.end()) {
                continue;
            }
            moves.push_back(*move);
            // Dropping the oldest keeps the last four learned: A, B, C, D, E becomes B, C, D, E.
            if (moves.size() > 4) {
                moves.erase(moves.begin());
            }
        }
        // Both arrays start at zero, so unused move places are written as move 0 with 0 PP.
        std::array<std::uint8_t, 8> moveBytes {};
        std::array<std::uint8_t, 4> pp {};
        for (std::size_t i = 0; i < moves.size(); ++i) {
            moveBytes[2 * i] = static_cast<std::uint8_t>(moves[i]);
            moveBytes[2 * i + 1] = static_cast<std::uint8_t>(moves[i] >> 8);
            pp[i] = cartridgeValue<std::uint8_t>(
                run.handle, profile.moveTable + moves[i] * profile.moveEntrySize + profile.ppOffset)
                        .value_or(0);
        }
        vesk_core_write_memory(&run.handle, record + recordMoves, moveBytes.data(), moveBytes.size());
        vesk_core_write_memory(&run.handle, record + recordPP, pp.data(), pp.size());
    }
}

} // namespace runrules

} // namespace veskcore
