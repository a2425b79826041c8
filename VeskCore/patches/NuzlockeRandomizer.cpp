/*
 * Replaces the starters and wild species of the running cartridge once, with draws from the run's
 * seed. The exported call checks the handle; the apply step then finds the profile, tests the
 * starter and wild sites, draws three starters and collects the wild replacements in a list before
 * it writes to the game. Both kinds of draw share one generator, so their order is part of what a
 * seed produces. The state left on the handle holds the starters and the flag that the trainer
 * hooks test.
 */
#include "VeskCore/patches/NuzlockeRandomizer.hpp"
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RandomGenerator.hpp"

#include <algorithm>
#include <map>
#include <new>
#include <vector>

namespace veskcore {

namespace {

// The info block holds the address of its slots at offset 4; a slot holds its species at offset 2.
constexpr std::uint32_t encounterInfoSize = 8;
constexpr std::uint32_t encounterSlotSize = 4;

std::uint8_t liveGameByte(const VeskCore& handle, std::uint32_t address)
{
    return static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, address, -1));
}

std::uint32_t liveValue(const VeskCore& handle, std::uint32_t address, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(liveGameByte(handle, address + static_cast<std::uint32_t>(i)))
            << (8 * i);
    }
    return value;
}

void putLive(VeskCore& handle, std::uint32_t address, std::uint32_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        handle.core->rawWrite8(handle.core, address + static_cast<std::uint32_t>(i), -1,
            static_cast<std::int8_t>(value >> (8 * i)));
    }
}

// The "Do you want …?" prompts the randomized starters are offered with.
std::vector<std::uint8_t> starterPrompt(const HackProfile& profile)
{
    if (profile.game == RunRulesGame::radicalRed) {
        std::vector<std::uint8_t> text = runrules::gameText("Do you want ");
        // Inserting before the last byte keeps the text's final byte at the end.
        text.insert(text.end() - 1, { 0xFD, 0x03, 0xAC }); // the species placeholder, "?"
        return text;
    }
    return runrules::gameText("Do you want this Pokemon?");
}

// A species written into a wild slot.
struct SlotWrite {
    std::uint32_t address = 0;
    std::uint16_t species = 0;
};

// The checks of the starter sites and wild entries, before anything is drawn.
bool sitesSound(const VeskCore& handle, const HackProfile& profile)
{
    for (const SpeciesSite& site : profile.starterSites) {
        const std::uint32_t species = liveValue(handle, site.address, 2);
        // The choice later indexes an array of three starters, so 2 is the highest a site may
        // name.
        if (species < 1 || species >= profile.speciesCount || site.starter > 2) {
            return false;
        }
    }
    for (const WildTableEntry& entry : profile.wildTable) {
        if (entry.freeSpace != 0) {
            // The copy needs the info block and its slots together: 12 slots take 12 * 4 + 8 = 56
            // bytes.
            const std::uint32_t size = entry.slotCount * encounterSlotSize + encounterInfoSize;
            if (entry.freeSpace < profile.freeSpace[0] || entry.freeSpace + size > profile.freeSpace[1]) {
                return false;
            }
            // A byte other than 0xFF means something already uses the space, which the copy would
            // overwrite.
            for (std::uint32_t i = 0; i < size; ++i) {
                if (liveGameByte(handle, entry.freeSpace + i) != 0xFF) {
                    return false;
                }
            }
        }
        // The live pointer must still lead to the slots the profile names, because the copy reads
        // from both.
        const std::uint32_t info = liveValue(handle, entry.pointerAddress, 4);
        if (liveValue(handle, info + 4, 4) != entry.slotsAddress) {
            return false;
        }
    }
    return true;
}

