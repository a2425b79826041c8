/*
 * Limits the experience a battle awards so that the gaining Pokémon doesn't pass the level allowed
 * by the player's highest badge. Two execution hooks share one ReduxLevelCap: the first lowers the
 * pending award in RAM, the second zeroes r0 at the game's own cap check. The apply call finds the
 * row by the ROM's SHA-1, checks its code and tables, installs both hooks and only then makes the
 * cap active. Until that moment, and after a change of generation, the hooks do nothing.
 */
#include "VeskCore/policies/ReduxLevelCap.hpp"
#include "VeskCore/VeskRedux.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"
#include "VeskCore/policies/RomCopy.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <bit>

namespace veskcore {

namespace {

using runrules::readGame;

// Redux's RAM, where the cap reads the battle and the party.
constexpr std::uint32_t capSaveBlock1Pointer = 0x03005008;
// The value the save block pointer must hold; cappedGainer checks it, so the badge byte can be
// read at a fixed address.
constexpr std::uint32_t capSaveBlock1 = 0x0202552C;
constexpr std::uint32_t capInBattle = 0x03003529; // bit 1
constexpr std::uint32_t capBattleOutcome = 0x02023E8A;
constexpr std::uint32_t capBattleTypeFlags = 0x02022B4C; // bit 1: a link battle
constexpr std::uint32_t capExperienceStep = 0x02023FE0; // 2 while experience is handed out
constexpr std::uint32_t capBattleDataPointer = 0x02023FE8; // its byte + 16: the gaining party index
// The battle data pointer must lie between the start of EWRAM and this address, which leaves room
// for the byte at + 16.
constexpr std::uint32_t capBattleDataHighest = 0x0203FF70;
constexpr std::uint32_t capPlayerParty = 0x02024284; // unencrypted 100-byte records
constexpr std::uint32_t capBadgeOffset = 0xFE4; // in save block 1; bit n - 1 is badge n
// The experience about to be given; read first, then overwritten with what the cap allows.
constexpr std::uint32_t capAward = 0x02023D50;
constexpr std::uint32_t capHighestSpecies = 759;
constexpr std::uint32_t speciesInfoSize = 28;
constexpr std::uint32_t growthRateOffset = 19;
// Levels 0 to 100, so a level is used as an index without subtracting one.
constexpr std::uint32_t levelsPerTable = 101;
// By the highest badge held; 101 is no cap.
constexpr std::array<std::uint8_t, 9> redux_level_caps { 16, 25, 38, 50, 101, 101, 101, 101, 101 };

// The second span covers the experience tables: 3232 bytes are 8 tables of 101 four-byte totals.
// Its address is the table offset plus the ROM base.
const ReduxLevelCapRow reduxRow {
    romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce"),
    0x08021EB6,
    0x0822DA42,
    0x0147E8C0,
    0x00253AE4,
    { CheckedSpan { 0x08021E80, 128, std::nullopt }, CheckedSpan { 0x08253AE4, 3232, std::nullopt },
        CheckedSpan { 0x0822DA28, 168, std::nullopt } },
};

CartridgeRows<ReduxLevelCapRow>& levelCapRows()
{
    static CartridgeRows<ReduxLevelCapRow> rows;
    return rows;
}

// Also compares the handle's own pointer, so a cap that isn't yet stored there, or no longer is,
// has no effect.
bool inThisGeneration(const ReduxLevelCap& cap)
{
    return cap.active && cap.handle->policies.levelCap.get() == &cap
        && cap.generation == cap.handle->packet.generation;
}

// The total experience at `level` for the species, from the ROM as loaded.
std::optional<std::uint32_t> experienceAt(
    const VeskCore& handle, const ReduxLevelCapRow& row, std::uint16_t species, std::uint8_t level)
{
    if (species < 1 || species > capHighestSpecies) {
        return std::nullopt;
    }
    const std::optional<std::span<const std::uint8_t>> record
        = romSpan(handle, romBase + row.speciesInfoOffset + species * speciesInfoSize, speciesInfoSize);
    if (!record || (*record)[growthRateOffset] > 5) {
        return std::nullopt;
    }
    const std::uint8_t growthRate = (*record)[growthRateOffset];
    // Growth rate 3 at level 25 is entry 3 * 101 + 25 = 328, which is 1312 bytes into the tables.
    return romWord(handle, romBase + row.experienceTablesOffset + (growthRate * levelsPerTable + level) * 4);
}

struct Gainer {
    std::uint32_t record = 0;
    std::uint16_t species = 0;
};

// The party Pokémon gaining experience in a battle that the cap may change, if any.
std::optional<Gainer> cappedGainer(VeskCore& handle)
{
    const std::optional<std::uint32_t> dataPointer = readGame<std::uint32_t>(handle, capBattleDataPointer);
    // An unreadable value counts against the cap: the battle flag falls back to 0, not in battle,
    // and the type flags to 2, a link battle. Either way the award is left alone.
    if (readGame<std::uint32_t>(handle, capSaveBlock1Pointer) != capSaveBlock1
        || !(readGame<std::uint8_t>(handle, capInBattle).value_or(0) & 2)
        || readGame<std::uint8_t>(handle, capBattleOutcome) != 0
        || readGame<std::uint32_t>(handle, capBattleTypeFlags).value_or(2) & 2
        || readGame<std::uint8_t>(handle, capExperienceStep) != 2 || !dataPointer || *dataPointer < ewramBase
        || *dataPointer > capBattleDataHighest) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> index = readGame<std::uint8_t>(handle, *dataPointer + 16);
    if (!index || *index > 5) {
        return std::nullopt;
    }
    // Party index 2 gives 0x02024284 + 200 = 0x0202434C; the species is 32 bytes into the record.
    const std::uint32_t record = capPlayerParty + 100u * *index;
    const std::optional<std::uint16_t> species = readGame<std::uint16_t>(handle, record + 32);
    if (!species || *species == 0) {
        return std::nullopt;
    }
    return Gainer { record, *species };
}

// Runs where the game awards experience and works out how much of the award still fits under the
// cap. If anything can't be read or doesn't apply, it returns with the award unchanged.
void redux_level_cap_refresh(CheatHook&, void* context)
{
    auto& cap = *static_cast<ReduxLevelCap*>(context);
    if (!inThisGeneration(cap)) {
        return;
    }
    VeskCore& handle = *cap.handle;
    const std::optional<Gainer> pokemon = cappedGainer(handle);
    if (!pokemon) {
        return;
    }
    const std::optional<std::uint8_t> badges = readGame<std::uint8_t>(handle, capSaveBlock1 + capBadgeOffset);
    const std::optional<std::uint32_t> award = readGame<std::uint32_t>(handle, capAward);
    const std::optional<std::uint8_t> level = readGame<std::uint8_t>(handle, pokemon->record + 84);
    const std::optional<std::uint32_t> experience = readGame<std::uint32_t>(handle, pokemon->record + 36);
    if (!badges || !award || *award == 0 || !level || !experience) {
        return;
    }
    // The bit width is the number of the highest badge, whatever lower ones are missing: 0b101
    // gives 3, so the cap is 50. Eight bits give at most 8, the last entry.
    const std::uint8_t cap_level = redux_level_caps[static_cast<std::size_t>(std::bit_width(*badges))];
    if (std::bit_width(*badges) >= 4) {
        return;
    }
    // Stays 0 for a Pokémon already at or above the cap.
    std::uint32_t allowed = 0;
    if (*level < cap_level) {
        const std::optional<std::uint32_t> total = experienceAt(handle, cap.row, pokemon->species, cap_level);
        if (!total) {
            return;
        }
        // With 15,625 needed, 15,000 held and 900 awarded, 625 are allowed. The comparison comes
        // first because the unsigned subtraction would wrap round once the total is passed.
        allowed = *experience >= *total ? 0 : std::min(*award, *total - *experience);
    }
    // An award that fits whole needs no write, and the counters below move only after a write that
    // succeeded.
    if (allowed == *award
        || vesk_core_write_memory(&handle, capAward, &allowed, sizeof allowed) != VESK_RESULT_OK) {
        return;
    }
    ++cap.applications;
    cap.experienceWithheld += *award - allowed;
    cap.lastCap = cap_level;
    cap.lastLevel = *level;
}

// The cheat device runs it only at its own Thumb instruction.
void redux_hack_cap_off_refresh(CheatHook&, void* context)
{
    auto& cap = *static_cast<ReduxLevelCap*>(context);
    if (!inThisGeneration(cap)) {
        return;
    }
    std::int32_t& r0 = cpuOf(*cap.handle).gprs[0];
    // Counts the times there was something to clear, not each pass through the check.
    if (r0 != 0) {
        r0 = 0;
        ++cap.hackCapsOff;
    }
}

// One execution hook of the level cap, kept in its record.
VeskResult difficulty_hook(
    VeskCore& handle, ReduxLevelCap& cap, std::uint32_t address, CheatHook::Step step, const char* name)
{
    // The hook is given the cap's address, so the cap has to stay in place while its hooks exist.
    std::unique_ptr<CheatHook> hook = CheatHook::install(handle.core, name, address, true, step, &cap);
    if (!hook) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    cap.hooks.push_back(std::move(hook));
    return VESK_RESULT_OK;
}

} // namespace

std::optional<ReduxLevelCapRow> reduxLevelCapRow(const RomDigest& romSHA1)
{
    return levelCapRows().find(romSHA1, { &reduxRow, 1 });
}

void addReduxLevelCapRow(const ReduxLevelCapRow& row)
{
    levelCapRows().add(row);
}

} // namespace veskcore