// Each group maps its original species onto draws from a fresh pool; false when a slot is not sound or the
// pool runs dry.
bool drawWildSpecies(const VeskCore& handle, const HackProfile& profile, RandomGenerator& generator,
    std::vector<SlotWrite>& writes)
{
    // Groups keep the order of their first table entry. Reordering them would change what the same
    // seed gives each group.
    std::vector<std::uint32_t> groups;
    for (const WildTableEntry& entry : profile.wildTable) {
        if (std::ranges::find(groups, entry.group) == groups.end()) {
            groups.push_back(entry.group);
        }
    }
    for (std::uint32_t group : groups) {
        // Each group starts with the full pool and puts nothing back, so a pool entry serves at
        // most one original species in the group but can come up again in another. A 0 in the
        // mapping means not drawn yet.
        std::vector<std::uint16_t> pool(profile.speciesPool.begin(), profile.speciesPool.end());
        std::vector<std::uint16_t> mapping(profile.speciesCount, 0);
        for (const WildTableEntry& entry : profile.wildTable) {
            if (entry.group != group) {
                continue;
            }
            // Entries with free space are written in their copy, whose slots follow the info
            // block, while the original species still come from the ROM image.
            const std::uint32_t slots
                = entry.freeSpace != 0 ? entry.freeSpace + encounterInfoSize : entry.slotsAddress;
            for (std::uint32_t slot = 0; slot < entry.slotCount; ++slot) {
                const std::uint64_t offset = entry.slotsAddress + encounterSlotSize * slot - romBase;
                if (entry.slotsAddress < romBase || offset + encounterSlotSize > handle.rom_size) {
                    return false;
                }
                const auto species
                    = static_cast<std::uint16_t>(handle.rom[offset + 2] | handle.rom[offset + 3] << 8);
                if (species >= profile.speciesCount) {
                    return false;
                }
                // An empty slot uses up no draw and gets no write.
                if (species == 0) {
                    continue;
                }
                if (mapping[species] == 0) {
                    if (pool.empty()) {
                        return false;
                    }
                    const std::uint32_t drawn = generator.below(static_cast<std::uint32_t>(pool.size()));
                    mapping[species] = pool[drawn];
                    // Filling the gap with the last entry removes the drawn one without shifting
                    // the rest: from {10, 20, 30}, draw 0 takes 10 and leaves {30, 20}.
                    pool[drawn] = pool.back();
                    pool.pop_back();
                }
                writes.push_back({ slots + encounterSlotSize * slot + 2, mapping[species] });
            }
        }
    }
    return true;
}

void writeRandomization(VeskCore& handle, const HackProfile& profile,
    const std::array<std::uint16_t, 3>& starters, const std::vector<SlotWrite>& writes)
{
    for (const SpeciesSite& site : profile.starterSites) {
        putLive(handle, site.address, starters[site.starter], 2);
    }
    for (const SpeciesSite& site : profile.rivalSites) {
        putLive(handle, site.address, starters[site.starter], 2);
    }
    const std::vector<std::uint8_t> prompt = starterPrompt(profile);
    for (const TextSite& site : profile.textSites) {
        // Cutting at the site's length keeps a longer prompt from running into the bytes after it.
        runrules::writeLive(
            handle, site.address, std::span(prompt).first(std::min<std::size_t>(site.length, prompt.size())));
    }
    for (const WildTableEntry& entry : profile.wildTable) {
        if (entry.freeSpace == 0) {
            continue;
        }
        const std::uint32_t info = liveValue(handle, entry.pointerAddress, 4);
        for (std::uint32_t i = 0; i < encounterInfoSize; ++i) {
            putLive(handle, entry.freeSpace + i, liveGameByte(handle, info + i), 1);
        }
        for (std::uint32_t i = 0; i < entry.slotCount * encounterSlotSize; ++i) {
            putLive(handle, entry.freeSpace + encounterInfoSize + i,
                liveGameByte(handle, entry.slotsAddress + i), 1);
        }
        // The copied block still points at the old slots, so it is redirected to the new ones
        // before the game's pointer is moved to the block.
        putLive(handle, entry.freeSpace + 4, entry.freeSpace + encounterInfoSize, 4);
        putLive(handle, entry.pointerAddress, entry.freeSpace, 4);
    }
    // These writes follow the copies, which would otherwise put the original species back over the
    // new ones.
    for (const SlotWrite& write : writes) {
        putLive(handle, write.address, write.species, 2);
    }
}

VeskResult applyNuzlockeRandomizer(VeskCore& handle)
{
    const HackProfile* profile = nzr_lookup(handle);
    if (!profile || profile->wildTable.empty() || profile->speciesPool.empty()) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!handle.randomizer.seeded() || handle.randomizer.randomized || !sitesSound(handle, *profile)) {
        return VESK_RESULT_INVALID_STATE;
    }
    RandomGenerator generator(handle.randomizer.seed);
    std::array<std::uint16_t, 3> starters {};
    // Starters are drawn with replacement, so two of them can be the same species.
    for (std::uint16_t& starter : starters) {
        starter
            = profile->speciesPool[generator.below(static_cast<std::uint32_t>(profile->speciesPool.size()))];
    }
    std::vector<SlotWrite> writes;
    if (!drawWildSpecies(handle, *profile, generator, writes)) {
        return VESK_RESULT_INVALID_STATE;
    }
    writeRandomization(handle, *profile, starters, writes);
    handle.randomizer.applied = 1;
    // Counts starter sites and wild slots; rival and text sites are left out.
    handle.randomizer.species_changes
        = static_cast<std::uint32_t>(profile->starterSites.size() + writes.size());
    handle.randomizer.starters = starters;
    handle.randomizer.randomized = 1;
    return VESK_RESULT_OK;
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_apply_nuzlocke_randomizer(VeskCore* handle)
{
    if (!handle || !handle->loaded || handle->crashed) {
        return VESK_RESULT_INVALID_STATE;
    }
    // The vectors can fail to allocate, and the exception must not cross the C interface.
    try {
        return applyNuzlockeRandomizer(*handle);
    } catch (const std::bad_alloc&) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
}