using namespace veskcore;

// Applies the cap once: while the handle holds one, another call is refused, even with a different
// value.
extern "C" VeskResult vesk_core_apply_redux_level_cap(VeskCore* handle, uint64_t generation, uint64_t value)
{
    if (!handle || value == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded != 1 || handle->crashed || generation != handle->packet.generation
        || handle->policies.levelCap) {
        return VESK_RESULT_INVALID_STATE;
    }
    const std::optional<ReduxLevelCapRow> row
        = reduxLevelCapRow(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!checkedSpansMatch(*handle, row->spans)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto cap = std::make_unique<ReduxLevelCap>();
    cap->handle = handle;
    cap->row = *row;
    cap->generation = generation;
    cap->value = value;
    // Both hooks are installed while the cap is still inactive, so the first does nothing if it
    // runs before the second is there.
    VeskResult result
        = difficulty_hook(*handle, *cap, row->capHook, redux_level_cap_refresh, "Quor level cap");
    if (result == VESK_RESULT_OK) {
        result = difficulty_hook(
            *handle, *cap, row->hackCapHook, redux_hack_cap_off_refresh, "Quor level cap (hack caps off)");
    }
    if (result != VESK_RESULT_OK) {
        // Takes out whatever was installed, so a failed second hook doesn't leave the first
        // behind.
        cap->release(*handle);
        return result;
    }
    cap->active = true;
    handle->policies.levelCap = std::move(cap);
    return VESK_RESULT_OK;
}
